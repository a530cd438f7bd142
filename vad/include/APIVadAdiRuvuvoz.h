// Interface of the image pre-processing library. The SDK obtains one object per session through
// Get_APIVadAdiRuvuvoz and owns it. Every operation returns 0 on success unless noted.
#pragma once

#include <cstdint>

#if defined(VAD_BUILD)
#define VAD_API __attribute__((visibility("default")))
#else
#define VAD_API
#endif

// An image handed to the library. The library may change width and height (rotation, resize,
// crop); data must have room for the largest result the operation can produce.
struct VadImage {
    void* data;
    int32_t kind;  // kVadGray8, kVadColour24 or kVadGray16
    int32_t width;
    int32_t height;
};

enum VadImageKind : int32_t { kVadGray8 = 1, kVadColour24 = 2, kVadGray16 = 3 };

// Filter parameters (defaults at construction of a VEXA_K session: 6,3,2,4,5,5,0,5,2,2,0).
struct VadFilterParams {
    int32_t values[11];
};

// Fusion of near, mid and far ranges handed over when the data mode is set.
struct VadRangeFusion {
    int32_t totalRange;
    int32_t range[3];
    int32_t rangeCount[3];
    int32_t threshold[2];
};

class APIVadAdiRuvuvoz {
public:
    virtual ~APIVadAdiRuvuvoz() = default;

    // Mode and parameters.
    virtual int SetRangeFusion(const VadRangeFusion& fusion, const char* serialNumber) = 0;
    // sensor 0 depth, 1 colour; matrix: 3x3 row by row; sizes as the caller orders them.
    virtual int SetIntrinsics(int32_t sensor, const double* matrix9, int32_t size1, int32_t size2) = 0;
    // Depth-to-colour extrinsics: rotation 3x3 row by row, translation in millimetres.
    virtual int SetExtrinsics(const double* rotation9, const double* translation3) = 0;
    // Plane-correction parameters read from the camera.
    virtual int SetTofMode(uint16_t value, const uint8_t* params, uint32_t paramBytes, uint32_t extra) = 0;
    virtual int SetFilterParams(VadFilterParams params) = 0;
    virtual int SetAlgoType(int32_t algoType) = 0;
    // Depth limits in millimetres for the depth range in force (value 0-8, or 256 when fused).
    virtual int SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) = 0;
    virtual int SetTimeFilterDepth(int32_t depth) = 0;
    virtual int SetOutOfMaxRange(int32_t value) = 0;
    // Applies the switches and parameters set so far; returns 0.
    virtual int ResetProcessing() = 0;

    // Switches: set returns 0, get returns the flag.
    virtual int SetIrDistortionCorrection(bool on) = 0;
    virtual bool GetIrDistortionCorrection() = 0;
    virtual int SetColourCorrection(bool on) = 0;
    virtual bool GetColourCorrection() = 0;
    virtual int SetColourDistortionCorrection(bool on) = 0;
    virtual bool GetColourDistortionCorrection() = 0;
    virtual int SetRealDepthCorrection(bool on) = 0;
    virtual bool GetRealDepthCorrection() = 0;
    virtual int SetDepthDistortionCorrection(bool on) = 0;
    virtual bool GetDepthDistortionCorrection() = 0;
    virtual int SetSmoothingFilter(bool on) = 0;
    virtual bool GetSmoothingFilter() = 0;
    virtual int SetTimeFilter(bool on) = 0;
    virtual bool GetTimeFilter() = 0;
    virtual int SetSpatialFilter(bool on) = 0;
    virtual bool GetSpatialFilter() = 0;

    // Per-frame processing, in place.
    virtual int ProcessDepth(VadImage* depth) = 0;  // kind 3
    virtual int ProcessIr(VadImage* ir) = 0;        // kind 3
    virtual int ProcessColour(VadImage* colour) = 0;
    // YUV (decodedFormat 5: I420, 6: NV12) in data to 24-bit colour (colourFormat 3 RGB, 4 BGR).
    virtual int ConvertYuvToColour(VadImage* image, int32_t mode, int32_t decodedFormat,
                                   int32_t colourFormat) = 0;

    // Geometry, in place.
    virtual int Rotate(VadImage* image, int32_t rotationCode) = 0;  // 0: 90 cw, 1: 180, 2: 90 ccw
    virtual int Mirror(const VadImage* source, VadImage* destination, int32_t flipCode) = 0;
    virtual int Resize(VadImage* image, int32_t width, int32_t height, int32_t mode) = 0;
    virtual int Crop(VadImage* image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Mapping between depth, IR and colour; 0 when the output was made.
    virtual int MapColourToDepth(const VadImage* colour, const VadImage* depth, VadImage* mappedDepth) = 0;
    virtual int MapDepthToColour(const VadImage* depth, const VadImage* colour, VadImage* mappedColour) = 0;
    virtual int MapColourToIr(const VadImage* colour, const VadImage* ir, VadImage* mappedIr) = 0;
    virtual int MapColourToDepthAndIr(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                                      VadImage* mappedDepth, VadImage* mappedIr) = 0;

    // Fills a 16-bit image of the library's own (width and height come back).
    virtual int GetLibraryImage(VadImage* image) = 0;
    // Auto exposure over a mapped depth and a colour image; result: 29 bytes.
    virtual int AutoExposure(const VadImage* mappedDepth, const VadImage* colour, int32_t mode,
                             int32_t low, int32_t high, uint8_t* result29) = 0;
    // 16-bit IR to 8 bits: destination holds width * height bytes.
    virtual int IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) = 0;
};

extern "C" VAD_API APIVadAdiRuvuvoz* Get_APIVadAdiRuvuvoz();
