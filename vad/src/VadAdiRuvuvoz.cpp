/*
 * Implements the object the library exports. Setters store camera, range and filter settings under
 * parameterMutex_, or as atomic switches. Each process and map call copies these first, then runs
 * its pipeline under that pipeline's own mutex, so setters never wait on a frame and never change
 * one halfway. Image records are checked before any work, and most work runs inside guarded, which
 * turns exceptions into -1. Geometry calls lease scratch memory from a ScratchPool so that several
 * threads can run them at once.
 */
#include "VadAdiRuvuvoz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Geometry.h"
#include "ImageCheck.h"
#include "YuvToColour.h"

namespace vad {

namespace {

// Upper bound on the ToF parameter block that SetTofMode copies; larger blocks are refused with
// -1.
constexpr uint32_t kMaxTofParamBytes = 1228800;

// Stops at the first NaN or infinity.
bool finite(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Intrinsics a real lens can have for an image of w x h: a focal length of at least one pixel and
// at most a thousand image sides, and a principal point no further outside the image than one
// image side. Anything else (a denormal focal length, a centre far off the image) only makes
// infinite rays.
bool plausibleIntrinsics(const double* m, int32_t w, int32_t h) {
    // Example: for 640 x 480, side is 640, so fx and fy must lie in [1, 640000], cx in [-640,
    // 1280] and cy in [-640, 1120].
    const double side = std::max(w, h);
    const double fx = m[0], cx = m[2], fy = m[4], cy = m[5];
    const bool focal = fx >= 1.0 && fy >= 1.0 && fx <= 1000.0 * side && fy <= 1000.0 * side;
    const bool centre = cx >= -side && cx <= w + side && cy >= -side && cy <= h + side;
    return focal && centre;
}

// No exception leaves the library: any failure inside OpenCV or an allocation is -1.
template <class F>
int guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        // Every failure yields the same -1, so callers cannot tell a thrown exception from a
        // refused argument.
        return -1;
    }
}

}  // namespace

Parameters VadAdiRuvuvoz::parameters() const {
    // The copy is taken under the lock, so readers get one consistent set of parameters.
    std::lock_guard<std::mutex> lock(parameterMutex_);
    return parameters_;
}

Switches VadAdiRuvuvoz::switches() const {
    // Each atomic switch is copied into a plain struct, which the pipelines then read for a whole
    // frame.
    Switches s;
    s.realDepth = realDepth_.load();
    s.depthDistortion = depthDistortion_.load();
    s.irDistortion = irDistortion_.load();
    s.colourDistortion = colourDistortion_.load();
    s.colourCorrection = colourCorrection_.load();
    s.smoothing = smoothing_.load();
    s.timeFilter = timeFilter_.load();
    s.spatialFilter = spatialFilter_.load();
    return s;
}

MappingSetup VadAdiRuvuvoz::mappingSetup() const {
    const Parameters p = parameters();
    MappingSetup m;
    m.depth = p.depth;
    m.colour = p.colour;
    m.rotation = p.rotation;
    m.translation = p.translation;
    // Whether depth and colour images arrive undistorted follows the current distortion switches.
    m.depthUndistorted = depthDistortion_.load();
    m.colourUndistorted = colourDistortion_.load();
    m.axialDepth = realDepth_.load();
    return m;
}

int VadAdiRuvuvoz::SetRangeFusion(const VadRangeFusion& fusion, const char* serialNumber) {
    std::lock_guard<std::mutex> lock(parameterMutex_);
    fusion_ = fusion;
    std::memset(serialNumber_, 0, sizeof serialNumber_);
    // Copying at most size - 1 bytes after the memset keeps the last byte 0, and a null serial
    // leaves the field all zero.
    if (serialNumber != nullptr) std::strncpy(serialNumber_, serialNumber, sizeof serialNumber_ - 1);
    return 0;
}

int VadAdiRuvuvoz::SetIntrinsics(int32_t sensor, const double* m, int32_t size1, int32_t size2) {
    // Sensor 0 is the depth and IR camera and sensor 1 is colour; size1 and size2 are the width
    // and height.
    if ((sensor != 0 && sensor != 1) || m == nullptr || !finite(m, 9) || !validSize(size1, size2)) return -1;
    // A refused matrix leaves the last good one (and the tables built from it) in place.
    if (!plausibleIntrinsics(m, size1, size2)) return -1;
    std::lock_guard<std::mutex> lock(parameterMutex_);
    CameraModel& camera = sensor == 0 ? parameters_.depth : parameters_.colour;
    // Only entries 0, 2, 4 and 5 of the row-major 3x3 matrix are kept; the others are only checked
    // for finiteness.
    camera.set = true;
    camera.fx = m[0];
    camera.cx = m[2];
    camera.fy = m[4];
    camera.cy = m[5];
    camera.width = size1;
    camera.height = size2;
    return 0;
}

int VadAdiRuvuvoz::SetExtrinsics(const double* rotation9, const double* translation3) {
    if (rotation9 == nullptr || translation3 == nullptr || !finite(rotation9, 9) || !finite(translation3, 3))
        return -1;
    std::lock_guard<std::mutex> lock(parameterMutex_);
    // Reads nine values in row-major order.
    parameters_.rotation = cv::Matx33d(rotation9);
    parameters_.translation = cv::Vec3d(translation3[0], translation3[1], translation3[2]);
    return 0;
}

int VadAdiRuvuvoz::SetDistortion(int32_t sensor, const double* coefficients, int32_t count) {
    if (sensor != 0 && sensor != 1) return -1;
    if (count != 0 && count != 4 && count != 5 && count != 8) return -1;
    if (count > 0 && (coefficients == nullptr || !finite(coefficients, count))) return -1;
    std::lock_guard<std::mutex> lock(parameterMutex_);
    CameraModel& camera = sensor == 0 ? parameters_.depth : parameters_.colour;
    // Clearing first means a shorter set zeroes the remaining coefficients, and count 0 removes
    // distortion altogether.
    std::fill(std::begin(camera.distortion), std::end(camera.distortion), 0.0);
    std::copy(coefficients, coefficients + count, camera.distortion);
    return 0;
}

int VadAdiRuvuvoz::SetTofMode(uint16_t value, const uint8_t* params, uint32_t paramBytes, uint32_t extra) {
    if (paramBytes > kMaxTofParamBytes || (paramBytes > 0 && params == nullptr)) return -1;
    // Runs inside guarded because assign may throw when the copy cannot be allocated.
    return guarded([&] {
        std::lock_guard<std::mutex> lock(parameterMutex_);
        tofValue_ = value;
        tofExtra_ = extra;
        tofParams_.assign(params, params + paramBytes);
        return 0;
    });
}

int VadAdiRuvuvoz::SetFilterParams(VadFilterParams params) {
    std::lock_guard<std::mutex> lock(parameterMutex_);
    // Values are stored as given; FilterSettings clamps them when they are read.
    std::copy(std::begin(params.values), std::end(params.values), parameters_.filters.values);
    return 0;
}

int VadAdiRuvuvoz::SetAlgoType(int32_t algoType) {
    std::lock_guard<std::mutex> lock(parameterMutex_);
    algoType_ = algoType;
    return 0;
}

int VadAdiRuvuvoz::SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) {
    (void)value;
    // maxDepth 0 means no limits, so minDepth may exceed it only in that case.
    if (maxDepth < 0 || maxDepth > 65535 || minDepth < 0 || (maxDepth > 0 && minDepth > maxDepth)) return -1;
    std::lock_guard<std::mutex> lock(parameterMutex_);
    parameters_.maxDepth = maxDepth;
    parameters_.minDepth = minDepth;
    return 0;
}

int VadAdiRuvuvoz::SetTimeFilterDepth(int32_t depth) {
    std::lock_guard<std::mutex> lock(parameterMutex_);
    parameters_.timeFilterDepth = depth != 0;
    return 0;
}

int VadAdiRuvuvoz::SetOutOfMaxRange(int32_t value) {
    if (value < 0 || value > 65535) return -1;
    std::lock_guard<std::mutex> lock(parameterMutex_);
    parameters_.aboveMax = value;
    return 0;
}

int VadAdiRuvuvoz::ResetProcessing() {
    std::lock_guard<std::mutex> lock(depthMutex_);
    // Holds the same mutex as ProcessDepth, so a reset never lands in the middle of a frame.
    depth_.reset();
    return 0;
}

int VadAdiRuvuvoz::ProcessDepth(VadImage* depth) {
    if (!validImage(depth, kVadGray16)) return -1;
    // Copies are taken before the pipeline lock, so setters only ever wait on parameterMutex_.
    const Parameters p = parameters();
    const Switches s = switches();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(depthMutex_);
        return depth_.process(*depth, p, s);
    });
}

int VadAdiRuvuvoz::ProcessIr(VadImage* ir) {
    // IR may be 8-bit or 16-bit grey; colour records are refused.
    if (!validImage(ir) || ir->kind == kVadColour24) return -1;
    const Parameters p = parameters();
    const Switches s = switches();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(irMutex_);
        return ir_.process(*ir, p, s);
    });
}

int VadAdiRuvuvoz::ProcessColour(VadImage* colour) {
    if (!validImage(colour, kVadColour24)) return -1;
    const Parameters p = parameters();
    const Switches s = switches();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(colourMutex_);
        return colour_.process(*colour, p, s);
    });
}

int VadAdiRuvuvoz::ConvertYuvToColour(VadImage* image, int32_t mode, int32_t decodedFormat,
                                      int32_t colourFormat) {
    (void)mode;
    if (image == nullptr) return -1;
    return guarded([&] {
        // The lease holds its slot's lock until the lambda returns, whether it returns normally or
        // by throwing.
        auto lease = scratch_.acquire();
        return yuvToColour(*image, decodedFormat, colourFormat, lease->pixels);
    });
}

int VadAdiRuvuvoz::Rotate(VadImage* image, int32_t rotationCode) {
    if (image == nullptr) return -1;
    return guarded([&] {
        auto lease = scratch_.acquire();
        return rotateImage(*image, rotationCode, *lease);
    });
}

int VadAdiRuvuvoz::Mirror(const VadImage* source, VadImage* destination, int32_t flipCode) {
    if (source == nullptr || destination == nullptr) return -1;
    // Mirroring takes no scratch lease.
    return guarded([&] { return mirrorImage(*source, *destination, flipCode); });
}

int VadAdiRuvuvoz::Resize(VadImage* image, int32_t width, int32_t height, int32_t mode) {
    if (image == nullptr) return -1;
    return guarded([&] {
        auto lease = scratch_.acquire();
        return resizeImage(*image, width, height, mode, *lease);
    });
}

int VadAdiRuvuvoz::Crop(VadImage* image, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (image == nullptr) return -1;
    return cropImage(*image, x, y, width, height);
}

int VadAdiRuvuvoz::MapDepthToColour(const VadImage* depth, const VadImage* colour, VadImage* mappedColour) {
    if (!validImage(depth, kVadGray16) || !validImage(colour, kVadColour24) || mappedColour == nullptr ||
        mappedColour->data == nullptr)
        return -1;
    const MappingSetup setup = mappingSetup();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mapMutex_);
        return mapper_.depthToColour(*depth, *colour, *mappedColour, setup);
    });
}

int VadAdiRuvuvoz::MapColourToDepth(const VadImage* colour, const VadImage* depth, VadImage* mappedDepth) {
    if (!validImage(colour, kVadColour24) || !validImage(depth, kVadGray16) || mappedDepth == nullptr ||
        mappedDepth->data == nullptr)
        return -1;
    const MappingSetup setup = mappingSetup();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mapMutex_);
        // No IR input and no mapped IR are passed, so only depth is mapped.
        return mapper_.colourToDepth(*colour, *depth, nullptr, mappedDepth, nullptr, setup);
    });
}

int VadAdiRuvuvoz::MapColourToDepthAndIr(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                                         VadImage* mappedDepth, VadImage* mappedIr) {
    if (!validImage(colour, kVadColour24) || !validImage(depth, kVadGray16) || !validImage(ir) ||
        ir->kind == kVadColour24 || mappedDepth == nullptr || mappedDepth->data == nullptr ||
        mappedIr == nullptr || mappedIr->data == nullptr)
        return -1;
    const MappingSetup setup = mappingSetup();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mapMutex_);
        return mapper_.colourToDepth(*colour, *depth, ir, mappedDepth, mappedIr, setup);
    });
}

int VadAdiRuvuvoz::MapColourToIrWithDepth(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                                          VadImage* mappedIr) {
    if (!validImage(colour, kVadColour24) || !validImage(depth, kVadGray16) || !validImage(ir) ||
        ir->kind == kVadColour24 || mappedIr == nullptr || mappedIr->data == nullptr)
        return -1;
    const MappingSetup setup = mappingSetup();
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mapMutex_);
        return mapper_.colourToDepth(*colour, *depth, ir, nullptr, mappedIr, setup);
    });
}

int VadAdiRuvuvoz::MapColourToIr(const VadImage* colour, const VadImage* ir, VadImage* mappedIr) {
    if (!validImage(colour, kVadColour24) || !validImage(ir) || ir->kind == kVadColour24 ||
        mappedIr == nullptr || mappedIr->data == nullptr)
        return -1;
    const MappingSetup setup = mappingSetup();
    const Parameters p = parameters();
    const auto distance =
        static_cast<uint16_t>(p.maxDepth > 0 ? std::max(1, (p.minDepth + p.maxDepth) / 2) : 1000);
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mapMutex_);
        return mapper_.colourToIrOnPlane(*colour, *ir, distance, *mappedIr, setup);
    });
}

int VadAdiRuvuvoz::GetLibraryImage(VadImage* image) {
    if (image == nullptr || image->data == nullptr || image->width < 0 || image->height < 0) return -1;
    // A width or height of 0 selects kVadLibraryImageBytes; otherwise the capacity is one 16-bit
    // sample per pixel.
    const std::size_t capacity =
        image->width > 0 && image->height > 0
            ? static_cast<std::size_t>(image->width) * image->height * sizeof(uint16_t)
            : kVadLibraryImageBytes;
    // The depth lock keeps a frame from replacing the last result while it is copied.
    std::lock_guard<std::mutex> lock(depthMutex_);
    return depth_.copyLast(*image, capacity);
}

int VadAdiRuvuvoz::AutoExposure(const VadImage* mappedDepth, const VadImage* colour, int32_t mode,
                                int32_t low, int32_t high, uint8_t* result29) {
    if (!validImage(mappedDepth, kVadGray16) || !validImage(colour, kVadColour24) || result29 == nullptr)
        return -1;
    // Exposure runs serialised under its own mutex and writes its result into result29.
    std::lock_guard<std::mutex> lock(exposureMutex_);
    return exposure_.run(*mappedDepth, *colour, mode, low, high, result29);
}

int VadAdiRuvuvoz::IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) {
    // Note the argument order: height comes before width.
    if (destination == nullptr || source == nullptr || !validSize(width, height)) return -1;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i)
        destination[i] = static_cast<uint8_t>(std::min<uint16_t>(source[i], 4095) >> 4);
    return 0;
}

}  // namespace vad

extern "C" VAD_API APIVadAdiRuvuvoz* Get_APIVadAdiRuvuvoz() {
    // nothrow new yields a null pointer instead of throwing when allocation fails.
    return new (std::nothrow) vad::VadAdiRuvuvoz();
}
