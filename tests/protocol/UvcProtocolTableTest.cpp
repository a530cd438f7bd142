// Every operation of the UVC protocol against the virtual camera: the blocks on the wire are the
// ones the command table gives, and what is set reads back.
#include <functional>
#include <string>

#include "UvcCamera.h"

namespace {

// One extension-unit transfer as the camera saw it: a write with its block (zeros after the
// bytes given), or a read of a group.
struct Wire {
    // True for a write carrying a block, false for a read, whose bytes are not compared.
    bool write;
    // The extension-unit group the transfer addressed.
    uint32_t group;
    // The leading bytes of a written block; ExpectWire pads them with zeros to 64.
    std::vector<uint8_t> bytes;
};

// A write to a group, given only its leading bytes.
Wire W(uint32_t group, std::vector<uint8_t> bytes) {
    return {true, group, std::move(bytes)};
}
// A read of a group.
Wire R(uint32_t group) {
    return {false, group, {}};
}

// One operation of the table: its set and get, each with the exact transfer sequence it must
// cause.
struct OpCase {
    std::string name;
    std::function<int(UvcProtocol&)> set;  // null: the operation has no set
    // The transfers the set must cause, in order.
    std::vector<Wire> setWire;
    std::function<int(UvcProtocol&)> get;  // runs the get and checks what it read back
    // The transfers the get must cause, in order. Gets of many groups first write a selector to
    // group 3, then read.
    std::vector<Wire> getWire;
};

class UvcProtocolTableTest : public UvcCameraTest {
protected:
    // Drains the camera's log and compares it with the expected list transfer by transfer: kind
    // and group always, and the full 64-byte block for writes.
    void ExpectWire(const std::vector<Wire>& expected, const char* what) {
        const auto seen = camera_.model.TakeTransfers();
        ASSERT_EQ(seen.size(), expected.size()) << what;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(std::string(what) + " transfer " + std::to_string(i));
            EXPECT_EQ(seen[i].write, expected[i].write);
            EXPECT_EQ(seen[i].group, expected[i].group);
            if (!expected[i].write) continue;
            std::vector<uint8_t> block = expected[i].bytes;
            // An expected block over 64 bytes could never match, so it stops the case instead of
            // failing silently.
            ASSERT_LE(block.size(), 64u);
            block.resize(64, 0);
            EXPECT_EQ(std::vector<uint8_t>(seen[i].block.begin(), seen[i].block.end()), block);
        }
    }

    // For each case the set runs and is checked, then the get. Each check drains the log, so the
    // get's transfers never include the set's, and the get reads back what the set stored.
    void Run(const std::vector<OpCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.set) {
                EXPECT_EQ(c.set(*protocol_), 0);
                ExpectWire(c.setWire, "set");
            }
            if (c.get) {
                EXPECT_EQ(c.get(*protocol_), 0);
                ExpectWire(c.getWire, "get");
            }
        }
    }
};

}  // namespace

// Group 2 settings: sets write group 2 with a subcommand byte, and gets name that subcommand to
// group 3 before reading group 2.
TEST_F(UvcProtocolTableTest, SettingsOfGroupTwo) {
    Run({
        {"Threshold",
         [](UvcProtocol& p) { return p.SetThreshold(25); },
         {W(2, {1, 250, 0})},
         [](UvcProtocol& p) {
             uint16_t v = 0;
             const int rc = p.GetThreshold(&v);
             EXPECT_EQ(v, 250);  // read as the camera holds it, not divided by 10
             return rc;
         },
         {W(3, {0, 1, 0}), R(2)}},
        {"ConfidenceBit",
         [](UvcProtocol& p) { return p.SetConfidenceBit(5); },
         {W(2, {3, 5})},
         [](UvcProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetConfidenceBit(&v);
             EXPECT_EQ(v, 5);
             return rc;
         },
         {W(3, {0, 3, 0}), R(2)}},
        {"ConfidenceWhich",
         [](UvcProtocol& p) { return p.SetConfidenceWhich(2); },
         {W(2, {4, 2})},
         [](UvcProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetConfidenceWhich(&v);
             EXPECT_EQ(v, 2);
             return rc;
         },
         {W(3, {0, 4, 0}), R(2)}},
        {"SlaveMode",
         [](UvcProtocol& p) { return p.SetSlaveModeEnabled(true); },
         {W(2, {8, 1})},
         nullptr,
         {}},
        {"AntiInterference",
         [](UvcProtocol& p) { return p.SetAntiInterferenceEnabled(true); },
         {W(2, {9, 1})},
         nullptr,
         {}},
        {"WDRMode",
         [](UvcProtocol& p) {
             // The signed range3 of -1 goes on the wire as the byte 0xFF.
             MxWDROutputMode m{3, 0, 2, 4, 1, -1, 1};
             return p.SetWDRMode(&m);
         },
         {W(2, {10, 3, 0, 2, 4, 1, 0xFF, 1})},
         [](UvcProtocol& p) {
             MxWDROutputMode m{};
             const int rc = p.GetWDRMode(&m);
             EXPECT_EQ(int{m.totalRange}, 3);
             EXPECT_EQ(int{m.range1}, 0);
             EXPECT_EQ(int{m.range1Count}, 2);
             EXPECT_EQ(int{m.range2}, 4);
             EXPECT_EQ(int{m.range2Count}, 1);
             EXPECT_EQ(int{m.range3}, -1);  // sign-extended from its byte
             EXPECT_EQ(int{m.range3Count}, 1);
             return rc;
         },
         {W(3, {0, 10, 0}), R(2)}},
        {"MeasuringStatus",
         [](UvcProtocol& p) {
             // Flag 3 is set to 1; the get reads ten flags, and only index 3 may be 1.
             return p.SetMeasuringStatus({3, 1});
         },
         {W(2, {15, 3, 1})},
         [](UvcProtocol& p) {
             MeasuringStatusAnswer a{};
             const int rc = p.GetMeasuringStatus(&a);
             for (int i = 0; i < 10; ++i)
                 EXPECT_EQ(int{a.flags[i]}, i == 3 ? 1 : 0) << i;
             return rc;
         },
         {W(3, {0, 15, 0}), R(2)}},
    });
    // Slave mode and anti-interference have no get here, so their effect is checked in the
    // camera's state.
    const auto state = camera_.model.Snapshot();
    EXPECT_EQ(state.slaveMode, 1);
    EXPECT_EQ(state.antiInterference, 1);
}

TEST_F(UvcProtocolTableTest, RegistersAndGmm) {
    Run({
        {"RegVal",
         [](UvcProtocol& p) {
             // Each pair goes out as a little-endian address then value after the leading 1 and
             // the count: 0x1234 is 0x34, 0x12.
             const uint16_t a[] = {0x10, 0x20};
             const uint16_t v[] = {0x1234, 0xBEEF};
             return p.SetRegVal(a, v, 2);
         },
         {W(4, {1, 2, 0x10, 0, 0x34, 0x12, 0x20, 0, 0xEF, 0xBE})},
         [](UvcProtocol& p) {
             // The addresses are asked in the opposite order, and the values come back in the
             // order asked.
             const uint16_t a[] = {0x20, 0x10};
             uint16_t v[2] = {};
             const int rc = p.GetRegVal(a, v, 2);
             EXPECT_EQ(v[0], 0xBEEF);
             EXPECT_EQ(v[1], 0x1234);
             return rc;
         },
         {W(4, {0, 2, 0x20, 0, 0x10, 0}), R(4)}},
        {"IRS2Enable",
         [](UvcProtocol& p) {
             // The fields 1, 1 go on the wire as 16, 1. The IRS2Selector0 case below shows 0, 0
             // going out as 0, 0.
             return p.SetIRS2Enable({1, 1, {}});
         },
         {W(5, {16, 1})},
         nullptr,
         {}},
        {"GMMGain",
         [](UvcProtocol& p) {
             // 300 = 0x012C goes out as 0x2C, 0x01 after a leading 17. With option 0 the leading
             // byte is 1, as in GMMGainOption0.
             return p.SetGMMGain({300, 1});
         },
         {W(5, {17, 0x2C, 0x01})},
         nullptr,
         {}},
        {"GMM",
         [](UvcProtocol& p) {
             GmmRecord r;
             for (int i = 0; i < 24; ++i)
                 r.data[i] = uint8_t(i + 1);
             // The 24 data bytes follow a leading 2.
             return p.SetGMM(r);
         },
         {W(5, cat({2}, sequence(1, 24)))},
         [](UvcProtocol& p) {
             // The GMM get reads all of group 5 at once without a selector write. The reply holds
             // the enable, the gain, the 24 bytes and the selector left by the cases before it.
             GmmReply r{};
             const int rc = p.GetGMM(&r);
             EXPECT_EQ(r.data[0], 1);                     // IR S2 enable
             EXPECT_EQ(r.data[1] | r.data[2] << 8, 300);  // gain
             for (int i = 0; i < 24; ++i)
                 EXPECT_EQ(r.data[3 + i], i + 1);
             EXPECT_EQ(r.data[27], 1);  // IR S2 selector
             return rc;
         },
         {R(5)}},
        {"IRS2Selector0",
         [](UvcProtocol& p) {
             return p.SetIRS2Enable({0, 0, {}});
         },
         {W(5, {0, 0})},
         nullptr,
         {}},
        {"GMMGainOption0",
         [](UvcProtocol& p) {
             return p.SetGMMGain({0x0102, 0});
         },
         {W(5, {1, 2, 1})},
         nullptr,
         {}},
    });
    // After the option-0 cases the camera holds the last values set.
    const auto state = camera_.model.Snapshot();
    EXPECT_EQ(state.irS2Enable, 0);
    EXPECT_EQ(state.irS2Selector, 0);
    EXPECT_EQ(state.gmmGain, 0x0102);
}

TEST_F(UvcProtocolTableTest, RangesModesAndSingleValues) {
    // The depth mode has no set, so the camera's state is given the value the get must read.
    camera_.model.Update([](vcam::CameraState& s) { s.depthMode = 3; });
    // The expected block: group 1, then nine 16-bit values in record order (maxima, effective
    // maxima, effective minima).
    std::vector<uint8_t> range = {1};
    for (int v : {6000, 7000, 9000, 5000, 6000, 8000, 10, 20, 30})
        appendValue(range, uint16_t(v));
    Run({
        {"MeasuringRange",
         [](UvcProtocol& p) {
             const MxMeasuringRange r{1, {6000, 7000, 9000}, {5000, 6000, 8000}, {10, 20, 30}};
             return p.SetMeasuringRange(&r);
         },
         {W(6, range)},
         [](UvcProtocol& p) {
             MxMeasuringRange r{};
             // The get needs the group in the record; it becomes the first byte of the group-3
             // selector write.
             r.rangeGroup = 1;
             const int rc = p.GetMeasuringRange(&r);
             EXPECT_EQ(int{r.maxDepth[2]}, 9000);
             EXPECT_EQ(int{r.effectiveMaxDepth[1]}, 6000);
             EXPECT_EQ(int{r.effectiveMinDepth[0]}, 10);
             return rc;
         },
         {W(3, {1, 0, 0}), R(6)}},
        {"DataMode",
         [](UvcProtocol& p) { return p.SetDataMode(11); },
         {W(7, {11})},
         [](UvcProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetDataMode(&v);
             EXPECT_EQ(v, 11);
             return rc;
         },
         {R(7)}},
        {"DepthMode",
         nullptr,
         {},
         [](UvcProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetDepthMode(&v);
             EXPECT_EQ(v, 3);
             return rc;
         },
         {R(8)}},
        {"DepthRange",
         [](UvcProtocol& p) { return p.SetDepthRange(5); },
         {W(9, {5})},
         [](UvcProtocol& p) {
             int32_t v = 0;
             const int rc = p.GetDepthRange(&v);
             EXPECT_EQ(v, 5);
             return rc;
         },
         {R(9)}},
        {"PulseCount",
         [](UvcProtocol& p) {
             // 1000 = 0x03E8 goes out low byte first, followed by the three bytes as given.
             return p.SetPulseCount({1000, {7, 8, 9}});
         },
         {W(10, {0xE8, 0x03, 7, 8, 9})},
         [](UvcProtocol& p) {
             PulseCountReply r{};
             const int rc = p.GetPulseCount(&r);
             EXPECT_EQ(r.data[0] | r.data[1] << 8, 1000);
             EXPECT_EQ(r.data[4], 9);
             return rc;
         },
         {R(10)}},
        {"LDEnable",
         [](UvcProtocol& p) { return p.SetLDEnable(0x0102); },
         {W(11, {2, 1})},
         [](UvcProtocol& p) {
             uint16_t v = 0;
             const int rc = p.GetLDEnable(&v);
             EXPECT_EQ(v, 0x0102);
             return rc;
         },
         {R(11)}},
        {"ISAEnable",
         [](UvcProtocol& p) { return p.SetISAEnable(1); },
         {W(12, {1})},
         [](UvcProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetISAEnable(&v);
             EXPECT_EQ(v, 1);
             return rc;
         },
         {R(12)}},
        {"TALEnable",
         [](UvcProtocol& p) { return p.SetTALEnable(0x0304); },
         {W(13, {4, 3})},
         [](UvcProtocol& p) {
             uint16_t v = 0;
             const int rc = p.GetTALEnable(&v);
             EXPECT_EQ(v, 0x0304);
             return rc;
         },
         {R(13)}},
        {"ImuDataMode", [](UvcProtocol& p) { return p.SetImuDataMode(2); }, {W(20, {0x41, 2})}, nullptr, {}},
        {"Reserved77", [](UvcProtocol& p) { return p.Reserved77(9); }, {}, nullptr, {}},
    });
    EXPECT_EQ(camera_.model.Snapshot().imuDataMode, 2);
}

TEST_F(UvcProtocolTableTest, HtpAndOffsets) {
    Run({
        {"HTP",
         [](UvcProtocol& p) {
             // The selector is followed by 36 data bytes; the get names the selector in group 3 as
             // {2, 0, 0}.
             HtpRecord r{2, {}};
             for (int i = 0; i < 36; ++i)
                 r.data[i] = uint8_t(i + 1);
             return p.SetHTP(&r);
         },
         {W(14, cat({2}, sequence(1, 36)))},
         [](UvcProtocol& p) {
             HtpRecord r{};
             r.selector = 2;
             const int rc = p.GetHTP(&r);
             EXPECT_EQ(r.selector, 2);
             EXPECT_EQ(r.data[35], 36);
             return rc;
         },
         {W(3, {2, 0, 0}), R(14)}},
        {"OffSet",
         [](UvcProtocol& p) {
             OffsetRecord r{};
             r.selector0 = 1;
             r.selector1 = 2;
             for (int i = 0; i < 96; ++i)
                 r.data[i] = uint8_t(i);
             r.finalValue = 0xABCD;
             return p.SetOffSet(&r);
         },
         {W(15, cat(cat({1, 2, 0, 0}, sequence(0, 48)), {0, 0})),
          W(15, cat(cat({1, 2, 1, 0}, sequence(48, 48)), {0xCD, 0xAB}))},
         [](UvcProtocol& p) {
             OffsetRecord r{};
             r.selector0 = 1;
             r.selector1 = 2;
             // The get reads each half after its own group-3 selector. There the part index comes
             // second: {1, 0, 2} then {1, 1, 2}.
             const int rc = p.GetOffSet(&r);
             for (int i = 0; i < 96; ++i)
                 EXPECT_EQ(r.data[i], i);
             EXPECT_EQ(int{r.finalValue}, 0xABCD);
             return rc;
         },
         {W(3, {1, 0, 2}), R(15), W(3, {1, 1, 2}), R(15)}},
        {"RangeOffset",
         [](UvcProtocol& p) {
             // The nine values follow a 4-byte head as little-endian 16-bit words, 22 bytes in
             // all.
             RangeOffsetRecord r{1, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
             return p.SetProperty(kPropRangeOffset, &r, 0);
         },
         {W(15, {1, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0})},
         [](UvcProtocol& p) {
             RangeOffsetRecord r{};
             r.group = 1;
             int32_t size = 0;
             const int rc = p.GetProperty(kPropRangeOffset, &r, &size);
             // The reported size is 1 group byte plus 9×2 value bytes, 19.
             EXPECT_EQ(size, 19);
             EXPECT_EQ(r.group, 1);
             EXPECT_EQ(int{r.values[0]}, 1);
             EXPECT_EQ(int{r.values[8]}, 9);
             return rc;
         },
         {W(3, {1, 2, 0}), R(15)}},
    });
}

TEST_F(UvcProtocolTableTest, Calibration) {
    const double m[9] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5};
    const double c[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    const double t[3] = {-10.25, 0.5, 33.0};
    // A matrix's first block is the selector, the first 4 doubles (32 bytes) and 8 zero bytes. Its
    // second block is selector + 1 and the remaining 5 doubles (40 bytes), 41 bytes each.
    auto firstPart = [&](int s) { return cat(cat(bytesOf({s}), doubles(m, 4)), zeros(8)); };
    auto secondPart = [&](int s) { return cat(bytesOf({s + 1}), doubles(m + 4, 5)); };
    // Each matrix uses two consecutive selectors: 0 and 1 for the depth intrinsic, 4 and 5 for
    // colour, 8 and 9 for rotation, 11 and 12 for E, 13 and 14 for F.
    auto matrixCase = [&](const char* name, int s, std::function<int(UvcProtocol&, const Matrix3x3*)> set,
                          std::function<int(UvcProtocol&, Matrix3x3*)> get) {
        return OpCase{name,
                      [=](UvcProtocol& p) {
                          Matrix3x3 x;
                          std::copy(m, m + 9, x.m);
                          return set(p, &x);
                      },
                      {W(16, firstPart(s)), W(16, secondPart(s))},
                      [=](UvcProtocol& p) {
                          Matrix3x3 x{};
                          const int rc = get(p, &x);
                          for (int i = 0; i < 9; ++i)
                              EXPECT_EQ(x.m[i], m[i]) << i;
                          return rc;
                      },
                      {W(3, bytesOf({0, s, 0})), R(16), W(3, bytesOf({0, s + 1, 0})), R(16)}};
    };
    // The 8 distortion coefficients go 4 per block, under selectors 2 and 3 for lens 1 and 6 and 7
    // for lens 2.
    auto distortionCase = [&](const char* name, int lens, int s) {
        return OpCase{
            name,
            [=](UvcProtocol& p) {
                DistortionCoefficients x;
                std::copy(c, c + 8, x.c);
                return p.SetCameraDistortion(lens, &x);
            },
            {W(16, cat(bytesOf({s}), doubles(c, 4))), W(16, cat(bytesOf({s + 1}), doubles(c + 4, 4)))},
            [=](UvcProtocol& p) {
                DistortionCoefficients x{};
                const int rc = p.GetCameraDistortion(lens, &x);
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(x.c[i], c[i]) << i;
                return rc;
            },
            {W(3, bytesOf({0, s, 0})), R(16), W(3, bytesOf({0, s + 1, 0})), R(16)}};
    };
    Run({
        matrixCase(
            "IntrinsicDepth", 0,
            [](UvcProtocol& p, const Matrix3x3* x) { return p.SetCameraIntrinsic(1, x); },
            [](UvcProtocol& p, Matrix3x3* x) { return p.GetCameraIntrinsic(1, x); }),
        matrixCase(
            "IntrinsicColour", 4,
            [](UvcProtocol& p, const Matrix3x3* x) { return p.SetCameraIntrinsic(2, x); },
            [](UvcProtocol& p, Matrix3x3* x) { return p.GetCameraIntrinsic(2, x); }),
        distortionCase("DistortionDepth", 1, 2),
        distortionCase("DistortionColour", 2, 6),
        matrixCase(
            "Rotation", 8, [](UvcProtocol& p, const Matrix3x3* x) { return p.SetCameraRotation(x); },
            [](UvcProtocol& p, Matrix3x3* x) { return p.GetCameraRotation(x); }),
        {"Transfer",
         [&](UvcProtocol& p) {
             // The three doubles fit one block after selector 10, 25 bytes.
             TransferVector v;
             std::copy(t, t + 3, v.t);
             return p.SetCameraTransfer(&v);
         },
         {W(16, cat({10}, doubles(t, 3)))},
         [&](UvcProtocol& p) {
             TransferVector v{};
             const int rc = p.GetCameraTransfer(&v);
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(v.t[i], t[i]);
             return rc;
         },
         {W(3, {0, 10, 0}), R(16)}},
        matrixCase(
            "E", 11, [](UvcProtocol& p, const Matrix3x3* x) { return p.SetCameraE(x); },
            [](UvcProtocol& p, Matrix3x3* x) { return p.GetCameraE(x); }),
        matrixCase(
            "F", 13, [](UvcProtocol& p, const Matrix3x3* x) { return p.SetCameraF(x); },
            [](UvcProtocol& p, Matrix3x3* x) { return p.GetCameraF(x); }),
    });
}

TEST_F(UvcProtocolTableTest, WorkModeAndIdentity) {
    camera_.model.Update([](vcam::CameraState& s) {
        s.firmwareVersion = "VX_20240315_31";
        s.hardwareVersion = "HW-2";
    });
    // Builds the text bytes without a terminating zero; ExpectWire's zero padding supplies what
    // follows.
    auto text = [](const char* s) {
        std::vector<uint8_t> out(s, s + std::strlen(s));
        return out;
    };
    // The buffer starts as 0xCC, so the string comparison passes only if the get wrote the text
    // and a terminating zero within size.
    auto getText = [](std::function<int(UvcProtocol&, uint8_t*, int32_t)> get, std::string expected,
                      int size) {
        return [=](UvcProtocol& p) {
            std::vector<uint8_t> buffer(std::size_t(size), 0xCC);
            const int rc = get(p, buffer.data(), size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), expected);
            return rc;
        };
    };
    Run({
        {"WorkMode",
         [](UvcProtocol& p) {
             // The third switch is given 5 but goes out as 1, and the block carries one byte
             // beyond the four switches.
             return p.SetWorkMode({0x11, {1, 0, 5, 0}});
         },
         {W(18, {0x11, 1, 0, 1, 0, 0})},
         [](UvcProtocol& p) {
             WorkModeRecord r{};
             const int rc = p.GetWorkMode(&r);
             EXPECT_EQ(r.workMode, 0x11);
             EXPECT_EQ(r.switches[2], 1);
             return rc;
         },
         {R(18)}},
        {"LowPowerMode",
         [](UvcProtocol& p) { return p.SetLowPowerModeEnabled(true); },
         {R(18), W(18, {0x20, 1, 0, 0, 0, 0})},
         [](UvcProtocol& p) {
             WorkModeRecord r{};
             const int rc = p.GetWorkMode(&r);
             EXPECT_EQ(r.workMode, 0x20);
             EXPECT_EQ(r.switches[0], 1);
             EXPECT_EQ(r.switches[3], 0);
             return rc;
         },
         {R(18)}},
        {"PCBA",
         [](UvcProtocol& p) { return p.SetPCBA(reinterpret_cast<const uint8_t*>("PCBA-77\0\0\0"), 10); },
         {W(19, cat({1}, text("PCBA-77")))},
         getText([](UvcProtocol& p, uint8_t* b, int32_t n) { return p.GetPCBA(b, n); }, "PCBA-77", 16),
         {W(19, {17}), R(19)}},
        {"SN",
         [](UvcProtocol& p) { return p.SetSN(reinterpret_cast<const uint8_t*>("SN-XYZ"), 6); },
         {W(19, cat({2}, text("SN-XYZ")))},
         getText([](UvcProtocol& p, uint8_t* b, int32_t n) { return p.GetSN(b, n); }, "SN-XYZ", 64),
         {W(19, {18}), R(19)}},
        {"FWVer",
         nullptr,
         {},
         getText([](UvcProtocol& p, uint8_t* b, int32_t n) { return p.GetFWVer(b, n); }, "VX_20240315_31",
                 128),
         {W(19, {19}), R(19)}},
        {"HWVer",
         nullptr,
         {},
         getText([](UvcProtocol& p, uint8_t* b, int32_t n) { return p.GetHWVer(b, n); }, "HW-2", 16),
         {W(19, {20}), R(19)}},
        {"FlashType",
         nullptr,
         {},
         getText([](UvcProtocol& p, uint8_t* b, int32_t n) { return p.GetFlashType(b, n); }, "nor", 16),
         {W(19, {21}), R(19)}},
    });
    // Without this update the camera answers the flash type "nor", as the table case above
    // expects.
    camera_.model.Update([](vcam::CameraState& s) { s.flashType = "spi"; });
    char flash[8] = {};
    EXPECT_EQ(protocol_->GetFlashType(reinterpret_cast<uint8_t*>(flash), sizeof flash), 0);
    EXPECT_STREQ(flash, "spi");
}

TEST_F(UvcProtocolTableTest, InertialUnit) {
    float sens[9];
    for (int i = 0; i < 9; ++i)
        sens[i] = 0.5f * float(i + 1);
    const float offs[3] = {1.25f, -2.5f, 3.75f};
    // Sensitivity blocks are the sub byte and 9 floats. The sub bytes are 1, 2, 3 for the
    // accelerometer and 17, 18, 19 for the gyro; gets write 0x21 and the sub byte, then read.
    auto sensitivityCase = [&](const char* name, int sub, bool gyro) {
        return OpCase{name,
                      [=](UvcProtocol& p) {
                          ImuSensitivity s;
                          std::memcpy(&s, sens, sizeof s);
                          return gyro ? p.SetGyroSensitivity(&s) : p.SetACCSensitivity(&s);
                      },
                      {W(20, cat(bytesOf({sub}), floats(sens, 9)))},
                      [=](UvcProtocol& p) {
                          ImuSensitivity s{};
                          const int rc = gyro ? p.GetGyroSensitivity(&s) : p.GetACCSensitivity(&s);
                          EXPECT_EQ(0, std::memcmp(&s, sens, sizeof s));
                          return rc;
                      },
                      {W(20, bytesOf({0x21, sub})), R(20)}};
    };
    auto offsetCase = [&](const char* name, int sub, bool gyro) {
        return OpCase{name,
                      [=](UvcProtocol& p) {
                          ImuOffset o;
                          o.head[0] = 1;
                          o.head[1] = 7;
                          o.head[2] = 3;
                          // The three floats are placed right after the three head bytes, the same
                          // order the expected block {sub, 1, 7, 3, floats} shows.
                          std::memcpy(reinterpret_cast<uint8_t*>(&o) + 3, offs, sizeof offs);
                          return gyro ? p.SetGyroOffset(&o) : p.SetACCOffset(&o);
                      },
                      {W(20, cat(bytesOf({sub, 1, 7, 3}), floats(offs, 3)))},
                      [=](UvcProtocol& p) {
                          ImuOffset o{};
                          // Only head[1] is passed in; the get sends it as a third byte after 0x21
                          // and the sub byte.
                          o.head[1] = 7;
                          const int rc = gyro ? p.GetGyroOffset(&o) : p.GetACCOffset(&o);
                          EXPECT_EQ(o.head[0], 1);
                          EXPECT_EQ(o.head[2], 3);
                          EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&o) + 3, offs, sizeof offs));
                          return rc;
                      },
                      {W(20, bytesOf({0x21, sub, 7})), R(20)}};
    };
    auto tempCase = [&](const char* name, int sub, bool gyro) {
        return OpCase{name,
                      [=](UvcProtocol& p) {
                          ImuOffsetTemp t;
                          for (int i = 0; i < 11; ++i)
                              t.values[i] = uint8_t(20 + i);
                          return gyro ? p.SetGyroOffsetTemp(&t) : p.SetACCOffsetTemp(&t);
                      },
                      {W(20, cat(bytesOf({sub}), sequence(20, 11)))},
                      [=](UvcProtocol& p) {
                          ImuOffsetTemp t{};
                          const int rc = gyro ? p.GetGyroOffsetTemp(&t) : p.GetACCOffsetTemp(&t);
                          for (int i = 0; i < 11; ++i)
                              EXPECT_EQ(t.values[i], 20 + i);
                          return rc;
                      },
                      {W(20, bytesOf({0x21, sub})), R(20)}};
    };
    Run({
        sensitivityCase("ACCSensitivity", 1, false),
        offsetCase("ACCOffset", 2, false),
        tempCase("ACCOffsetTemp", 3, false),
        sensitivityCase("GyroSensitivity", 17, true),
        offsetCase("GyroOffset", 18, true),
        tempCase("GyroOffsetTemp", 19, true),
    });
}

TEST_F(UvcProtocolTableTest, LensListsTalDelayAndDsp) {
    Run({
        {"Lens",
         [](UvcProtocol& p) {
             // The wire shows width 640 (0x80, 0x02) and height 360 (0x68, 0x01), not the 480
             // given, and the record is updated to 360.
             LensRecord r{2, 1, 640, 480, 30, 1};
             const int rc = p.SetLens(&r);
             EXPECT_EQ(int{r.height}, 360);  // the caller's record carries what was sent
             return rc;
         },
         {W(21, {2, 1, 0x80, 0x02, 0x68, 0x01, 30, 1})},
         [](UvcProtocol& p) {
             LensRecord r{};
             // Type 2 is named in the get's select write as 0x12.
             r.type = 2;
             const int rc = p.GetLens(&r);
             EXPECT_EQ(int{r.width}, 640);
             EXPECT_EQ(int{r.height}, 360);
             EXPECT_EQ(r.fps, 30);
             return rc;
         },
         {W(21, {0x12}), R(21)}},
        {"OutModeList",
         [](UvcProtocol& p) {
             // Set blocks are 4, then the list as given: group 1, out-mode kind 0, count 3,
             // entries 0, 2, 11.
             const uint8_t list[] = {1, 3, 0, 2, 11};
             return p.SetProperty(kPropOutModeList, list, 0);
         },
         {W(21, {4, 1, 0, 3, 0, 2, 11})},
         [](UvcProtocol& p) {
             // The get names group and kind as {20, 1, 0} and returns the count in byte 1 and the
             // entries after it.
             uint8_t list[34] = {1};
             const int rc = p.GetProperty(kPropOutModeList, list, nullptr);
             EXPECT_EQ(list[1], 3);
             EXPECT_EQ(list[4], 11);
             return rc;
         },
         {W(21, {20, 1, 0}), R(21)}},
        {"DepthRangeList",
         [](UvcProtocol& p) {
             const uint8_t list[] = {1, 2, 3, 4};
             return p.SetProperty(kPropDepthRangeList, list, 0);
         },
         {W(21, {4, 1, 1, 2, 3, 4})},
         [](UvcProtocol& p) {
             // The DepthRangeList case differs from OutModeList only in kind 1, in the set block
             // and in the get's select write.
             uint8_t list[11] = {1};
             const int rc = p.GetProperty(kPropDepthRangeList, list, nullptr);
             EXPECT_EQ(list[1], 2);
             EXPECT_EQ(list[2], 3);
             EXPECT_EQ(list[3], 4);
             return rc;
         },
         {W(21, {20, 1, 1}), R(21)}},
        {"TalDelay",
         [](UvcProtocol& p) {
             // The selector leads the ten values; the get names it as 18, selector plus 16.
             TalDelayRecord r{2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
             return p.SetProperty(kPropTalDelay, &r, 0);
         },
         {W(26, {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
         [](UvcProtocol& p) {
             TalDelayRecord r{};
             r.selector = 2;
             const int rc = p.GetProperty(kPropTalDelay, &r, nullptr);
             EXPECT_EQ(r.selector, 2);
             EXPECT_EQ(r.values[9], 10);
             return rc;
         },
         {W(26, {18}), R(26)}},
        {"DspStatusConfig4",
         [](UvcProtocol& p) {
             // The get's select write carries the set's second byte with 0x80 added: 2 becomes
             // 0x82 here, and 1 becomes 0x81 in the next case.
             DspStatusRecord r{1, 4, 1};
             return p.SetProperty(kPropDspStatus, &r, 0);
         },
         {W(25, {1, 2, 1, 3, 1})},
         [](UvcProtocol& p) {
             DspStatusRecord r{1, 4, 0};
             const int rc = p.GetProperty(kPropDspStatus, &r, nullptr);
             EXPECT_EQ(r.enable, 1);
             return rc;
         },
         {W(25, {1, 0x82, 1, 3}), R(25)}},
        {"DspStatusConfig1",
         [](UvcProtocol& p) {
             DspStatusRecord r{1, 1, 1};
             return p.SetProperty(kPropDspStatus, &r, 0);
         },
         {W(25, {1, 1, 2, 1, 0})},
         [](UvcProtocol& p) {
             DspStatusRecord r{1, 1, 0};
             const int rc = p.GetProperty(kPropDspStatus, &r, nullptr);
             EXPECT_EQ(r.enable, 1);
             return rc;
         },
         {W(25, {1, 0x81, 2, 0}), R(25)}},
    });
}

TEST_F(UvcProtocolTableTest, PlaneCorrectionBlockTransfer) {
    uint32_t words[15];
    for (uint32_t i = 0; i < 15; ++i)
        words[i] = 0x01010101u * (i + 1);
    // The expected bytes are the words in host memory order.
    std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(words),
                              reinterpret_cast<uint8_t*>(words) + sizeof words);
    // 15 words are 60 bytes. A data block holds a 4-byte index and up to 56 bytes, so the first
    // takes 56 and the second the last 4.
    const std::vector<uint8_t> first(data.begin(), data.begin() + 56);
    const std::vector<uint8_t> rest(data.begin() + 56, data.end());
    Run({
        {"PlaneCorrection15Words",
         [&](UvcProtocol& p) { return p.SetPlaneCorrectionParam(0x55, words, 15); },
         {W(22, {0, 0, 0, 0, 1, 0, 0, 0, 0, 60, 0, 0, 0, 0x55, 0}), W(22, cat({1, 0, 0, 0}, first)),
          W(22, cat({2, 0, 0, 0}, rest))},
         [&](UvcProtocol& p) {
             uint32_t out[15] = {};
             uint16_t value = 0;
             int32_t count = 0;
             const int rc = p.GetPlaneCorrectionParam(&value, out, 15, &count);
             EXPECT_EQ(value, 0x55);
             EXPECT_EQ(count, 15);
             EXPECT_EQ(0, std::memcmp(out, words, sizeof words));
             return rc;
         },
         {W(22, {}), R(22), W(22, {0, 0, 0, 0, 0, 1, 0, 0, 0}), R(22), W(22, {0, 0, 0, 0, 0, 2, 0, 0, 0}),
          R(22)}},
        {"PlaneCorrection14Words",
         [&](UvcProtocol& p) { return p.SetPlaneCorrectionParam(7, words, 14); },
         {W(22, {0, 0, 0, 0, 1, 0, 0, 0, 0, 56, 0, 0, 0, 7, 0}), W(22, cat({1, 0, 0, 0}, first))},
         [&](UvcProtocol& p) {
             uint32_t out[2] = {};
             uint16_t value = 0;
             int32_t count = 0;
             // Too little room: the count comes back and nothing else.
             const int rc = p.GetPlaneCorrectionParam(&value, out, 2, &count);
             EXPECT_EQ(count, 14);
             EXPECT_EQ(value, 0);
             EXPECT_EQ(out[0], 0u);
             return rc;
         },
         {W(22, {}), R(22)}},
    });
}

TEST_F(UvcProtocolTableTest, StreamOperationsReachTheCamera) {
    ASSERT_EQ(protocol_->StartStream(), 0);
    std::vector<uint8_t> buffer(8696254);
    uint32_t size = 0;
    int rc = -1;
    // Up to 30 reads are allowed, since a frame may not be ready at the first read after starting.
    for (int i = 0; i < 30 && rc != 0; ++i)
        rc = protocol_->ReadData(buffer.data(), uint32_t(buffer.size()), &size);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(buffer[0], 0x21);
    EXPECT_EQ(protocol_->StopStream(), 0);
    EXPECT_EQ(protocol_->SetConnectStatus(1), 0);
    EXPECT_EQ(protocol_->CloseDevice(), 0);
    // Once closed, starting and stopping the stream fail with -1.
    EXPECT_EQ(protocol_->StartStream(), -1);
    EXPECT_EQ(protocol_->StopStream(), -1);
}
