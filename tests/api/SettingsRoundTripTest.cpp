// Every camera setting and processing switch through the handle family to the virtual camera and
// back, in three camera behaviours: the camera echoes its settings in its status block, the echo
// stays frozen (the camera never confirms), and the camera sends no status block at all.
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "ApiSupport.h"
#include "model/CameraState.h"

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;
using Bytes = std::vector<uint8_t>;
using Status = StatusSwitchStream::Status;

namespace {

// Phases: 0 the camera echoes, 1 the echo is frozen, 2 no status block. Values differ by phase.
enum Phase { kEcho = 0, kFrozen = 1, kNone = 2 };

// One setting under test, run against the same open handle in each phase. set performs the change
// and returns the API status. camera, when present, inspects a fresh snapshot of the virtual
// camera's model. api, when present, reads the value back through the public getters. The phase
// argument lets a row write a different value in each phase, so the echo frozen at echo-phase
// values does not already show the value the frozen phase sends.
struct Row {
    const char* name;
    // Only rows with this flag run again in the frozen and no-status phases, and those phases call
    // camera without a null check, so every confirmed row must supply one.
    bool confirmed;  // waits for the status block
    // Returns a raw status so the test can compare it with expected; the switch rows use -100 to
    // report a read-back mismatch that is distinct from the status the API returned.
    std::function<int(MxDeviceHandle, int phase)> set;
    // What the camera holds after the set.
    std::function<AssertionResult(const vcam::CameraState&, int phase)> camera;
    // What the API reads back after a successful set (null: nothing to read).
    std::function<AssertionResult(MxDeviceHandle, int phase)> api;
    // Checked only in the echo phase; the frozen phase always expects MX_STATUS_INTERNAL_ERROR and
    // the no-status phase MX_STATUS_OK, whatever this field holds.
    int expected = MX_STATUS_OK;  // of the set, when the camera echoes
};

// Writes a property on stream 0 and passes the vector's length as the byte count, so the caller
// builds the exact wire record; le16(1), for example, sends two bytes.
int setProp(MxDeviceHandle h, int32_t id, const Bytes& bytes) {
    return Mx2_SetProperty(h, 0, id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The get of a property: status and the bytes reported (size as the API leaves it).
struct Got {
    // Status of the get; the bytes are only meaningful when this is 0.
    int status;
    Bytes bytes;
};
// The incoming buffer is both the request and the declared length. Some properties read a selector
// from its leading bytes (the HTP, TAL delay and list rows put their key there), and its size is
// what the API is told it may fill.
Got getProp(MxDeviceHandle h, int32_t id, Bytes buffer) {
    // Captured before padding, so the API sees the caller's length (4 for Bytes(4)) and not 256.
    int32_t size = static_cast<int32_t>(buffer.size());
    // Zero padding to 256 keeps a write of up to 256 bytes inside the vector even if the API
    // writes past the declared length.
    buffer.resize(256, 0);
    const int rc = Mx2_GetProperty(h, 0, id, buffer.data(), &size);
    // The reported size is clamped to 0..256 before trimming, so a negative size gives an empty
    // result and an oversized one cannot reach past the padding. A get on Bytes(4) that reports 2
    // yields exactly two bytes.
    buffer.resize(static_cast<std::size_t>(std::max(0, std::min(size, 256))));
    return {rc, buffer};
}

// Widening both sides to long long lets one helper compare bools, bytes, uint16 and int32 values;
// the message names the field that failed.
AssertionResult same(const char* what, long long got, long long want) {
    if (got == want) return AssertionSuccess();
    return AssertionFailure() << what << ": got " << got << ", want " << want;
}

// On a mismatch both sides print as space-separated decimal bytes, such as {3 10 17 }.
AssertionResult sameBytes(const char* what, const Bytes& got, const Bytes& want) {
    if (got == want) return AssertionSuccess();
    auto text = [](const Bytes& b) {
        std::string s;
        for (uint8_t v : b)
            s += std::to_string(v) + " ";
        return s;
    };
    return AssertionFailure() << what << ": got {" << text(got) << "}, want {" << text(want) << "}";
}

// Used only where a status is already known to be nonzero, so in practice it yields the failure
// text "status N".
AssertionResult ok(int rc) {
    return rc == 0 ? AssertionSuccess() : AssertionFailure() << "status " << rc;
}

// Byte i is seed + 7*i truncated to 8 bits, which gives recognisable records. pattern(3, 3) is {3,
// 10, 17}, and pattern(37, 11) wraps at i = 36 to 263 - 256 = 7.
Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

// Turns a fixed-size array from the camera model into a vector so it can go through sameBytes.
template <std::size_t N>
Bytes bytesOf(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// Little-endian 16-bit encoding: 700 (0x02BC) becomes {188, 2}, matching the low | high << 8
// decoding the checks use.
Bytes le16(uint16_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}

// Reads frames until the predicate holds for a read mask (or the tries run out).
bool readUntil(MxDeviceHandle h, const std::function<bool(uint32_t)>& pred, int tries = 120) {
    // Each iteration reads one frame. A failed read still uses up a try but never reaches the
    // predicate, so with the default 120 tries at most 120 masks are examined.
    for (int i = 0; i < tries; ++i) {
        uint32_t mask = 0;
        // The mask is reset to 0 before each read, so a failed read cannot hand a stale ready bit
        // to the predicate.
        if (Mx2_ReadNextFrame(h, 0, &mask) == 0 && pred(mask)) return true;
    }
    return false;
}

// A processing switch: on, read back, off, read back.
Row switchRow(const char* name, int (*set)(MxDeviceHandle, int, bool),
              int (*get)(MxDeviceHandle, int, bool*)) {
    // Switch rows are not confirmed and have no camera check; they only show that the session
    // keeps the flag.
    return {name, false,
            [set, get](MxDeviceHandle h, int) {
                bool value = false;
                const int rc = set(h, 0, true);
                // A set failure is passed through unchanged. A failed or false read-back after a
                // successful set is reported as -100, which never equals MX_STATUS_OK. On success
                // the row ends with the switch off, which the api check then expects.
                if (rc != 0 || get(h, 0, &value) != 0 || !value) return rc != 0 ? rc : -100;
                return set(h, 0, false);
            },
            nullptr,
            [get](MxDeviceHandle h, int) {
                // Starts true so that a getter that succeeds without writing is caught by the
                // false expectation.
                bool value = true;
                const int rc = get(h, 0, &value);
                return rc != 0 ? ok(rc) : same("flag", value, false);
            }};
}

// Rows run in this order on one handle, so later rows see what earlier ones left. The low power
// row overwrites the work mode that the work mode row set. The pixel format rows set the format
// again inside their api check. The style row relies on the data mode row having set 0. Confirmed
// rows come first, then values forwarded to the camera, then values only the session holds.
std::vector<Row> settingRows() {
    std::vector<Row> rows;
    // --- confirmed through the status block ---
    rows.push_back({"threshold", true,
                    [](MxDeviceHandle h, int k) { return Mx2_SetThreshold(h, 0, uint16_t(30 + k)); },
                    [](const vcam::CameraState& s, int k) {
                        // Phases 0, 1 and 2 set 30, 31 and 32. The camera holds ten times the
                        // value, so 30 becomes 300, and the getter also reports the ×10 value.
                        return same("threshold x10", s.thresholdTimes10, (30 + k) * 10);
                    },
                    [](MxDeviceHandle h, int k) {
                        uint16_t v = 0;
                        const int rc = Mx2_GetThreshold(h, 0, &v);
                        return rc != 0 ? ok(rc) : same("threshold", v, (30 + k) * 10);
                    }});
    // Slave mode is on in the echo and no-status phases and off in the frozen phase, so the frozen
    // set always differs from the echoed state.
    rows.push_back(
        {"slave mode", true,
         [](MxDeviceHandle h, int k) { return Mx2_SetSlaveModeEnabled(h, 0, k != kFrozen); },
         [](const vcam::CameraState& s, int k) { return same("slave", s.slaveMode, k != kFrozen ? 1 : 0); },
         nullptr});
    rows.push_back(
        {"IR S2 enable", true,
         [](MxDeviceHandle h, int k) {
             // The enable flag goes as a two-byte little-endian word: 0 in the echo and no-status
             // phases, 1 in the frozen phase.
             return setProp(h, MxPropertyPrivateIRS2, le16(k == kFrozen ? 1 : 0));
         },
         [](const vcam::CameraState& s, int k) { return same("S2", s.irS2Enable, k == kFrozen ? 1 : 0); },
         [](MxDeviceHandle h, int k) {
             // The get is offered four bytes, but the expectation has exactly two, so the getter
             // must report a size of 2.
             const Got g = getProp(h, MxPropertyPrivateIRS2, Bytes(4));
             return g.status != 0 ? ok(g.status) : sameBytes("S2", g.bytes, Bytes{uint8_t(k == kFrozen), 0});
         }});
    rows.push_back({"GMM gain", true,
                    [](MxDeviceHandle h, int k) {
                        // Gain is 500, 501 or 502 by phase; the second MxGMMGain field stays 0.
                        return Mx2_SetGMMGain(h, 0, MxGMMGain{uint16_t(500 + k), 0});
                    },
                    [](const vcam::CameraState& s, int k) { return same("gain", s.gmmGain, 500 + k); },
                    [](MxDeviceHandle h, int k) {
                        uint16_t v = 0;
                        const int rc = Mx2_GetGMMGain(h, 0, &v);
                        return rc != 0 ? ok(rc) : same("gain", v, 500 + k);
                    }});
    rows.push_back({"work mode", true,
                    [](MxDeviceHandle h, int k) {
                        // A five-byte record whose first byte varies by phase (0x21, 0x22, 0x23)
                        // while the other four stay fixed; the camera and the API must both return
                        // all five unchanged.
                        return setProp(h, MxPropertyPrivateWorkMode, {uint8_t(0x21 + k), 1, 0, 1, 0});
                    },
                    [](const vcam::CameraState& s, int k) {
                        return sameBytes("work mode", bytesOf(s.workMode), {uint8_t(0x21 + k), 1, 0, 1, 0});
                    },
                    [](MxDeviceHandle h, int k) {
                        const Got g = getProp(h, MxPropertyPrivateWorkMode, Bytes(5));
                        return g.status != 0
                                   ? ok(g.status)
                                   : sameBytes("work mode", g.bytes, {uint8_t(0x21 + k), 1, 0, 1, 0});
                    }});
    rows.push_back({"pulse-count record", true,
                    [](MxDeviceHandle h, int k) {
                        // The record is the count as a little-endian word followed by three zero
                        // bytes, five bytes in all. The count is 700, 701 or 702 by phase.
                        Bytes r = le16(uint16_t(700 + k));
                        r.insert(r.end(), {0, 0, 0});
                        return setProp(h, MxPropertyPrivatePulseCountConfig, r);
                    },
                    [](const vcam::CameraState& s, int k) {
                        // The count is decoded from the first two model bytes, low byte first.
                        return same("pulse", s.pulse[0] | s.pulse[1] << 8, 700 + k);
                    },
                    [](MxDeviceHandle h, int k) {
                        // The get is offered 20 bytes, but only the first two are checked.
                        const Got g = getProp(h, MxPropertyPrivatePulseCountConfig, Bytes(20));
                        return g.status != 0 ? ok(g.status)
                                             : same("pulse", g.bytes[0] | g.bytes[1] << 8, 700 + k);
                    }});
    // 640x480 (sent as 640x360) when echoed and without status; 1280x720 against the frozen echo.
    rows.push_back({"colour resolution", true,
                    [](MxDeviceHandle h, int k) {
                        // The frozen phase asks for 1280x720; the other phases ask for 640x480.
                        return Mx2_SetRGBResolution(h, 0, k == kFrozen ? MxRGB_1280_720 : MxRGB_640_480);
                    },
                    [](const vcam::CameraState& s, int k) {
                        // The third lens record holds the width at bytes 2-3 and the height at
                        // bytes 4-5, packed here as width*10000+height. 640x360 gives 6400360 and
                        // 1280x720 gives 12800720.
                        const auto& lens = s.lenses.at(2);
                        return same("lens", (lens[2] | lens[3] << 8) * 10000 + (lens[4] | lens[5] << 8),
                                    k == kFrozen ? 12800720 : 6400360);
                    },
                    [](MxDeviceHandle h, int) {
                        int16_t code = -1;
                        MxFrameMode mode{};
                        if (Mx2_GetFrameMode(h, 0, MxRGBFrame, &mode) != 0)
                            return AssertionFailure() << "frame mode";
                        // The frame mode must read 640x480. This check runs only in the echo and
                        // no-status phases, and both set 640x480, so it ignores the phase.
                        if (mode.resolutionWidth != 640 || mode.resolutionHeight != 480) {
                            return AssertionFailure()
                                   << "frame mode " << mode.resolutionWidth << "x" << mode.resolutionHeight;
                        }
                        const int rc = Mx2_GetRGBResolution(h, 0, &code);
                        return rc != 0 ? ok(rc) : same("code", code, MxRGB_640_480);
                    }});
    // Range 2 in the echo and no-status phases, 3 in the frozen phase; the getter must report the
    // same number the camera holds.
    rows.push_back(
        {"depth range", true,
         [](MxDeviceHandle h, int k) { return Mx2_SetDepthRange(h, 0, k == kFrozen ? 3 : 2); },
         [](const vcam::CameraState& s, int k) { return same("range", s.depthRange, k == kFrozen ? 3 : 2); },
         [](MxDeviceHandle h, int k) {
             int32_t v = -1;
             const int rc = Mx2_GetDepthRange(h, 0, &v);
             return rc != 0 ? ok(rc) : same("range", v, k == kFrozen ? 3 : 2);
         }});
    rows.push_back({"WDR output mode", true,
                    [](MxDeviceHandle h, int k) {
                        // A seven-byte output mode whose third value (1, 2 or 3 by phase) is the
                        // only one that changes; the model must hold all seven bytes in this
                        // order.
                        MxWDROutputMode m{3, 0, uint8_t(1 + k), 1, 1, 2, 1};
                        return Mx2_SetWDROutputMode(h, 0, &m);
                    },
                    [](const vcam::CameraState& s, int k) {
                        return sameBytes("wdr", bytesOf(s.wdr), {3, 0, uint8_t(1 + k), 1, 1, 2, 1});
                    },
                    [](MxDeviceHandle h, int k) {
                        MxWDROutputMode m{};
                        const int rc = Mx2_GetWDROutputMode(h, 0, &m);
                        // range1Count and totalRange are packed into one number, count*10+total.
                        // The echo phase gives 1 and 3, so 13; the no-status phase gives 3 and 3,
                        // so 33.
                        const int count = m.range1Count, total = m.totalRange;
                        return rc != 0 ? ok(rc) : same("range1Count", count * 10 + total, (1 + k) * 10 + 3);
                    }});
    // Writes 0 in every phase, so its frozen-phase value matches what the echo phase left; the
    // frozen phase skips this row by name.
    rows.push_back({"data mode", true, [](MxDeviceHandle h, int) { return Mx2_SetDataMode(h, 0, 0); },
                    [](const vcam::CameraState& s, int) { return same("mode", s.dataMode, 0); },
                    [](MxDeviceHandle h, int) {
                        // Starts at 9 so a getter that leaves the value untouched fails.
                        MxDataMode v = 9;
                        const int rc = Mx2_GetDataMode(h, 0, &v);
                        return rc != 0 ? ok(rc) : same("mode", v, 0);
                    }});

    // --- forwarded to the camera ---
    rows.push_back({"confidence bit", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetConfidenceBit(h, 0, 5); },
                    [](const vcam::CameraState& s, int) { return same("bit", s.confidenceBit, 5); },
                    [](MxDeviceHandle h, int) {
                        uint8_t v = 0;
                        const int rc = Mx2_GetConfidenceBit(h, 0, &v);
                        return rc != 0 ? ok(rc) : same("bit", v, 5);
                    }});
    rows.push_back({"confidence which", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetConfidenceWhich(h, 0, 9); },
                    [](const vcam::CameraState& s, int) { return same("which", s.confidenceWhich, 9); },
                    [](MxDeviceHandle h, int) {
                        uint8_t v = 0;
                        const int rc = Mx2_GetConfidenceWhich(h, 0, &v);
                        return rc != 0 ? ok(rc) : same("which", v, 9);
                    }});
    // Only the camera model is checked; there is no read-back through the API.
    rows.push_back({"anti-interference", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetAntiInterferenceEnabled(h, 0, true); },
                    [](const vcam::CameraState& s, int) { return same("anti", s.antiInterference, 1); },
                    nullptr});
    rows.push_back({"measuring status", false,
                    [](MxDeviceHandle h, int) {
                        // A two-byte record: flag index 3, value 1.
                        return setProp(h, MxPropertyPrivateMeasuringStatus, {3, 1});
                    },
                    [](const vcam::CameraState& s, int) { return same("flag 3", s.measuringFlags[3], 1); },
                    [](MxDeviceHandle h, int) {
                        // A ten-byte get returns the flag table, and byte 3 is the flag just
                        // written.
                        const Got g = getProp(h, MxPropertyPrivateMeasuringStatus, Bytes(10));
                        return g.status != 0 ? ok(g.status) : same("flag 3", g.bytes[3], 1);
                    }});
    rows.push_back(
        {"registers", false,
         [](MxDeviceHandle h, int) {
             // Writes two address/value pairs in one call.
             const uint16_t addresses[] = {0x10, 0x20}, values[] = {0x1234, 0x5678};
             return Mx2_SetRegVal(h, 0, addresses, values, 2);
         },
         [](const vcam::CameraState& s, int) { return same("reg 0x20", s.registers.at(0x20), 0x5678); },
         [](MxDeviceHandle h, int) {
             // The addresses are read back in reverse order, so values[0] must be 0x5678 and
             // values[1] must be 0x1234. Packed as 0x5678*0x10000+0x1234, that is 0x56781234. A
             // getter that ignored the requested order would give 0x12345678.
             const uint16_t addresses[] = {0x20, 0x10};
             uint16_t values[2] = {};
             const int rc = Mx2_GetRegVal(h, 0, addresses, values, 2);
             return rc != 0 ? ok(rc) : same("regs", values[0] * 0x10000LL + values[1], 0x56781234LL);
         }});
    // The 24-byte record pattern(24, 3) must come back byte for byte from both the model and the
    // getter.
    rows.push_back(
        {"GMM record", false,
         [](MxDeviceHandle h, int) { return setProp(h, MxPropertyPrivateGMM, pattern(24, 3)); },
         [](const vcam::CameraState& s, int) { return sameBytes("gmm", bytesOf(s.gmm), pattern(24, 3)); },
         [](MxDeviceHandle h, int) {
             const Got g = getProp(h, MxPropertyPrivateGMM, Bytes(24));
             return g.status != 0 ? ok(g.status) : sameBytes("gmm", g.bytes, pattern(24, 3));
         }});
    rows.push_back({"camera measuring range", false,
                    [](MxDeviceHandle h, int) {
                        // Index 1 followed by three triples of depth values; the raw struct bytes
                        // are sent as the property record.
                        MxMeasuringRange r{1, {6000, 7000, 9000}, {5000, 6000, 8000}, {100, 200, 300}};
                        Bytes b(sizeof r);
                        std::memcpy(b.data(), &r, sizeof r);
                        return setProp(h, MxPropertyPrivateMeasuringRange, b);
                    },
                    [](const vcam::CameraState& s, int) {
                        // Model record 1 must decode to 6000 at bytes 1-2, low byte first.
                        return same("max near", s.measuringRanges[1][1] | s.measuringRanges[1][2] << 8, 6000);
                    },
                    [](MxDeviceHandle h, int) {
                        // A 19-byte request with byte 0 set to 1 selects camera record 1; 19 bytes
                        // is one index byte plus nine two-byte values.
                        Bytes request(19, 0);
                        request[0] = 1;
                        const Got g = getProp(h, MxPropertyPrivateMeasuringRange, request);
                        if (g.status != 0 || g.bytes.size() != 19)
                            return ok(g.status) << " size " << g.bytes.size();
                        MxMeasuringRange session{};
                        // Separately reads the session's own table through Mx2_GetMeasuringRange
                        // with argument 4.
                        if (Mx2_GetMeasuringRange(h, 0, 4, &session) != 0)
                            return AssertionFailure() << "session table";
                        const int far = session.effectiveMinDepth[2];
                        // Bytes 3-4 of the camera record must decode to 7000. Only when they do is
                        // the session check (effectiveMinDepth[2] equal to 300) returned;
                        // otherwise the failure just says "camera".
                        return same("camera max mid", g.bytes[3] | g.bytes[4] << 8, 7000)
                                   ? same("session min far", far, 300)
                                   : AssertionFailure() << "camera";
                    }});
    // The count 1234 is written through the dedicated setter, and the model holds it in the same
    // two pulse bytes that the pulse-count record row checks.
    rows.push_back(
        {"pulse count", false, [](MxDeviceHandle h, int) { return Mx2_SetPulseCount(h, 0, 1234); },
         [](const vcam::CameraState& s, int) { return same("pulse", s.pulse[0] | s.pulse[1] << 8, 1234); },
         [](MxDeviceHandle h, int) {
             uint16_t v = 0;
             if (Mx2_GetPulseCount(h, 0, &v) != 0 || v != 1234) return AssertionFailure() << "pulse " << v;
             // The pulse time property is read as a four-byte float, which must equal the count
             // times 0.025344.
             const Got g = getProp(h, MxPropertyPrivatePulseTime, Bytes(4));
             float scaled = 0;
             std::memcpy(&scaled, g.bytes.data(), 4);
             // Both sides are scaled by 1000 and rounded, so float rounding below a thousandth
             // does not fail the comparison.
             return same("scaled x1000", std::lround(scaled * 1000), std::lround(1234 * 0.025344 * 1000));
         }});
    // Sends 0 as a two-byte word and expects the same two bytes back.
    rows.push_back({"LD enable", false,
                    [](MxDeviceHandle h, int) { return setProp(h, MxPropertyPrivateLDEnable, le16(0)); },
                    [](const vcam::CameraState& s, int) { return same("ld", s.ldEnable, 0); },
                    [](MxDeviceHandle h, int) {
                        const Got g = getProp(h, MxPropertyPrivateLDEnable, Bytes(2));
                        return g.status != 0 ? ok(g.status) : sameBytes("ld", g.bytes, le16(0));
                    }});
    // A one-byte record, unlike the two-byte LD and TAL enables.
    rows.push_back({"ISA enable", false,
                    [](MxDeviceHandle h, int) { return setProp(h, MxPropertyPrivateISAEnable, {1}); },
                    [](const vcam::CameraState& s, int) { return same("isa", s.isaEnable, 1); },
                    [](MxDeviceHandle h, int) {
                        const Got g = getProp(h, MxPropertyPrivateISAEnable, Bytes(1));
                        return g.status != 0 ? ok(g.status) : sameBytes("isa", g.bytes, {1});
                    }});
    rows.push_back({"TAL enable", false,
                    [](MxDeviceHandle h, int) { return setProp(h, MxPropertyPrivateTALEnable, le16(1)); },
                    [](const vcam::CameraState& s, int) { return same("tal", s.talEnable, 1); },
                    [](MxDeviceHandle h, int) {
                        const Got g = getProp(h, MxPropertyPrivateTALEnable, Bytes(2));
                        return g.status != 0 ? ok(g.status) : sameBytes("tal", g.bytes, le16(1));
                    }});
    // A 37-byte record whose byte 0 is its key, 3. The model keeps records by key, so count(3)
    // shows the record was stored.
    rows.push_back({"HTP record", false,
                    [](MxDeviceHandle h, int) {
                        Bytes r = pattern(37, 11);
                        r[0] = 3;
                        return setProp(h, MxPropertyPrivateHTP, r);
                    },
                    [](const vcam::CameraState& s, int) { return same("htp 3", s.htp.count(3), 1); },
                    [](MxDeviceHandle h, int) {
                        Bytes want = pattern(37, 11);
                        want[0] = 3;
                        // The read request carries the same key in byte 0; the rest is zero and
                        // must be replaced by the stored bytes.
                        Bytes request(37, 0);
                        request[0] = 3;
                        const Got g = getProp(h, MxPropertyPrivateHTP, request);
                        return g.status != 0 ? ok(g.status) : sameBytes("htp", g.bytes, want);
                    }});
    // A 100-byte record keyed by its first two bytes, (1, 2).
    rows.push_back({"offset record", false,
                    [](MxDeviceHandle h, int) {
                        Bytes r = pattern(100, 5);
                        r[0] = 1;
                        r[1] = 2;
                        return setProp(h, MxPropertyPrivateOffset, r);
                    },
                    [](const vcam::CameraState& s, int) {
                        return same("offset 1,2", s.offsets.count({1, 2}), 1);
                    },
                    [](MxDeviceHandle h, int) {
                        Bytes want = pattern(100, 5);
                        want[0] = 1;
                        want[1] = 2;
                        // Reads in place through Mx2_GetProperty rather than getProp. The reported
                        // size must stay exactly 100, and the key bytes the request carried must
                        // still be in bytes 0 and 1 of the answer.
                        Bytes buffer(100, 0);
                        buffer[0] = 1;
                        buffer[1] = 2;
                        int32_t size = 100;
                        const int rc = Mx2_GetProperty(h, 0, MxPropertyPrivateOffset, buffer.data(), &size);
                        if (rc != 0 || size != 100)
                            return AssertionFailure() << "status " << rc << " size " << size;
                        return sameBytes("offset", buffer, want);
                    }});
    // Has no api check and, not being confirmed, runs only in the echo phase.
    rows.push_back({"low power mode", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetLowPowerModeEnabled(h, 0, true); },
                    [](const vcam::CameraState& s, int) {
                        // Packs work mode bytes 0, 3 and 4 as b0*100+b3*10+b4. The expected
                        // 0x20*100 = 3200 means byte 0 is 0x20 and bytes 3 and 4 are 0, replacing
                        // the 0x21, 1 and 0 that the work mode row left.
                        return same("work mode", s.workMode[0] * 100 + s.workMode[3] * 10 + s.workMode[4],
                                    0x20 * 100);
                    },
                    nullptr});
    rows.push_back({"PCBA text", false,
                    [](MxDeviceHandle h, int) {
                        // Four text bytes with no terminator.
                        return setProp(h, MxPropertyPrivatePCBA, {'P', 'C', '-', '7'});
                    },
                    [](const vcam::CameraState& s, int) {
                        return s.pcba == "PC-7" ? AssertionSuccess() : AssertionFailure() << s.pcba;
                    },
                    [](MxDeviceHandle h, int) {
                        // An eight-byte read returns the text padded with zero bytes to the full
                        // length.
                        const Got g = getProp(h, MxPropertyPrivatePCBA, Bytes(8));
                        return g.status != 0 ? ok(g.status)
                                             : sameBytes("pcba", g.bytes, {'P', 'C', '-', '7', 0, 0, 0, 0});
                    }});
    rows.push_back({"serial number", false,
                    [](MxDeviceHandle h, int) {
                        // Three bytes; a four-byte read returns them followed by one zero byte.
                        return setProp(h, MxPropertySerialNumber, {'S', 'N', '9'});
                    },
                    [](const vcam::CameraState& s, int) {
                        return s.serial == "SN9" ? AssertionSuccess() : AssertionFailure() << s.serial;
                    },
                    [](MxDeviceHandle h, int) {
                        const Got g = getProp(h, MxPropertySerialNumber, Bytes(4));
                        return g.status != 0 ? ok(g.status) : sameBytes("sn", g.bytes, {'S', 'N', '9', 0});
                    }});
    // The set is a no-op that returns 0; the row only reads back fixed version and flash-type
    // strings.
    rows.push_back({"versions and flash type", false, [](MxDeviceHandle, int) { return 0; }, nullptr,
                    [](MxDeviceHandle h, int) {
                        const Got fw = getProp(h, MxPropertyFirmwareVersion, Bytes(20));
                        const Got hw = getProp(h, MxPropertyHardwareVersion, Bytes(8));
                        const Got flash = getProp(h, MxPropertyPrivateFlashType, Bytes(8));
                        // Each answer is read as a NUL-terminated string, and the three are joined
                        // with '|'.
                        const std::string text = std::string(reinterpret_cast<const char*>(fw.bytes.data())) +
                                                 "|" + reinterpret_cast<const char*>(hw.bytes.data()) + "|" +
                                                 reinterpret_cast<const char*>(flash.bytes.data());
                        if (fw.status != 0 || hw.status != 0 || flash.status != 0)
                            return AssertionFailure() << "status";
                        return text == "VX_20240315_31|HW_1.0|nor" ? AssertionSuccess()
                                                                   : AssertionFailure() << text;
                    }});
    // One IMU calibration property: its id, its record length, and the selector byte that the
    // 15-byte records carry.
    struct Imu {
        const char* name;
        int32_t id;
        std::size_t bytes;
        uint8_t selector;  // byte 1 of the record
    };
    // Six properties share one set-and-check pattern; only the two 15-byte offset records use a
    // selector.
    for (const Imu& imu : {Imu{"ACC sensitivity", MxPropertyPrivateACCSensitivity, 36, 0},
                           Imu{"gyro sensitivity", MxPropertyPrivateGyroSensitivity, 36, 0},
                           Imu{"ACC offset", MxPropertyPrivateACCOffset, 15, 4},
                           Imu{"gyro offset", MxPropertyPrivateGyroOffset, 15, 6},
                           Imu{"ACC offset temperatures", MxPropertyPrivateACCOffsetTemp, 11, 0},
                           Imu{"gyro offset temperatures", MxPropertyPrivateGyroOffsetTemp, 11, 0}}) {
        // Builds the record afresh for both the set and the check. It is a pattern seeded with the
        // low byte of the property id, with byte 1 replaced by the selector in 15-byte records.
        auto record = [imu] {
            Bytes r = pattern(imu.bytes, uint8_t(imu.id));
            if (imu.bytes == 15) r[1] = imu.selector;
            return r;
        };
        rows.push_back({imu.name, false,
                        [imu, record](MxDeviceHandle h, int) { return setProp(h, imu.id, record()); },
                        nullptr,
                        [imu, record](MxDeviceHandle h, int) {
                            // The request is zero except for the selector, so the get must return
                            // every byte of the stored record.
                            Bytes request(imu.bytes, 0);
                            if (imu.bytes == 15) request[1] = imu.selector;
                            const Got g = getProp(h, imu.id, request);
                            return g.status != 0 ? ok(g.status) : sameBytes(imu.name, g.bytes, record());
                        }});
    }
    rows.push_back({"IMU data mode", false,
                    [](MxDeviceHandle h, int) {
                        // Four bytes, with mode 2 in the first.
                        return setProp(h, MxPropertyPrivateImuDataMode, {2, 0, 0, 0});
                    },
                    [](const vcam::CameraState& s, int) { return same("imu mode", s.imuDataMode, 2); },
                    nullptr});
    rows.push_back({"plane correction", false,
                    [](MxDeviceHandle h, int) {
                        // Each word is i times a fixed constant, wrapping in 32 bits; the api
                        // check recomputes the same products.
                        std::vector<uint32_t> words(100);
                        for (uint32_t i = 0; i < 100; ++i)
                            words[i] = i * 2654435761u;
                        // Sends value 7 together with the 100 words.
                        return Mx2_SetPlaneCorrectionParam(h, 0, 7, words.data(), 100);
                    },
                    [](const vcam::CameraState& s, int) {
                        // Packs planeValue*100000+planeTotal, so 7 and 400 give 700400; 400 equals
                        // the 100 words times four bytes each.
                        return same("plane", s.planeValue * 100000LL + s.planeTotal, 700400);
                    },
                    [](MxDeviceHandle h, int) {
                        // Offers room for 128 words; the getter must report exactly 100 words and
                        // value 7.
                        std::vector<uint32_t> words(128, 0);
                        uint16_t value = 0;
                        int32_t count = 0;
                        const int rc = Mx2_GetPlaneCorrectionParam(h, 0, &value, words.data(), 128, &count);
                        if (rc != 0 || value != 7 || count != 100)
                            return AssertionFailure() << rc << " " << value << " " << count;
                        for (uint32_t i = 0; i < 100; ++i) {
                            if (words[i] != i * 2654435761u) return AssertionFailure() << "word " << i;
                        }
                        return AssertionSuccess();
                    }});
    rows.push_back(
        {"TAL delay", false,
         [](MxDeviceHandle h, int) {
             // An 11-byte record keyed by byte 0 = 2, sent to a property given by a raw id.
             Bytes r = pattern(11, 40);
             r[0] = 2;
             return setProp(h, 0x0E000004, r);
         },
         [](const vcam::CameraState& s, int) { return same("tal delay 2", s.talDelays.count(2), 1); },
         [](MxDeviceHandle h, int) {
             Bytes want = pattern(11, 40);
             want[0] = 2;
             Bytes request(11, 0);
             request[0] = 2;
             // As in the HTP row, the request carries only the key and must come back filled with
             // the stored record.
             const Got g = getProp(h, 0x0E000004, request);
             return g.status != 0 ? ok(g.status) : sameBytes("tal delay", g.bytes, want);
         }});
    // A six-byte record. Only byte 5 is checked on read-back, and the camera model is not
    // inspected.
    rows.push_back({"DSP status", false,
                    [](MxDeviceHandle h, int) {
                        return setProp(h, MxPropertyDSPStatus, {0, 0, 0, 0, 0, 1});
                    },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        const Got g = getProp(h, MxPropertyDSPStatus, Bytes(6));
                        return g.status != 0 ? ok(g.status) : same("enable", g.bytes[5], 1);
                    }});
    // Writes a five-byte list.
    rows.push_back({"data-mode list", false,
                    [](MxDeviceHandle h, int) {
                        return setProp(h, MxPropertyDataModeList, {1, 3, 0, 2, 7});
                    },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        // The read offers six bytes with the first set to 1 and expects the five
                        // written bytes followed by one zero.
                        const Got g = getProp(h, MxPropertyDataModeList, Bytes{1, 0, 0, 0, 0, 0});
                        return g.status != 0 ? ok(g.status) : sameBytes("list", g.bytes, {1, 3, 0, 2, 7, 0});
                    }});
    rows.push_back({"depth-range list", false,
                    [](MxDeviceHandle h, int) {
                        return setProp(h, MxPropertyDepthRangeList, {1, 2, 0, 4});
                    },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        // Offered four bytes starting with 1, the read must return exactly the
                        // four bytes written.
                        const Got g = getProp(h, MxPropertyDepthRangeList, Bytes{1, 0, 0, 0});
                        return g.status != 0 ? ok(g.status) : sameBytes("list", g.bytes, {1, 2, 0, 4});
                    }});

    // --- values the session keeps ---
    rows.push_back({"colour pixel format", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetColorPixelFormat(h, 0, MxPixelFormatRGB888); },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        // The format is read back from the colour frame mode. Afterwards the row
                        // sets the colour format to BGR888 whether or not the read succeeded.
                        MxFrameMode mode{};
                        const int rc = Mx2_GetFrameMode(h, 0, MxRGBFrame, &mode);
                        Mx2_SetColorPixelFormat(h, 0, MxPixelFormatBGR888);
                        return rc != 0 ? ok(rc) : same("format", mode.pixelFormat, MxPixelFormatRGB888);
                    }});
    rows.push_back({"IR pixel format", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetIRPixelFormat(h, 0, MxPixelFormatGray8); },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        MxFrame frame{};
                        // Keeps reading until an IR frame arrives in Gray8, skipping IR frames in
                        // any other format.
                        const bool got = readUntil(h, [&](uint32_t mask) {
                            return (mask & MX_FRAME_READY_IR) && Mx2_GetFrame(h, 0, MxIRFrame, &frame) == 0 &&
                                   frame.pixelFormat == MxPixelFormatGray8;
                        });
                        // Sets IR to Gray16 before judging, so later frame reads do not depend on
                        // whether this check passed.
                        Mx2_SetIRPixelFormat(h, 0, MxPixelFormatGray16);
                        const uint32_t bytes = frame.dataLen;
                        // An 8-bit frame carries one byte per pixel, so dataLen must equal
                        // width*height; a 640x480 frame must hold 307200 bytes.
                        return got ? same("8-bit IR bytes", bytes, uint32_t{frame.width} * frame.height)
                                   : AssertionFailure() << "no 8-bit IR frame";
                    }});
    rows.push_back({"colour frames off and on", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetRgbFrameEnabled(h, 0, false); }, nullptr,
                    [](MxDeviceHandle h, int) {
                        // Frames of buffers read before the switch may still come.
                        int quiet = 0;
                        // quiet counts consecutive reads without a colour frame. Any colour frame
                        // resets it to 0, and ten in a row end the wait. Failed reads use up tries
                        // but do not add to quiet.
                        readUntil(h, [&](uint32_t mask) {
                            return (mask & MX_FRAME_READY_RGB) ? (quiet = 0, false) : ++quiet >= 10;
                        });
                        // A count below ten means the 120 tries ran out while colour frames were
                        // still arriving.
                        if (quiet < 10) return AssertionFailure() << "colour frames keep coming";
                        // Re-enables colour and then expects at least one colour frame within the
                        // tries.
                        if (Mx2_SetRgbFrameEnabled(h, 0, true) != 0) return AssertionFailure() << "enable";
                        return readUntil(h, [](uint32_t mask) { return (mask & MX_FRAME_READY_RGB) != 0; })
                                   ? AssertionSuccess()
                                   : AssertionFailure() << "no colour frame after enabling";
                    }});
    rows.push_back({"depth and IR frames on", false,
                    [](MxDeviceHandle h, int) {
                        // Enables depth first and stops on its failure; otherwise it returns the
                        // IR setter's status.
                        const int rc = Mx2_SetDepthFrameEnabled(h, 0, true);
                        return rc != 0 ? rc : Mx2_SetIrFrameEnabled(h, 0, true);
                    },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        return readUntil(h, [](uint32_t mask) { return (mask & MX_FRAME_READY_DEPTH) != 0; })
                                   ? AssertionSuccess()
                                   : AssertionFailure() << "no depth frame";
                    }});
    rows.push_back({"image rotation", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetImageRotation(h, 0, 0); }, nullptr,
                    [](MxDeviceHandle h, int) {
                        // The first mode is read after the row's set to 0, the second after
                        // setting -255. The check passes when width and height are swapped between
                        // them, such as 640x480 against 480x640.
                        MxFrameMode turned{}, plain{};
                        Mx2_GetFrameMode(h, 0, MxDepthFrame, &turned);
                        Mx2_SetImageRotation(h, 0, -255);
                        Mx2_GetFrameMode(h, 0, MxDepthFrame, &plain);
                        return same("turned", turned.resolutionWidth * 10000 + turned.resolutionHeight,
                                    plain.resolutionHeight * 10000 + plain.resolutionWidth);
                    }});
    rows.push_back({"image mirror", false,
                    [](MxDeviceHandle h, int) {
                        // Sets 1 and then -255, stopping at the first failure; there is no
                        // read-back.
                        const int rc = Mx2_SetImageMirror(h, 0, 1);
                        return rc != 0 ? rc : Mx2_SetImageMirror(h, 0, -255);
                    },
                    nullptr, nullptr});
    // Only the status of disabling is checked.
    rows.push_back({"ToF auto exposure", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetTofAecEnabled(h, 0, false); }, nullptr,
                    nullptr});
    // A USB camera of this model has no colour exposure control.
    Row aec{"colour auto exposure", false,
            [](MxDeviceHandle h, int) { return Mx2_SetRgbAecEnabled(h, 0, false); }, nullptr, nullptr};
    // On this model the colour exposure setters must fail with MX_STATUS_INTERNAL_ERROR in the
    // echo phase.
    aec.expected = MX_STATUS_INTERNAL_ERROR;
    rows.push_back(aec);
    Row exposure{"colour exposure", false,
                 [](MxDeviceHandle h, int) {
                     float t = 0, g = 0;
                     const int get = Mx2_GetRgbExplosureTimeAndGain(h, 0, &t, &g);
                     // The getter and the setter must return the same status. A mismatch becomes
                     // -100; otherwise the shared status is compared with expected.
                     return get != Mx2_SetRgbExplosureTimeAndGain(h, 0, 1.0f, 2.0f) ? -100 : get;
                 },
                 nullptr, nullptr};
    exposure.expected = MX_STATUS_INTERNAL_ERROR;
    rows.push_back(exposure);
    Row style{"WDR style outside data mode 11", false,
              [](MxDeviceHandle h, int) { return Mx2_SetWDRStyle(h, 0, 0); }, nullptr, nullptr};
    // The style setter is expected to fail here, after the data mode row has set 0.
    style.expected = MX_STATUS_INTERNAL_ERROR;
    rows.push_back(style);
    rows.push_back(
        {"accepted without effect", false,
         [](MxDeviceHandle h, int) {
             // The statuses are ORed, so the result is 0 only when every call returns 0; null
             // buffers and zero lengths must be accepted as well.
             return Mx2_SetWDRFusionThreshold(h, 0, 1300, 3200) | Mx2_SetRangeValue(h, 0, 1, 2, 3) |
                    Mx2_SetSaveComputeDepthTab(h, 0, true) | Mx2_SetSaveRawBufferEnabled(h, 0, true) |
                    Mx2_GetDeviceSN(h, 0, nullptr, nullptr) | Mx2_SetDeviceSN(h, 0, nullptr, 0) |
                    Mx2_GetDeviceMACAddr(h, 0, nullptr, nullptr) | Mx2_SetDeviceMACAddr(h, 0, nullptr, 0) |
                    Mx2_GetDeviceSoftVer(h, 0, nullptr, nullptr) | Mx2_SetDeviceSoftVer(h, 0, nullptr, 0) |
                    Mx2_GetDeviceUpgradeFlag(h, 0, nullptr, nullptr) |
                    Mx2_SetDeviceUpgradeFlag(h, 0, nullptr, 0);
         },
         nullptr, nullptr});
    Row mapping{"mapping", false,
                [](MxDeviceHandle h, int) {
                    const int a = Mx2_SetMapping(h, 0, true), b = Mx2_MappingInitialize(nullptr, 0),
                              c = Mx2_MappingShutdown(h, 0);
                    // All three calls must agree. Their common status is returned and compared
                    // with MX_STATUS_NOT_SUPPORTED; any disagreement becomes -100.
                    return a == b && b == c ? a : -100;
                },
                nullptr, nullptr};
    mapping.expected = MX_STATUS_NOT_SUPPORTED;
    rows.push_back(mapping);
    rows.push_back({"library depth image", false, [](MxDeviceHandle, int) { return 0; }, nullptr,
                    [](MxDeviceHandle h, int) {
                        MxFrame frame{};
                        int32_t size = sizeof frame;
                        // Reads a whole MxFrame through a raw property id, offering
                        // sizeof(MxFrame) bytes.
                        const int rc = Mx2_GetProperty(h, 0, 0x0E000003, &frame, &size);
                        // Packs width*10000+height, so 640x480 gives 6400480.
                        return rc != 0 ? ok(rc)
                                       : same("library image", frame.width * 10000 + frame.height, 6400480);
                    }});
    // Each switch row turns its flag on, checks that it reads back true, and leaves it off.
    rows.push_back(switchRow("compute real depth", Mx2_SetComputeRealDepthCorrectionEnabled,
                             Mx2_GetComputeRealDepthCorrectionEnabled));
    rows.push_back(
        switchRow("smoothing filter", Mx2_SetSmoothingFilterEnabled, Mx2_GetSmoothingFilterEnabled));
    rows.push_back(switchRow("depth distortion", Mx2_SetDepthDistortionCorrectionEnabled,
                             Mx2_GetDepthDistortionCorrectionEnabled));
    rows.push_back(switchRow("IR distortion", Mx2_SetIrDistortionCorrectionEnabled,
                             Mx2_GetIrDistortionCorrectionEnabled));
    rows.push_back(switchRow("colour distortion", Mx2_SetRGBDistortionCorrectionEnabled,
                             Mx2_GetRGBDistortionCorrectionEnabled));
    rows.push_back(switchRow("colour correction", Mx2_SetRGBCorrectionEnabled, Mx2_GetRGBCorrectionEnabled));
    rows.push_back(
        switchRow("map depth to colour", Mx2_SetMapperEnabledDepthToRGB, Mx2_GetMapperEnabledDepthToRGB));
    rows.push_back(
        switchRow("map colour to depth", Mx2_SetMapperEnabledRGBToDepth, Mx2_GetMapperEnabledRGBToDepth));
    rows.push_back(switchRow("map colour to IR", Mx2_SetMapperEnabledRGBToIR, Mx2_GetMapperEnabledRGBToIR));
    rows.push_back(switchRow("time filter", Mx2_SetTimeFilterEnabled, Mx2_GetTimeFilterEnabled));
    rows.push_back(switchRow("spatial filter", Mx2_SetSpatialFilterEnabled, Mx2_GetSpatialFilterEnabled));
    rows.push_back(switchRow("synchronisation", Mx2_SetSynchronizeEnabled, Mx2_GetSynchronizeEnabled));
    // Sets the flag through one setter name and reads it through the compute-real-depth getter, so
    // both names must reach the same flag; the compute-real-depth switch row left it off earlier.
    rows.push_back({"real depth correction alias", false,
                    [](MxDeviceHandle h, int) { return Mx2_SetRealDepthCorrectionEnabled(h, 0, true); },
                    nullptr,
                    [](MxDeviceHandle h, int) {
                        bool on = false;
                        Mx2_GetComputeRealDepthCorrectionEnabled(h, 0, &on);
                        return same("on", on, true);
                    }});
    return rows;
}

}  // namespace

// Runs every row in three phases against the virtual camera, reopening the device before the last
// phase.
TEST_F(ApiTest, EverySettingRoundTripsInEachStatusBehaviour) {
    const std::vector<Row> rows = settingRows();
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(startAndSettle(handle));
    // Takes a fresh snapshot on each call, so a camera check sees the model as it stands after the
    // set returned.
    auto model = [this] { return camera_->camera.model.Snapshot(); };

    // The camera echoes every setting: each set returns once the echo shows it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ASSERT ends the test at the first unexpected status, because later rows depend on the
        // state that earlier rows leave.
        ASSERT_EQ(row.set(handle, kEcho), row.expected);
        if (row.camera) {
            EXPECT_TRUE(row.camera(model(), kEcho));
        }
        if (row.api) {
            EXPECT_TRUE(row.api(handle, kEcho));
        }
    }

    // The echo stays frozen: every confirmed setter gives up and fails; the camera did get the
    // value. The setters run side by side, each with its own polls.
    camera_->stream.set(Status::Frozen);
    // Waits until the frozen status is in effect before any setter runs. It then marks the log so
    // that logSince returns only lines written from here on.
    ASSERT_TRUE(eventually([this] { return camera_->stream.settled(); }));
    markLog();
    std::vector<const Row*> confirmed;
    for (const Row& row : rows) {
        // Data mode is left out by name because it writes 0 in every phase, which matches what the
        // frozen echo still shows.
        if (row.confirmed && std::string(row.name) != "data mode") confirmed.push_back(&row);
    }
    // One slot per thread; each slot is written only by its own thread and read only after all the
    // joins.
    std::vector<int> results(confirmed.size(), 0);
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < confirmed.size(); ++i) {
            // i is captured by value so each thread keeps its own index. Everything else is
            // captured by reference and outlives the threads because of the joins.
            threads.emplace_back([&, i] { results[i] = confirmed[i]->set(handle, kFrozen); });
        }
        for (auto& t : threads)
            t.join();
    }
    for (std::size_t i = 0; i < confirmed.size(); ++i) {
        SCOPED_TRACE(confirmed[i]->name);
        EXPECT_EQ(results[i], MX_STATUS_INTERNAL_ERROR);
        // Even though the setter failed, the camera model must hold the frozen-phase value, which
        // shows the value was sent.
        EXPECT_TRUE(confirmed[i]->camera(model(), kFrozen));
    }
    const std::string failures = logSince();
    // Each line pairs a frozen-phase value with the stale echo: threshold 31 against the echoed
    // 300, the echoed S2 of 0, gain 500, pulse 701, colour 640x360, and range 3 against 2. The
    // last three lines are failure messages for setters whose values are not logged.
    for (const char* line :
         {"set Threshold 31   receive Threshold 300 ", "receive m_IRS2Enable 0", "receive m_GmmGain 500",
          "set PulseCount 701   receive PulseCount ", "receive m_WidthRGB 640  m_HeightRGB  360",
          "set range 3   receive depthrange 2 ", "BaseSession::SetSlaveModeEnabled]:is failed.",
          "BaseSession::SetWorkMode]:is failed.", "BaseSession::SetWDRMode]:is failed."}) {
        EXPECT_NE(failures.find(line), std::string::npos) << line;
    }
    MxFrameMode colour{};
    ASSERT_EQ(Mx2_GetFrameMode(handle, 0, MxRGBFrame, &colour), 0);
    EXPECT_EQ(colour.resolutionHeight, 480);  // the unconfirmed 1280x720 was not taken

    // No status block at all: a successful send stands, and the session takes the value.
    ASSERT_EQ(Mx2_CloseDevice(handle), 0);
    // Closing and reopening under Status::None makes the new session start without ever seeing a
    // status block.
    camera_->stream.set(Status::None);
    handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(startAndSettle(handle));
    for (const Row& row : rows) {
        // Only confirmed rows run, since the other rows do not wait for the status block.
        if (!row.confirmed) continue;
        SCOPED_TRACE(row.name);
        // With no status block, a confirmed setter must return MX_STATUS_OK once the send
        // succeeds. The getter must then report the phase-2 value, such as a threshold of 320.
        ASSERT_EQ(row.set(handle, kNone), MX_STATUS_OK);
        EXPECT_TRUE(row.camera(model(), kNone));
        if (row.api) {
            EXPECT_TRUE(row.api(handle, kNone));
        }
    }
}
