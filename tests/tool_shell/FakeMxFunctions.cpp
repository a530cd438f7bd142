// The single-device functions the tool's shell calls, answered by FakeSdk.
#include <cstring>

#include "FakeSdk.h"

namespace {

// Every function below goes through the one process-wide FakeSdk, so a test scripts answers and
// reads the call log through FakeSdk::instance().
FakeSdk& fake() {
    return FakeSdk::instance();
}

// Records a call that carries no bytes. The status comes from the fake's script: a per-device
// entry first, then a per-function entry, then the default. If the device is held, the call blocks
// inside record until the hold ends.
int call(const char* fn, int32_t device, int64_t arg = 0, std::vector<int64_t> extra = {}) {
    return fake().record(SdkCall{fn, device, arg, 0, {}, std::move(extra)});
}

// Copies size bytes from data into the record, so a test can check exactly what a set carried.
// size is also stored as the call's size word.
int sent(const char* fn, int32_t device, int64_t arg, const void* data, int32_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return fake().record(SdkCall{fn, device, arg, size, std::vector<uint8_t>(p, p + size), {}});
}

// *out is written only when the status is 0 and the test scripted a value for this function name.
// Otherwise the caller's own value stays. Any nonzero scripted value reads as true.
int flagRead(const char* fn, int32_t device, bool* out) {
    const int status = call(fn, device);
    int64_t v = 0;
    if (status == 0 && fake().value(fn, &v)) *out = v != 0;
    return status;
}

template <typename T>
int valueRead(const char* fn, int32_t device, T* out, int64_t arg = 0) {
    const int status = call(fn, device, arg);
    int64_t v = 0;
    if (status == 0 && fake().value(fn, &v)) *out = static_cast<T>(v);
    return status;
}

// The register calls carry every address (and value) as little-endian u16 bytes.
std::vector<uint8_t> words(const uint16_t* a, int n) {
    std::vector<uint8_t> out;
    // Each u16 becomes its low byte, then its high byte. For example, 0x1234 gives 0x34, 0x12, so
    // n entries give 2n bytes.
    for (int i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(a[i] & 0xFF));
        out.push_back(static_cast<uint8_t>(a[i] >> 8));
    }
    return out;
}
}  // namespace

extern "C" {

int MxInitialize(void) {
    // Calls that concern no device are recorded with device -1. A status or hold scripted for -1
    // therefore applies to them.
    return call("MxInitialize", -1);
}
int MxShutdown(void) {
    return call("MxShutdown", -1);
}
int MxGetDeviceCount(uint32_t* count) {
    const int status = call("MxGetDeviceCount", -1);
    // The next count in the scripted sequence is taken only on success. A failing call leaves
    // *count untouched and does not advance the sequence.
    if (status == 0) *count = fake().nextDeviceCount();
    return status;
}
int MxOpenDevice(int32_t device) {
    return call("MxOpenDevice", device);
}
int MxCloseDevice(int32_t device) {
    return call("MxCloseDevice", device);
}
int MxStartFrame(int32_t device, int32_t frameType) {
    return call("MxStartFrame", device, frameType);
}
int MxGetProperty(int32_t device, int32_t id, void* buffer, int32_t* size) {
    // The whole property read, including recording the call and filling the buffer, happens in
    // FakeSdk::propertyRead.
    return fake().propertyRead(device, id, buffer, size);
}
int MxSetProperty(int32_t device, int32_t id, const void* buffer, int32_t size) {
    // The id goes through uint32_t so that high ids such as 0xF0000004 are recorded as positive
    // values. These are the same values propertyRead records for reads.
    return sent("MxSetProperty", device, static_cast<uint32_t>(id), buffer, size);
}
int MxGetFrameMode(int32_t device, MxFrameType type, MxFrameMode* mode) {
    const int status = call("MxGetFrameMode", device, type);
    // The answer is fixed whatever frame type is asked for.
    if (status == 0) *mode = MxFrameMode{0, 640, 480, 30};
    return status;
}
int MxGetCameraParameters(int32_t device, int32_t sensor, MxCameraParameters* params) {
    const int status = call("MxGetCameraParameters", device, sensor);
    if (status == 0) {
        *params = MxCameraParameters{};
        // The fixed intrinsics fill only these four fields. The rest stay zero from the
        // value-initialisation above.
        params->fx = 500;
        params->fy = 501;
        params->cx = 320;
        params->cy = 240;
    }
    return status;
}
int MxGetMeasuringRange(int32_t device, int32_t depthRange, MxMeasuringRange* out) {
    const int status = call("MxGetMeasuringRange", device, depthRange);
    MxMeasuringRange r{};
    // The group is depthRange / 3, so ranges 0 to 2 read group 0, 3 to 5 read group 1 and 6 to 8
    // read group 2. For example, 4 gives group 1. A negative range, or a group the test never
    // scripted, leaves *out as the caller had it.
    if (status == 0 && depthRange >= 0 && fake().measuringRange(depthRange / 3, &r)) *out = r;
    return status;
}
int MxGetDepthRange(int32_t device, int32_t* range) {
    return valueRead("MxGetDepthRange", device, range);
}
int MxSetDepthRange(int32_t device, int32_t range) {
    return call("MxSetDepthRange", device, range);
}
int MxGetThreshold(int32_t device, uint16_t* threshold) {
    return valueRead("MxGetThreshold", device, threshold);
}
int MxSetThreshold(int32_t device, uint16_t threshold) {
    return call("MxSetThreshold", device, threshold);
}
int MxGetResolution(int32_t device, int16_t* resolution) {
    return valueRead("MxGetResolution", device, resolution);
}
int MxGetPulseCount(int32_t device, uint16_t* pulseCount) {
    return valueRead("MxGetPulseCount", device, pulseCount);
}
int MxGetRegVal(int32_t device, const uint16_t* addresses, uint16_t* values, uint8_t count) {
    // The record holds count as its arg, the addresses as little-endian bytes and the first
    // address as extra. On success each value is its address plus one, so 0x0100 reads back
    // 0x0101.
    const int status =
        fake().record(SdkCall{"MxGetRegVal", device, count, 0, words(addresses, count), {addresses[0]}});
    if (status == 0)
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<uint16_t>(addresses[i] + 1);
    return status;
}
int MxSetRegVal(int32_t device, const uint16_t* addresses, const uint16_t* values, uint8_t count) {
    // The recorded bytes are all the addresses followed by all the values, which is 4 * count
    // bytes. extra keeps the first address and the first value for short checks.
    std::vector<uint8_t> bytes = words(addresses, count);
    const std::vector<uint8_t> v = words(values, count);
    bytes.insert(bytes.end(), v.begin(), v.end());
    return fake().record(
        SdkCall{"MxSetRegVal", device, count, 0, std::move(bytes), {addresses[0], values[0]}});
}
int MxSetRangeValue(int32_t device, int32_t v1, int32_t v2, int32_t v3) {
    // v1 is recorded as the arg and v2, v3 in extra, in that order.
    return call("MxSetRangeValue", device, v1, {v2, v3});
}
int MxSetWDRFusionThreshold(int32_t device, uint16_t t1, uint16_t t2) {
    return call("MxSetWDRFusionThreshold", device, t1, {t2});
}
int MxSetWDRStyle(int32_t device, int32_t style) {
    return call("MxSetWDRStyle", device, style);
}
int MxSetWDROutputMode(int32_t device, MxWDROutputMode* mode) {
    // The struct's raw bytes are recorded as sent, with arg 0.
    return sent("MxSetWDROutputMode", device, 0, mode, sizeof *mode);
}
int MxSetConfidenceBit(int32_t device, uint8_t bits) {
    return call("MxSetConfidenceBit", device, bits);
}
int MxSetConfidenceWhich(int32_t device, uint8_t which) {
    return call("MxSetConfidenceWhich", device, which);
}
int MxSetFilter(int32_t device, int32_t filterType, bool enabled) {
    // enabled is recorded in extra as 0 or 1.
    return call("MxSetFilter", device, filterType, {enabled});
}

// Each macro defines an extern "C" function whose recorded name is its own name, stringified. The
// key a test passes to setValue or setStatus is therefore the exact function name.
#define FAKE_SET_FLAG(name)                  \
    int name(int32_t device, bool enabled) { \
        return call(#name, device, enabled); \
    }
#define FAKE_GET_FLAG(name)                      \
    int name(int32_t device, bool* enabled) {    \
        return flagRead(#name, device, enabled); \
    }

// The set functions record the flag as 0 or 1 in arg. The get functions answer from the script
// through flagRead.
FAKE_SET_FLAG(MxSetAntiInterferenceEnabled)
FAKE_SET_FLAG(MxSetSlaveModeEnabled)
FAKE_SET_FLAG(MxSetLowPowerModeEnabled)
FAKE_SET_FLAG(MxSetDepthDistortionCorrectionEnabled)
FAKE_SET_FLAG(MxSetIrDistortionCorrectionEnabled)
FAKE_SET_FLAG(MxSetRGBCorrectionEnabled)
FAKE_SET_FLAG(MxSetRGBDistortionCorrectionEnabled)
FAKE_SET_FLAG(MxSetMapperEnabledDepthToRGB)
FAKE_SET_FLAG(MxSetMapperEnabledRGBToDepth)
FAKE_SET_FLAG(MxSetMapperEnabledRGBToIR)
FAKE_SET_FLAG(MxSetTimeFilterEnabled)
FAKE_SET_FLAG(MxSetSpatialFilterEnabled)
FAKE_SET_FLAG(MxSetSynchronizeEnabled)
FAKE_GET_FLAG(MxGetComputeRealDepthCorrectionEnabled)
FAKE_GET_FLAG(MxGetDepthDistortionCorrectionEnabled)
FAKE_GET_FLAG(MxGetIrDistortionCorrectionEnabled)
FAKE_GET_FLAG(MxGetRGBCorrectionEnabled)
FAKE_GET_FLAG(MxGetRGBDistortionCorrectionEnabled)
FAKE_GET_FLAG(MxGetMapperEnabledDepthToRGB)
FAKE_GET_FLAG(MxGetMapperEnabledRGBToDepth)
FAKE_GET_FLAG(MxGetMapperEnabledRGBToIR)
FAKE_GET_FLAG(MxGetSmoothingFilterEnabled)
FAKE_GET_FLAG(MxGetSpatialFilterEnabled)
FAKE_GET_FLAG(MxGetSynchronizeEnabled)
FAKE_GET_FLAG(MxGetTimeFilterEnabled)

}  // extern "C"
