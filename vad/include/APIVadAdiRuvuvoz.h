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

// Room the destination of GetLibraryImage must have when its width and height are 0.
constexpr uint32_t kVadLibraryImageBytes = 4147200;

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
    // sensor 0 depth (and IR), 1 colour; matrix: 3x3 row by row; size1, size2: width and height of
    // the image the matrix describes (images of another size scale it).
    virtual int SetIntrinsics(int32_t sensor, const double* matrix9, int32_t size1, int32_t size2) = 0;
    // Depth-to-colour extrinsics: rotation 3x3 row by row, translation in millimetres.
    virtual int SetExtrinsics(const double* rotation9, const double* translation3) = 0;
    // Plane-correction parameters read from the camera.
    virtual int SetTofMode(uint16_t value, const uint8_t* params, uint32_t paramBytes, uint32_t extra) = 0;
    virtual int SetFilterParams(VadFilterParams params) = 0;
    virtual int SetAlgoType(int32_t algoType) = 0;
    // Depth limits in millimetres for the depth range in force (value 0-8, or 256 when fused):
    // ProcessDepth sets samples below minDepth to 0 and above maxDepth to the SetOutOfMaxRange
    // value (0 until set); maxDepth 0 switches the limits off.
    virtual int SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) = 0;
    virtual int SetTimeFilterDepth(int32_t depth) = 0;
    virtual int SetOutOfMaxRange(int32_t value) = 0;
    // Applies the switches and parameters set so far; returns 0.
    virtual int ResetProcessing() = 0;

    // Switches (all off until set): set returns 0, get returns the flag.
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
    // YUV (decodedFormat 6: planar 4:2:0 (I420), 5: NV12) in data to 24-bit colour (colourFormat
    // 3 RGB, 4 BGR); width and height even; data must hold width * height * 3 bytes.
    virtual int ConvertYuvToColour(VadImage* image, int32_t mode, int32_t decodedFormat,
                                   int32_t colourFormat) = 0;

    // Geometry, in place; the new width and height are written back into the record.
    virtual int Rotate(VadImage* image, int32_t rotationCode) = 0;  // 0: 90 ccw, 1: 180, 2: 90 cw
    // flipCode 1: around the vertical axis, 0: around the horizontal axis, -1: both. The
    // destination may be the source record or another one with room for the image.
    virtual int Mirror(const VadImage* source, VadImage* destination, int32_t flipCode) = 0;
    // mode 0: nearest sample; otherwise nearest for 16-bit images, area average or bilinear
    // for 8-bit and colour images.
    virtual int Resize(VadImage* image, int32_t width, int32_t height, int32_t mode) = 0;
    virtual int Crop(VadImage* image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Mapping between depth, IR and colour by the intrinsics and extrinsics; 0 when the output
    // was made. Depth-to-colour gives a colour image at the depth image's size; the others give
    // images at the colour image's size (depth in millimetres along the colour camera's axis).
    virtual int MapColourToDepth(const VadImage* colour, const VadImage* depth, VadImage* mappedDepth) = 0;
    virtual int MapDepthToColour(const VadImage* depth, const VadImage* colour, VadImage* mappedColour) = 0;
    // Without a depth image the IR image is taken to lie on a plane at the middle of the depth
    // limits (1000 mm without limits); MapColourToIrWithDepth maps it pixel by pixel.
    virtual int MapColourToIr(const VadImage* colour, const VadImage* ir, VadImage* mappedIr) = 0;
    virtual int MapColourToDepthAndIr(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                                      VadImage* mappedDepth, VadImage* mappedIr) = 0;

    // Fills a 16-bit image of the library's own: the last depth image ProcessDepth produced
    // (width and height come back). A record with width and height 0 has kVadLibraryImageBytes
    // of room; -1 while there is no image or it does not fit.
    virtual int GetLibraryImage(VadImage* image) = 0;
    // Auto exposure over a mapped depth and a colour image; result: 29 bytes.
    virtual int AutoExposure(const VadImage* mappedDepth, const VadImage* colour, int32_t mode, int32_t low,
                             int32_t high, uint8_t* result29) = 0;
    // 16-bit IR to 8 bits: destination holds width * height bytes.
    virtual int IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) = 0;

    // Lens distortion of sensor 0 (depth and IR) or 1 (colour): k1, k2, p1, p2[, k3[, k4, k5,
    // k6]] (count 0, 4, 5 or 8); zero until set.
    virtual int SetDistortion(int32_t sensor, const double* coefficients, int32_t count) = 0;
    // Colour-to-IR mapping through the depth image of the same instant.
    virtual int MapColourToIrWithDepth(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                                       VadImage* mappedIr) = 0;
};

extern "C" VAD_API APIVadAdiRuvuvoz* Get_APIVadAdiRuvuvoz();
