// The camera wrapper as one table: for every method the SDK function it reaches, the property id,
// the size word or the bytes sent, and how the SDK's status comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Cam_Control_Single.h"
#include "FakeSdk.h"

namespace {

// Says how the ResultFormsOnSuccessAndFailure test judges a row's return. Status means 0 on
// success and the fake's failing status passed back unchanged. Failed means 0 on success but 1
// whatever the SDK returned. Value means the method returns a read value instead of a status, and
// that value must be 0 when the SDK fails.
enum class Form { Status, Failed, Value };

// One row of the table. run makes exactly one wrapper call, and the other fields say what the fake
// must have recorded for that single SDK call.
struct Case {
    const char* name;
    // Returns int64_t so that statuses, bools, read values and the truncated fx of a parameter
    // record can all be compared through one type.
    std::function<int64_t(Cam_Control_Single&)> run;
    // Compared as text against SdkCall::function. It also picks which checks apply: device, size
    // and the prefix-versus-whole byte comparison.
    const char* function;
    int64_t arg;                 // property id, frame type, filter kind...
    // Checked only for MxGetProperty, MxSetProperty and MxSetWDROutputMode. Direct-call rows put 0
    // here and it is ignored.
    int32_t size;                // size word of a get, bytes of a set
    // For a get, these bytes need only be a prefix of what was sent. For a set, they must match
    // the sent bytes exactly.
    std::vector<uint8_t> bytes;  // bytes sent by a set (empty: not checked)
    // Used only by ResultFormsOnSuccessAndFailure, never by the call-shape test.
    Form form;
    // Scalar arguments the fake records beyond arg, such as the min and max {2, 3} of
    // setRangeValue. Left empty, they are not compared.
    std::vector<int64_t> extra = {};
};

// Every row passes this device. The call test checks call.device against it except for
// MxGetDeviceCount, which takes no device.
constexpr int kCam = 1;
// Status the fake returns from every function during the failure pass. It differs from 0 and from
// 1, so a Status row, which must pass it through, can be told apart from a Failed row, which must
// turn it into 1.
constexpr int kFail = -13;

// Serves both as the output buffer of the gets and as the source of the record setters. It is
// global and shared by all rows, so each set row refills it with fill just before its call,
// keeping bytes left by earlier gets out of the comparison. At 128 bytes it holds the largest
// record here, 100.
uint8_t buffer[128];
// Source array for the calibration setters. calibrationBytes copies the first `used` entries, so a
// setter that sends three doubles is expected to send 1, 2, 3 and zeros after them.
double doubles[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Builds the record expected for property 0xF0000004: a 4-byte selector, then `used` doubles, then
// zeros. 4 + 9 * 8 = 76, so nine doubles fill it exactly. With used = 3, bytes 28 to 75 stay zero.
std::vector<uint8_t> calibrationBytes(uint32_t selector, int used) {
    std::vector<uint8_t> b(76, 0);
    // memcpy stores the selector in host byte order. On a little-endian host selector 2 becomes 2,
    // 0, 0, 0, which is the same prefix the calibration get rows expect.
    std::memcpy(b.data(), &selector, 4);
    std::memcpy(b.data() + 4, doubles, sizeof(double) * used);
    return b;
}

// Bytes 1, 2, 3... : what the record setters send from the caller's buffer.
std::vector<uint8_t> from(int n) {
    // Yields bytes 1, 2, ..., n. The cast wraps past 255, but no row asks for more than 100.
    std::vector<uint8_t> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

// Writes from(n) into the start of buffer, so a setter that reads buffer sends exactly the from(n)
// bytes its row expects. Bytes past n keep whatever an earlier row left there.
void fill(int n) {
    const auto b = from(n);
    std::memcpy(buffer, b.data(), b.size());
}

// Builds the whole table anew on every call. Both table tests call it, so the lambdas and the fill
// calls inside them run once per pass.
std::vector<Case> cases() {
    // Static, so the capture-less lambda of the setWDROutputMode row can name it and its address
    // stays valid after cases() returns.
    static MxWDROutputMode wdr{3, 1, 2, 4, 5, 7, 8};
    // The expected bytes are the first 19 bytes of the struct as it lies in memory, matching the
    // size 19 given in its row.
    std::vector<uint8_t> wdrBytes(reinterpret_cast<uint8_t*>(&wdr), reinterpret_cast<uint8_t*>(&wdr) + 19);
    // Several setters take a wider integer and are expected to send only its low bytes, lowest
    // first. setDataMode(0x10B) sends 0x0B. setISAEnabled(0x101) sends 1.
    // setIrS2Enable(0x00030201) sends 1, 2. setGmmGain(0x04030201) sends 1, 2, 3. The enable
    // setters setLDEnabled and setTALEnabled send two bytes, so 1 goes out as 1, 0.
    return {
        {"getSN",
         [](auto& c) { return c.getSN(kCam, (char*)buffer, 63); },
         "MxGetProperty",
         5,
         63,
         {},
         Form::Status},
        {"setSN",
         [](auto& c) { return c.setSN(kCam, "SN-1", 4); },
         "MxSetProperty",
         5,
         4,
         {'S', 'N', '-', '1'},
         Form::Status},
        {"getFWVer",
         [](auto& c) { return c.getFWVer(kCam, (char*)buffer, 40); },
         "MxGetProperty",
         6,
         40,
         {},
         Form::Status},
        {"getHMVer",
         [](auto& c) { return c.getHMVer(kCam, (char*)buffer, 20); },
         "MxGetProperty",
         7,
         20,
         {},
         Form::Status},
        {"getPCBA",
         [](auto& c) { return c.getPCBA(kCam, (char*)buffer, 33); },
         "MxGetProperty",
         0xF000000A,
         33,
         {},
         Form::Status},
        {"setPCBA",
         [](auto& c) { return c.setPCBA(kCam, "AB", 2); },
         "MxSetProperty",
         0xF000000A,
         2,
         {'A', 'B'},
         Form::Status},
        {"getFlashType",
         [](auto& c) { return c.getFlashType(kCam, (char*)buffer, 63); },
         "MxGetProperty",
         0xF0000019,
         63,
         {},
         Form::Status},
        {"getHTP",
         [](auto& c) { return c.getHTP(kCam, buffer); },
         "MxGetProperty",
         0xF0000001,
         37,
         {},
         Form::Status},
        {"setHTP",
         [](auto& c) {
             // Refills the shared buffer so it holds bytes 1 to 37 whatever the previous rows did.
             fill(37);
             return c.setHTP(kCam, buffer);
         },
         "MxSetProperty", 0xF0000001, 37, from(37), Form::Status},
        {"getOffSet",
         [](auto& c) { return c.getOffSet(kCam, buffer); },
         "MxGetProperty",
         0xF0000002,
         100,
         {},
         Form::Status},
        {"setOffSet",
         [](auto& c) {
             // Only a 100-byte record is expected here, the largest in the table.
             fill(100);
             return c.setOffSet(kCam, buffer);
         },
         "MxSetProperty", 0xF0000002, 100, from(100), Form::Status},
        {"getMaxDepth",
         [](auto& c) {
             // The caller presets rangeGroup to 2 and the row expects the sent bytes to begin with
             // 2. The wrapper therefore hands the caller's record to the SDK as the request.
             MxMeasuringRange m{};
             m.rangeGroup = 2;
             return c.getMaxDepth(kCam, &m);
         },
         "MxGetProperty",
         0xF0000003,
         19,
         {2},
         Form::Status},
        {"setMaxDepth",
         [](auto& c) {
             fill(19);
             // Treats the first 19 bytes of buffer as a range record, so the setter is expected to
             // send them exactly as filled.
             return c.setMaxDepth(kCam, reinterpret_cast<MxMeasuringRange*>(buffer));
         },
         "MxSetProperty", 0xF0000003, 19, from(19), Form::Status},
        {"getIntrinsic depth",
         [](auto& c) {
             // Left uninitialised. The selector bytes 0, 0, 0, 0 that the row expects therefore
             // come from the wrapper, not from this array.
             double d[9];
             return c.getIntrinsic(kCam, 0, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {0, 0, 0, 0},
         Form::Status},
        {"getIntrinsic colour",
         [](auto& c) {
             // Index 1 is expected to select colour, which sends selector 2.
             double d[9];
             return c.getIntrinsic(kCam, 1, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {2, 0, 0, 0},
         Form::Status},
        {"getDistortion depth",
         [](auto& c) {
             // This get passes index 2 and still expects the depth selector 1, the same selector
             // the depth setter row gets from index 0.
             double d[8];
             return c.getDistortion(kCam, 2, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {1, 0, 0, 0},
         Form::Status},
        {"getDistortion colour",
         [](auto& c) {
             // For distortion, index 1 is expected to select colour, which sends selector 3.
             double d[8];
             return c.getDistortion(kCam, 1, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {3, 0, 0, 0},
         Form::Status},
        {"getRotationMat",
         [](auto& c) {
             double d[9];
             return c.getRotationMat(kCam, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {4, 0, 0, 0},
         Form::Status},
        {"getTransferMat",
         [](auto& c) {
             // Only three doubles are given. The read test further down shows that just three are
             // written back.
             double d[3];
             return c.getTransferMat(kCam, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {5, 0, 0, 0},
         Form::Status},
        {"getEMat",
         [](auto& c) {
             double d[9];
             return c.getEMat(kCam, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {6, 0, 0, 0},
         Form::Status},
        {"getFMat",
         [](auto& c) {
             double d[9];
             return c.getFMat(kCam, d);
         },
         "MxGetProperty",
         0xF0000004,
         76,
         {7, 0, 0, 0},
         Form::Status},
        {"setIntrinsic depth", [](auto& c) { return c.setIntrinsic(kCam, 0, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(0, 9), Form::Status},
        {"setIntrinsic colour", [](auto& c) { return c.setIntrinsic(kCam, 1, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(2, 9), Form::Status},
        {"setDistortion depth", [](auto& c) { return c.setDistortion(kCam, 0, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(1, 8), Form::Status},
        {"setDistortion colour", [](auto& c) { return c.setDistortion(kCam, 1, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(3, 8), Form::Status},
        {"setRotationMat", [](auto& c) { return c.setRotationMat(kCam, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(4, 9), Form::Status},
        {"setTransferMat", [](auto& c) { return c.setTransferMat(kCam, doubles); }, "MxSetProperty",
         0xF0000004, 76, calibrationBytes(5, 3), Form::Status},
        {"setEMat", [](auto& c) { return c.setEMat(kCam, doubles); }, "MxSetProperty", 0xF0000004, 76,
         calibrationBytes(6, 9), Form::Status},
        {"setFMat", [](auto& c) { return c.setFMat(kCam, doubles); }, "MxSetProperty", 0xF0000004, 76,
         calibrationBytes(7, 9), Form::Status},
        {"getDataMode",
         [](auto& c) {
             // A one-byte read straight into the caller's byte.
             uint8_t m;
             return c.getDataMode(kCam, &m);
         },
         "MxGetProperty",
         0xF0000005,
         1,
         {},
         Form::Status},
        {"setDataMode",
         [](auto& c) { return c.setDataMode(kCam, 0x10B); },
         "MxSetProperty",
         0xF0000005,
         1,
         {0x0B},
         Form::Status},
        {"getLD",
         [](auto& c) { return c.getLD(kCam, buffer); },
         "MxGetProperty",
         0xF0000006,
         2,
         {},
         Form::Status},
        {"setLD",
         [](auto& c) {
             // Two bytes 1, 2 are expected to go out unchanged.
             fill(2);
             return c.setLD(kCam, buffer);
         },
         "MxSetProperty",
         0xF0000006,
         2,
         {1, 2},
         Form::Status},
        {"getLDEnabled",
         [](auto& c) {
             // The property read is 2 bytes. EnableReadsTakeTheSdksTwoBytes shows both bytes land
             // in this int.
             int e;
             return c.getLDEnabled(kCam, &e);
         },
         "MxGetProperty",
         0xF0000006,
         2,
         {},
         Form::Status},
        {"setLDEnabled",
         [](auto& c) { return c.setLDEnabled(kCam, 1); },
         "MxSetProperty",
         0xF0000006,
         2,
         {1, 0},
         Form::Status},
        {"getISAEnabled",
         [](auto& c) {
             // Read with size word 1, unlike the two-byte LD and TAL enables.
             int e;
             return c.getISAEnabled(kCam, &e);
         },
         "MxGetProperty",
         0xF0000007,
         1,
         {},
         Form::Status},
        {"setISAEnabled",
         [](auto& c) { return c.setISAEnabled(kCam, 0x101); },
         "MxSetProperty",
         0xF0000007,
         1,
         {1},
         Form::Status},
        {"getTAL",
         [](auto& c) { return c.getTAL(kCam, buffer); },
         "MxGetProperty",
         0xF0000008,
         2,
         {},
         Form::Status},
        {"setTAL",
         [](auto& c) {
             fill(2);
             return c.setTAL(kCam, buffer);
         },
         "MxSetProperty",
         0xF0000008,
         2,
         {1, 2},
         Form::Status},
        {"getTALEnabled",
         [](auto& c) {
             int e;
             return c.getTALEnabled(kCam, &e);
         },
         "MxGetProperty",
         0xF0000008,
         2,
         {},
         Form::Status},
        {"setTALEnabled",
         [](auto& c) { return c.setTALEnabled(kCam, 1); },
         "MxSetProperty",
         0xF0000008,
         2,
         {1, 0},
         Form::Status},
        {"getWorkMode",
         [](auto& c) {
             // Zeroed before the call, but the row checks only the id and the size word of 5.
             WorkModeRecord w{};
             return c.getWorkMode(kCam, &w);
         },
         "MxGetProperty",
         0xF000000B,
         5,
         {},
         Form::Status},
        {"setWorkMode",
         [](auto& c) {
             // Expected on the wire as five bytes: the first field, 16, as one byte, then the four
             // values.
             return c.setWorkMode(kCam, WorkModeRecord{16, {1, 2, 3, 4}});
         },
         "MxSetProperty",
         0xF000000B,
         5,
         {16, 1, 2, 3, 4},
         Form::Status},
        {"getIrS2Enable",
         [](auto& c) { return c.getIrS2Enable(kCam, buffer); },
         "MxGetProperty",
         0xF000000C,
         4,
         {},
         Form::Failed},
        {"setIrS2Enable",
         [](auto& c) { return c.setIrS2Enable(kCam, 0x00030201); },
         "MxSetProperty",
         0xF000000C,
         2,
         {1, 2},
         Form::Failed},
        {"getGmmGain",
         [](auto& c) { return c.getGmmGain(kCam, buffer); },
         "MxGetProperty",
         0xF000000D,
         2,
         {},
         Form::Failed},
        {"setGmmGain",
         [](auto& c) { return c.setGmmGain(kCam, 0x04030201); },
         "MxSetProperty",
         0xF000000D,
         3,
         {1, 2, 3},
         Form::Failed},
        {"getGmmParams",
         [](auto& c) { return c.getGmmParams(kCam, buffer); },
         "MxGetProperty",
         0xF000000E,
         24,
         {},
         Form::Failed},
        {"setGmmParams",
         [](auto& c) {
             // From here through the gyro offset-temperature rows, every record row uses
             // Form::Failed, so any SDK failure is expected to come back as 1.
             fill(24);
             return c.setGmmParams(kCam, buffer);
         },
         "MxSetProperty", 0xF000000E, 24, from(24), Form::Failed},
        {"getAccSensitivity",
         [](auto& c) { return c.getAccSensitivity(kCam, buffer); },
         "MxGetProperty",
         0xF000000F,
         36,
         {},
         Form::Failed},
        {"setAccSensitivity",
         [](auto& c) {
             fill(36);
             return c.setAccSensitivity(kCam, buffer);
         },
         "MxSetProperty", 0xF000000F, 36, from(36), Form::Failed},
        {"getGyroSensitivity",
         [](auto& c) { return c.getGyroSensitivity(kCam, buffer); },
         "MxGetProperty",
         0xF0000010,
         36,
         {},
         Form::Failed},
        {"setGyroSensitivity",
         [](auto& c) {
             fill(36);
             return c.setGyroSensitivity(kCam, buffer);
         },
         "MxSetProperty", 0xF0000010, 36, from(36), Form::Failed},
        {"setRgbResolution 0",
         [](auto& c) { return c.setRgbResolution(kCam, 0); },
         "MxSetProperty",
         0xF0000013,
         8,
         {2, 1, 0x80, 0x07, 0x38, 0x04, 30, 2},
         Form::Status},
        {"setRgbResolution 1",
         [](auto& c) { return c.setRgbResolution(kCam, 1); },
         "MxSetProperty",
         0xF0000013,
         8,
         {2, 1, 0x00, 0x05, 0xD0, 0x02, 30, 2},
         Form::Status},
        {"setRgbResolution 2",
         [](auto& c) { return c.setRgbResolution(kCam, 2); },
         "MxSetProperty",
         0xF0000013,
         8,
         {2, 1, 0x80, 0x02, 0xE0, 0x01, 30, 2},
         Form::Status},
        {"setRgbResolution 3",
         [](auto& c) { return c.setRgbResolution(kCam, 3); },
         "MxSetProperty",
         0xF0000013,
         8,
         {2, 1, 0x80, 0x02, 0x68, 0x01, 30, 2},
         Form::Status},
        {"setRgbResolution 7",
         [](auto& c) { return c.setRgbResolution(kCam, 7); },
         "MxSetProperty",
         0xF0000013,
         8,
         {2, 1, 0x80, 0x07, 0x38, 0x04, 30, 2},
         Form::Status},
        {"getPulseCountRecord",
         [](auto& c) { return c.getPulseCountRecord(kCam, buffer); },
         "MxGetProperty",
         0xF0000014,
         20,
         {},
         Form::Status},
        {"setPulseCountRecord",
         [](auto& c) {
             // The setter is expected to send only 5 bytes, while getPulseCountRecord asks for 20
             // under the same id.
             fill(5);
             return c.setPulseCountRecord(kCam, buffer);
         },
         "MxSetProperty", 0xF0000014, 5, from(5), Form::Status},
        {"getAccOffset",
         [](auto& c) { return c.getAccOffset(kCam, buffer); },
         "MxGetProperty",
         0xF0000015,
         15,
         {},
         Form::Failed},
        {"setAccOffset",
         [](auto& c) {
             fill(15);
             return c.setAccOffset(kCam, buffer);
         },
         "MxSetProperty", 0xF0000015, 15, from(15), Form::Failed},
        {"getGyroOffset",
         [](auto& c) { return c.getGyroOffset(kCam, buffer); },
         "MxGetProperty",
         0xF0000016,
         15,
         {},
         Form::Failed},
        {"setGyroOffset",
         [](auto& c) {
             fill(15);
             return c.setGyroOffset(kCam, buffer);
         },
         "MxSetProperty", 0xF0000016, 15, from(15), Form::Failed},
        {"getAccOffsetTemp",
         [](auto& c) { return c.getAccOffsetTemp(kCam, buffer); },
         "MxGetProperty",
         0xF0000017,
         11,
         {},
         Form::Failed},
        {"setAccOffsetTemp",
         [](auto& c) {
             fill(11);
             return c.setAccOffsetTemp(kCam, buffer);
         },
         "MxSetProperty", 0xF0000017, 11, from(11), Form::Failed},
        {"getGyroOffsetTemp",
         [](auto& c) { return c.getGyroOffsetTemp(kCam, buffer); },
         "MxGetProperty",
         0xF0000018,
         11,
         {},
         Form::Failed},
        {"setGyroOffsetTemp",
         [](auto& c) {
             fill(11);
             return c.setGyroOffsetTemp(kCam, buffer);
         },
         "MxSetProperty", 0xF0000018, 11, from(11), Form::Failed},
        // Direct calls.
        {"getDeviceCount",
         [](auto& c) {
             // Takes no device, so the call test skips the device check for this row.
             uint32_t n;
             return c.getDeviceCount(&n);
         },
         "MxGetDeviceCount",
         0,
         0,
         {},
         Form::Status},
        {"getDepthFrameMode",
         [](auto& c) {
             // The frame type constant travels as arg. All three frame-mode reads use
             // Form::Failed.
             MxFrameMode m;
             return c.getDepthFrameMode(kCam, &m);
         },
         "MxGetFrameMode",
         MxDepthFrame,
         0,
         {},
         Form::Failed},
        {"getIrFrameMode",
         [](auto& c) {
             MxFrameMode m;
             return c.getIrFrameMode(kCam, &m);
         },
         "MxGetFrameMode",
         MxIRFrame,
         0,
         {},
         Form::Failed},
        {"getRgbFrameMode",
         [](auto& c) {
             MxFrameMode m;
             return c.getRgbFrameMode(kCam, &m);
         },
         "MxGetFrameMode",
         MxRGBFrame,
         0,
         {},
         Form::Failed},
        {"getCameraParameters",
         [](auto& c) {
             // The second argument, 2, is expected to pass straight through as arg.
             // getDepthCameraParameters is expected to send 1.
             MxCameraParameters p;
             return c.getCameraParameters(kCam, 2, &p);
         },
         "MxGetCameraParameters",
         2,
         0,
         {},
         Form::Status},
        {"getDepthCameraParameters",
         [](auto& c) { return static_cast<int64_t>(c.getDepthCameraParameters(kCam).fx); },
         "MxGetCameraParameters",
         1,
         0,
         {},
         Form::Value},
        {"getMeasuringRange",
         [](auto& c) {
             // The range index 4 is expected to travel as arg, with no size word.
             MxMeasuringRange m{};
             return c.getMeasuringRange(kCam, 4, &m);
         },
         "MxGetMeasuringRange",
         4,
         0,
         {},
         Form::Status},
        {"getDepthRange",
         [](auto& c) { return c.getDepthRange(kCam); },
         "MxGetDepthRange",
         0,
         0,
         {},
         Form::Value},
        {"setDepthRange",
         [](auto& c) { return c.setDepthRange(kCam, 5); },
         "MxSetDepthRange",
         5,
         0,
         {},
         Form::Status},
        {"getThreshold",
         [](auto& c) { return c.getThreshold(kCam); },
         "MxGetThreshold",
         0,
         0,
         {},
         Form::Value},
        {"setThreshold",
         [](auto& c) { return c.setThreshold(kCam, 70); },
         "MxSetThreshold",
         70,
         0,
         {},
         Form::Status},
        {"getResolution",
         [](auto& c) { return c.getResolution(kCam); },
         "MxGetResolution",
         0,
         0,
         {},
         Form::Value},
        {"getPulseCount",
         [](auto& c) {
             uint16_t n;
             // A direct read, with the SDK status passed back unchanged.
             return c.getPulseCount(kCam, &n);
         },
         "MxGetPulseCount",
         0,
         0,
         {},
         Form::Status},
        {"getRegVal",
         [](auto& c) {
             // The count 2 is expected as arg. Of the addresses, the fake is expected to record
             // only 0x10.
             uint16_t a[2] = {0x10, 0x11}, v[2];
             return c.getRegVal(kCam, a, v, 2);
         },
         "MxGetRegVal",
         2,
         0,
         {},
         Form::Failed,
         {0x10}},
        {"setRegVal",
         [](auto& c) {
             // The count 1 goes as arg, and the one address and value as extra, {0x20, 7}.
             uint16_t a[1] = {0x20}, v[1] = {7};
             return c.setRegVal(kCam, a, v, 1);
         },
         "MxSetRegVal",
         1,
         0,
         {},
         Form::Failed,
         {0x20, 7}},
        {"setRangeValue",
         [](auto& c) { return c.setRangeValue(kCam, 1, 2, 3); },
         "MxSetRangeValue",
         1,
         0,
         {},
         Form::Status,
         {2, 3}},
        {"setWDRFusionThreshold",
         [](auto& c) { return c.setWDRFusionThreshold(kCam, 1000, 2500); },
         "MxSetWDRFusionThreshold",
         1000,
         0,
         {},
         Form::Status,
         {2500}},
        {"setWDRStyle",
         [](auto& c) { return c.setWDRStyle(kCam, 2); },
         "MxSetWDRStyle",
         2,
         0,
         {},
         Form::Status},
        {"setWDROutputMode", [](auto& c) { return c.setWDROutputMode(kCam, &wdr); }, "MxSetWDROutputMode", 0,
         19, wdrBytes, Form::Status},
        {"setConfidenceBit",
         [](auto& c) { return c.setConfidenceBit(kCam, 4); },
         "MxSetConfidenceBit",
         4,
         0,
         {},
         Form::Status},
        {"setConfidenceWhich",
         [](auto& c) { return c.setConfidenceWhich(kCam, 1); },
         "MxSetConfidenceWhich",
         1,
         0,
         {},
         Form::Status},
        {"setComputeRealDepthFilterEnabled",
         [](auto& c) { return c.setComputeRealDepthFilterEnabled(kCam, true); },
         "MxSetFilter",
         0,
         0,
         {},
         Form::Status,
         {1}},
        {"setSmoothingFilterEnabled",
         [](auto& c) { return c.setSmoothingFilterEnabled(kCam, true); },
         "MxSetFilter",
         1,
         0,
         {},
         Form::Status,
         {1}},
        {"setAntiInterferenceEnabled",
         [](auto& c) { return c.setAntiInterferenceEnabled(kCam, true); },
         "MxSetAntiInterferenceEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setSlaveModeEnabled",
         [](auto& c) { return c.setSlaveModeEnabled(kCam, true); },
         "MxSetSlaveModeEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setLowPowerModeEnabled",
         [](auto& c) { return c.setLowPowerModeEnabled(kCam, true); },
         "MxSetLowPowerModeEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setDepthDistortionCorrectionEnabled",
         [](auto& c) { return c.setDepthDistortionCorrectionEnabled(kCam, true); },
         "MxSetDepthDistortionCorrectionEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setIrDistortionCorrectionEnabled",
         [](auto& c) { return c.setIrDistortionCorrectionEnabled(kCam, true); },
         "MxSetIrDistortionCorrectionEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setRGBCorrectionEnabled",
         [](auto& c) { return c.setRGBCorrectionEnabled(kCam, true); },
         "MxSetRGBCorrectionEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setRGBDistortionCorrectionEnabled",
         [](auto& c) { return c.setRGBDistortionCorrectionEnabled(kCam, true); },
         "MxSetRGBDistortionCorrectionEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setMapperEnabledDepthToRGB",
         [](auto& c) { return c.setMapperEnabledDepthToRGB(kCam, true); },
         "MxSetMapperEnabledDepthToRGB",
         1,
         0,
         {},
         Form::Status},
        {"setMapperEnabledRGBToDepth",
         [](auto& c) { return c.setMapperEnabledRGBToDepth(kCam, true); },
         "MxSetMapperEnabledRGBToDepth",
         1,
         0,
         {},
         Form::Status},
        {"setMapperEnabledRGBToIR",
         [](auto& c) { return c.setMapperEnabledRGBToIR(kCam, true); },
         "MxSetMapperEnabledRGBToIR",
         1,
         0,
         {},
         Form::Status},
        {"setTimeFilterEnabled",
         [](auto& c) { return c.setTimeFilterEnabled(kCam, true); },
         "MxSetTimeFilterEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setSpatialFilterEnabled",
         [](auto& c) { return c.setSpatialFilterEnabled(kCam, true); },
         "MxSetSpatialFilterEnabled",
         1,
         0,
         {},
         Form::Status},
        {"setSynchronizeEnabled",
         [](auto& c) { return c.setSynchronizeEnabled(kCam, true); },
         "MxSetSynchronizeEnabled",
         1,
         0,
         {},
         Form::Status},
        {"getComputeRealDepthCorrectionEnabled",
         [](auto& c) { return c.getComputeRealDepthCorrectionEnabled(kCam); },
         "MxGetComputeRealDepthCorrectionEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getDepthDistortionCorrectionEnabled",
         [](auto& c) { return c.getDepthDistortionCorrectionEnabled(kCam); },
         "MxGetDepthDistortionCorrectionEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getIrDistortionCorrectionEnabled",
         [](auto& c) { return c.getIrDistortionCorrectionEnabled(kCam); },
         "MxGetIrDistortionCorrectionEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getRGBCorrectionEnabled",
         [](auto& c) { return c.getRGBCorrectionEnabled(kCam); },
         "MxGetRGBCorrectionEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getRGBDistortionCorrectionEnabled",
         [](auto& c) { return c.getRGBDistortionCorrectionEnabled(kCam); },
         "MxGetRGBDistortionCorrectionEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getMapperEnabledDepthToRGB",
         [](auto& c) { return c.getMapperEnabledDepthToRGB(kCam); },
         "MxGetMapperEnabledDepthToRGB",
         0,
         0,
         {},
         Form::Value},
        {"getMapperEnabledRGBToDepth",
         [](auto& c) { return c.getMapperEnabledRGBToDepth(kCam); },
         "MxGetMapperEnabledRGBToDepth",
         0,
         0,
         {},
         Form::Value},
        {"getMapperEnabledRGBToIR",
         [](auto& c) { return c.getMapperEnabledRGBToIR(kCam); },
         "MxGetMapperEnabledRGBToIR",
         0,
         0,
         {},
         Form::Value},
        {"getSmoothingFilterEnabled",
         [](auto& c) { return c.getSmoothingFilterEnabled(kCam); },
         "MxGetSmoothingFilterEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getSpatialFilterEnabled",
         [](auto& c) { return c.getSpatialFilterEnabled(kCam); },
         "MxGetSpatialFilterEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getSynchronizeEnabled",
         [](auto& c) { return c.getSynchronizeEnabled(kCam); },
         "MxGetSynchronizeEnabled",
         0,
         0,
         {},
         Form::Value},
        {"getTimeFilterEnabled",
         [](auto& c) { return c.getTimeFilterEnabled(kCam); },
         "MxGetTimeFilterEnabled",
         0,
         0,
         {},
         Form::Value},
    };
}

// Resets the fake before each test. The wrapper is reached only through getInstance, so state
// between tests is cleared on the fake side.
class CamControlTable : public ::testing::Test {
protected:
    void SetUp() override { FakeSdk::instance().reset(); }
    // Every test and every row goes through this same accessor.
    Cam_Control_Single& wrapper() { return *Cam_Control_Single::getInstance(); }
};

// For each row: reset the fake, run the lambda once, then require exactly one recorded call with
// the row's function, device, arg and, where they apply, size, bytes and extra.
TEST_F(CamControlTable, EachMethodMakesItsOneCallWithItsIdSizeAndBytes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Reset per row, so calls from earlier rows never count against the size-one check.
        FakeSdk::instance().reset();
        c.run(wrapper());
        const auto calls = FakeSdk::instance().calls();
        // ASSERT stops this row at once when the count is wrong, since calls[0] would not exist on
        // zero calls.
        ASSERT_EQ(calls.size(), 1u);
        const SdkCall& call = calls[0];
        EXPECT_EQ(call.function, c.function);
        if (call.function != "MxGetDeviceCount") {
            EXPECT_EQ(call.device, kCam);
        }
        EXPECT_EQ(call.arg, c.arg);
        // Only these three functions carry a size word. For every other function the row's size is
        // ignored.
        if (call.function == "MxGetProperty" || call.function == "MxSetProperty" ||
            call.function == "MxSetWDROutputMode") {
            EXPECT_EQ(call.size, c.size);
        }
        if (!c.bytes.empty()) {
            // A get sends the caller's preset bytes followed by whatever the buffer held, so only
            // the leading c.bytes.size() bytes are compared.
            if (call.function == "MxGetProperty") {
                // A get carries the caller's preset bytes (range group, calibration selector).
                ASSERT_GE(call.bytes.size(), 1u);
                EXPECT_EQ(std::vector<uint8_t>(call.bytes.begin(), call.bytes.begin() + c.bytes.size()),
                          c.bytes);
            } else {
                EXPECT_EQ(call.bytes, c.bytes);
            }
        }
        // Compared only when the row lists extra arguments.
        if (!c.extra.empty()) {
            EXPECT_EQ(call.extra, c.extra);
        }
    }
}

// Runs each row twice: once against a fake that succeeds by default, and once with every function
// returning kFail. The pair of results is then checked against the row's form.
TEST_F(CamControlTable, ResultFormsOnSuccessAndFailure) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        FakeSdk::instance().reset();
        const int64_t ok = c.run(wrapper());
        // Reset between the runs so the failure run starts from a fresh fake, with the fail status
        // as the only change.
        FakeSdk::instance().reset();
        FakeSdk::instance().setDefaultStatus(kFail);
        const int64_t failed = c.run(wrapper());
        switch (c.form) {
            case Form::Status:
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(failed, kFail);
                break;
            // The wrapper reports any failure of these calls as 1, so the SDK status is lost. The
            // kFail of -13 must come back as 1.
            case Form::Failed:
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(failed, 1);
                break;
            // Only the failure value is pinned. On success the value depends on what the fake
            // writes back, which the next test sets explicitly.
            case Form::Value:
                EXPECT_EQ(failed, 0);
                break;
        }
    }
}

// setValue tells the fake what to write back for one function. Each read must then return that
// value unchanged through the wrapper.
TEST_F(CamControlTable, ValueFormsHandBackWhatTheSdkWrote) {
    auto& fake = FakeSdk::instance();
    fake.setValue("MxGetDepthRange", 4);
    fake.setValue("MxGetThreshold", 0xBEEF);
    fake.setValue("MxGetResolution", 3);
    fake.setValue("MxGetSynchronizeEnabled", 1);
    // Device 0 is used here rather than kCam. These checks concern only the returned values.
    EXPECT_EQ(wrapper().getDepthRange(0), 4);
    EXPECT_EQ(wrapper().getThreshold(0), 0xBEEF);
    EXPECT_EQ(wrapper().getResolution(0), 3);
    EXPECT_TRUE(wrapper().getSynchronizeEnabled(0));
    // No value was set for this function, so the wrapper must report false.
    EXPECT_FALSE(wrapper().getTimeFilterEnabled(0));  // the SDK wrote nothing
    // No setValue is made for MxGetCameraParameters. The expected fx of 500 therefore comes from
    // the fake's own default record.
    EXPECT_DOUBLE_EQ(wrapper().getDepthCameraParameters(0).fx, 500);
}

// With the SDK read failing, the depth parameter getter must return a value-initialised record.
TEST_F(CamControlTable, FailedDepthParameterReadGivesAZeroRecord) {
    FakeSdk::instance().setStatus("MxGetCameraParameters", -3);
    const MxCameraParameters p = Cam_Control_Single::getInstance()->getDepthCameraParameters(0);
    const MxCameraParameters zero{};
    // memcmp compares every byte of the record, padding included, against the zero record.
    EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
}

// The reply is a 4-byte selector slot followed by nine doubles 10 to 18. The translation read must
// take the first three, 10, 11 and 12, and leave the fourth slot of out at -1.
TEST_F(CamControlTable, CalibrationReadCopiesOnlyTheUsedDoublesOnSuccess) {
    std::vector<uint8_t> reply(76, 0);
    const double values[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::memcpy(reply.data() + 4, values, sizeof values);
    FakeSdk::instance().setProperty(0xF0000004, reply);
    double out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(wrapper().getTransferMat(0, out), 0);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2], 12);
    // Shows the translation read writes exactly three doubles, however large the caller's array
    // is.
    EXPECT_EQ(out[3], -1);  // only three doubles belong to the translation
}

// The fake holds a full reply of 0x55 bytes, but the get reports -6. The wrapper must return -6
// and copy nothing into out.
TEST_F(CamControlTable, FailedCalibrationReadLeavesTheCallersArray) {
    FakeSdk::instance().setProperty(0xF0000004, std::vector<uint8_t>(76, 0x55));
    FakeSdk::instance().setStatus("MxGetProperty", -6);
    double out[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(wrapper().getIntrinsic(0, 1, out), -6);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], i + 1);
}

// The enable reads place both SDK bytes in the int, low byte first. The bytes 1, 1 give 0x0101,
// which is 257, not 1; the bytes 0, 0 give 0.
TEST_F(CamControlTable, EnableReadsTakeTheSdksTwoBytes) {
    FakeSdk::instance().setProperty(0xF0000008, {0x01, 0x01});
    FakeSdk::instance().setProperty(0xF0000006, {0x00, 0x00});
    int tal = -1, ld = -1;
    EXPECT_EQ(wrapper().getTALEnabled(0, &tal), 0);
    EXPECT_EQ(tal, 0x0101);
    EXPECT_EQ(wrapper().getLDEnabled(0, &ld), 0);
    EXPECT_EQ(ld, 0);
}

// initializeVEXA opens the device, then starts the depth frame. A failed open returns its status
// with no further call. A failed start returns its status after both calls. Success returns 0.
TEST_F(CamControlTable, FailedOpenNeverStartsTheStream) {
    auto& fake = FakeSdk::instance();
    fake.setStatus("MxOpenDevice", -13);
    EXPECT_EQ(wrapper().initializeVEXA(1), -13);
    // The call log must hold only the open: with the open failing, MxStartFrame is never reached.
    EXPECT_EQ(fake.functions(), std::vector<std::string>{"MxOpenDevice"});

    fake.reset();
    fake.setStatus("MxStartFrame", -1);
    EXPECT_EQ(wrapper().initializeVEXA(1), -1);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The second call must be the stream start, with the depth frame type as its arg.
    EXPECT_EQ(calls[1].function, "MxStartFrame");
    EXPECT_EQ(calls[1].arg, MxDepthFrame);

    fake.reset();
    EXPECT_EQ(wrapper().initializeVEXA(0), 0);
    EXPECT_EQ(fake.functions(), (std::vector<std::string>{"MxOpenDevice", "MxStartFrame"}));
}

// shutdownVEXA must return the close status unchanged and pass its device through to
// MxCloseDevice.
TEST_F(CamControlTable, ShutdownHandsBackTheCloseStatus) {
    FakeSdk::instance().setStatus("MxCloseDevice", MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(wrapper().shutdownVEXA(1), MX_STATUS_NOT_SUPPORTED);
    // at(0) throws if nothing was recorded, so a shutdown that never called the SDK fails here.
    EXPECT_EQ(FakeSdk::instance().calls().at(0).device, 1);
}

// setInvalidDepthToZero reports 0 without reaching the SDK at all: the fake must have no calls
// logged.
TEST_F(CamControlTable, InvalidDepthToZeroCallsNothing) {
    EXPECT_EQ(wrapper().setInvalidDepthToZero(0, true), 0);
    EXPECT_TRUE(FakeSdk::instance().calls().empty());
}

}  // namespace
