// Every operation of the HID protocol against the virtual camera's HID interface: the reports on
// the wire are the ones the command tables give (marker, command id with the read bit for gets,
// count, the selectors inline), and what is set reads back.
#include <functional>
#include <string>

#include "HidCamera.h"

namespace {

// One operation's test case: an optional set and an optional get, each with the reports it must
// put on the wire. A case with a null set (or get) has its wire list ignored, because Run only
// checks the list after running the call.
struct HidCase {
    std::string name;
    std::function<int(HidProtocol&)> set;  // null: no set
    std::vector<HidWire> setWire;
    // Returns the protocol's status code so Run can expect 0; the value checks happen inside the
    // lambda with EXPECTs.
    std::function<int(HidProtocol&)> get;  // runs the get and checks what it read back
    std::vector<HidWire> getWire;
};

// Runs tables of HidCase against the one virtual camera the base fixture opens. The cases share
// that camera, so a later case can read state left by an earlier one.
class HidProtocolTableTest : public HidCameraTest {
protected:
    // For each case: set, check the set's reports, then get, check the get's reports.
    // ExpectReports takes every transfer since its last call, so checking between the two keeps
    // the set's reports from being counted as the get's.
    void Run(const std::vector<HidCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.set) {
                // EXPECT rather than ASSERT: a set that returns non-zero still has its reports
                // checked and its get run.
                EXPECT_EQ(c.set(*protocol_), 0);
                ExpectReports(c.setWire, c.name + " set");
            }
            if (c.get) {
                EXPECT_EQ(c.get(*protocol_), 0);
                ExpectReports(c.getWire, c.name + " get");
            }
        }
    }
};

}  // namespace

// Groups 2, 4 and 5: single settings, registers and the GMM record.
TEST_F(HidProtocolTableTest, SettingsRegistersAndGmm) {
    Run({
        {"Threshold",
         [](HidProtocol& p) { return p.SetThreshold(25); },
         {HS(2, 3, {1, 250, 0})},
         [](HidProtocol& p) {
             // Starts at 0 so a get that writes nothing fails the check instead of passing on a
             // leftover value.
             uint16_t v = 0;
             const int rc = p.GetThreshold(&v);
             EXPECT_EQ(v, 250);
             return rc;
         },
         {HG(2, 3, {1, 0, 0})}},
        {"ConfidenceBit",
         [](HidProtocol& p) { return p.SetConfidenceBit(5); },
         {HS(2, 2, {3, 5})},
         [](HidProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetConfidenceBit(&v);
             EXPECT_EQ(v, 5);
             return rc;
         },
         {HG(2, 2, {3, 0})}},
        {"ConfidenceWhich",
         [](HidProtocol& p) { return p.SetConfidenceWhich(2); },
         {HS(2, 2, {4, 2})},
         [](HidProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetConfidenceWhich(&v);
             EXPECT_EQ(v, 2);
             return rc;
         },
         {HG(2, 2, {4, 0})}},
        {"SlaveMode",
         [](HidProtocol& p) { return p.SetSlaveModeEnabled(true); },
         {HS(2, 2, {8, 1})},
         nullptr,
         {}},
        {"AntiInterference",
         [](HidProtocol& p) { return p.SetAntiInterferenceEnabled(true); },
         {HS(2, 2, {9, 1})},
         nullptr,
         {}},
        {"WDRMode",
         [](HidProtocol& p) {
             // Each field goes out as one byte after selector 10, in field order. The -1 travels
             // as its two's-complement byte 0xFF and reads back as -1. The get request carries
             // only the selector, with the same count 8.
             MxWDROutputMode m{3, 0, 2, 4, 1, -1, 1};
             return p.SetWDRMode(&m);
         },
         {HS(2, 8, {10, 3, 0, 2, 4, 1, 0xFF, 1})},
         [](HidProtocol& p) {
             MxWDROutputMode m{};
             const int rc = p.GetWDRMode(&m);
             EXPECT_EQ(int{m.totalRange}, 3);
             EXPECT_EQ(int{m.range2}, 4);
             EXPECT_EQ(int{m.range3}, -1);
             EXPECT_EQ(int{m.range3Count}, 1);
             return rc;
         },
         {HG(2, 8, {10})}},
        {"MeasuringStatus",
         [](HidProtocol& p) {
             // Index 3 with flag 1 goes out as {15, 3, 1}. The answer has ten flags, and only
             // flags[3] is 1.
             return p.SetMeasuringStatus({3, 1});
         },
         {HS(2, 3, {15, 3, 1})},
         [](HidProtocol& p) {
             MeasuringStatusAnswer a{};
             const int rc = p.GetMeasuringStatus(&a);
             for (int i = 0; i < 10; ++i)
                 EXPECT_EQ(int{a.flags[i]}, i == 3 ? 1 : 0) << i;
             return rc;
         },
         {HG(2, 4, {15, 0, 0, 0})}},
        {"RegVal",
         [](HidProtocol& p) {
             // Selector 1, pair count 2, then each address and value as little-endian 16-bit
             // words. For example, 0x1234 becomes 0x34, 0x12, and the count is 2 + 2 pairs × 4
             // bytes = 10.
             const uint16_t a[] = {0x10, 0x20};
             const uint16_t v[] = {0x1234, 0xBEEF};
             return p.SetRegVal(a, v, 2);
         },
         {HS(4, 10, {1, 2, 0x10, 0, 0x34, 0x12, 0x20, 0, 0xEF, 0xBE})},
         [](HidProtocol& p) {
             // The addresses are asked in reverse order, so each value must come back by its
             // address and not by position: v[0] is the value of 0x20.
             const uint16_t a[] = {0x20, 0x10};
             uint16_t v[2] = {};
             const int rc = p.GetRegVal(a, v, 2);
             EXPECT_EQ(v[0], 0xBEEF);
             EXPECT_EQ(v[1], 0x1234);
             return rc;
         },
         // The selecting write, then a read that carries the same bytes.
         {HS(4, 6, {0, 2, 0x20, 0, 0x10, 0}), HG(4, 6, {0, 2, 0x20, 0, 0x10, 0})}},
        {"IRS2Enable",
         [](HidProtocol& p) {
             // Only selector 16 and one byte go out (count 2).
             return p.SetIRS2Enable({1, 1, {}});
         },
         {HS(5, 2, {16, 1})},
         nullptr,
         {}},
        {"GMMGain",
         [](HidProtocol& p) {
             // Gain 300 = 0x012C goes out as 0x2C, 0x01. With count 3, the report holds just the
             // selector and the 16-bit gain.
             return p.SetGMMGain({300, 1});
         },
         {HS(5, 3, {17, 0x2C, 0x01})},
         nullptr,
         {}},
        {"GMM",
         [](HidProtocol& p) {
             // Selector 2 followed by the 24 record bytes, 1 through 24, which is why the count is
             // 25.
             GmmRecord r;
             for (int i = 0; i < 24; ++i)
                 r.data[i] = uint8_t(i + 1);
             return p.SetGMM(r);
         },
         {HS(5, 25, cat({2}, sequence(1, 24)))},
         [](HidProtocol& p) {
             // The reply holds the gain at data[1..2] as little-endian 16 bits (300, from the
             // GMMGain case before) and the 24 record bytes from data[3]. This relies on the case
             // order.
             GmmReply r{};
             const int rc = p.GetGMM(&r);
             EXPECT_EQ(+r.data[1] | r.data[2] << 8, 300);
             for (int i = 0; i < 24; ++i)
                 EXPECT_EQ(+r.data[3 + i], i + 1);
             return rc;
         },
         {HG(5, 28, {})}},
    });
}

// Groups 6 to 13: the measuring range, data and depth modes, and single-value commands.
TEST_F(HidProtocolTableTest, RangesModesAndSingleValues) {
    Run({
        {"MeasuringRange",
         [](HidProtocol& p) {
             // Group 1, then three max depths, three min depths and three effective minimums, each
             // little-endian 16-bit. For example, 5000 = 0x1388 becomes 0x88, 0x13, and the count
             // is 1 + 9 × 2 = 19.
             const MxMeasuringRange r{1, {5000, 6000, 7000}, {4000, 5000, 6500}, {10, 20, 30}};
             return p.SetMeasuringRange(&r);
         },
         {HS(6, 19,
             {1, 0x88, 0x13, 0x70, 0x17, 0x58, 0x1B, 0xA0, 0x0F, 0x88, 0x13, 0x64, 0x19, 10, 0, 20, 0, 30,
              0})},
         [](HidProtocol& p) {
             MxMeasuringRange r{};
             // The range group is the selector the get sends, so it must be set before the call.
             r.rangeGroup = 1;
             const int rc = p.GetMeasuringRange(&r);
             EXPECT_EQ(+r.maxDepth[2], 7000);
             EXPECT_EQ(+r.effectiveMinDepth[1], 20);
             return rc;
         },
         {HG(6, 19, {1})}},
        {"DataMode",
         [](HidProtocol& p) { return p.SetDataMode(10); },
         // 64-byte record; the report carries its first 61 bytes.
         {HS(7, 64, {0x03, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F})},
         [](HidProtocol& p) {
             // The camera answers one byte (count 1), and the get returns mode 10 as it was set,
             // not the record's bytes.
             uint8_t m = 0;
             const int rc = p.GetDataMode(&m);
             EXPECT_EQ(m, 10);
             return rc;
         },
         {HG(7, 1, {})}},
        {"DataModeZero",
         [](HidProtocol& p) { return p.SetDataMode(0); },
         {HS(7, 64, {0x00, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F})},
         nullptr,
         {}},
        {"DepthMode",
         nullptr,
         {},
         [](HidProtocol& p) {
             // 0xFF would survive a get that writes nothing. No set came before, so the camera's
             // starting value 0 is expected.
             uint8_t m = 0xFF;
             const int rc = p.GetDepthMode(&m);
             EXPECT_EQ(m, 0);
             return rc;
         },
         {HG(8, 1, {})}},
        {"DepthRange",
         [](HidProtocol& p) { return p.SetDepthRange(4); },
         {HS(9, 1, {4})},
         [](HidProtocol& p) {
             int32_t r = 0;
             const int rc = p.GetDepthRange(&r);
             EXPECT_EQ(r, 4);
             return rc;
         },
         {HG(9, 1, {})}},
        {"PulseCount",
         [](HidProtocol& p) {
             // The 16-bit pulse count 0x0456 goes out as 0x56, 0x04, followed by the three extra
             // bytes (count 5).
             PulseCountRecord r{};
             r.pulseCount = 0x0456;
             r.extra[0] = 7;
             return p.SetPulseCount(r);
         },
         {HS(10, 5, {0x56, 0x04, 7, 0, 0})},
         [](HidProtocol& p) {
             // The reply is 20 bytes, and its first two hold the pulse count, little-endian.
             PulseCountReply r{};
             const int rc = p.GetPulseCount(&r);
             EXPECT_EQ(+r.data[0] | r.data[1] << 8, 0x0456);
             return rc;
         },
         {HG(10, 20, {})}},
        {"LDEnable",
         [](HidProtocol& p) { return p.SetLDEnable(0x0102); },
         {HS(11, 2, {2, 1})},
         [](HidProtocol& p) {
             // The set sent 0x0102 as {2, 1}, low byte first, so reading back 0x0102 checks both
             // bytes.
             uint16_t v = 0;
             const int rc = p.GetLDEnable(&v);
             EXPECT_EQ(v, 0x0102);
             return rc;
         },
         {HG(11, 2, {})}},
        {"ISAEnable",
         [](HidProtocol& p) { return p.SetISAEnable(1); },
         {HS(12, 1, {1})},
         [](HidProtocol& p) {
             uint8_t v = 0;
             const int rc = p.GetISAEnable(&v);
             EXPECT_EQ(v, 1);
             return rc;
         },
         {HG(12, 1, {})}},
        {"TALEnable",
         [](HidProtocol& p) { return p.SetTALEnable(3); },
         {HS(13, 2, {3, 0})},
         [](HidProtocol& p) {
             // The 16-bit value 3 went out as {3, 0}.
             uint16_t v = 0;
             const int rc = p.GetTALEnable(&v);
             EXPECT_EQ(v, 3);
             return rc;
         },
         {HG(13, 2, {})}},
    });
}

// Group 14 (HTP), group 15 (offsets) and group 16 (calibration matrices, sent as doubles). The
// lambdas capture m, d and t by reference.
TEST_F(HidProtocolTableTest, HtpOffsetsAndCalibration) {
    const double m[9] = {1.5, -2, 3.25, 4, 5, 6, 7, 8, 9.5};
    const double d[8] = {0.1, 0.2, 0.3, 0.4, -0.5, 0.6, 0.7, 0.8};
    const double t[3] = {10, -20, 30};
    Run({
        {"HTP",
         [](HidProtocol& p) {
             // Selector 2 plus 36 data bytes gives count 37 in one report.
             HtpRecord r{};
             r.selector = 2;
             for (int i = 0; i < 36; ++i)
                 r.data[i] = uint8_t(i + 1);
             return p.SetHTP(&r);
         },
         {HS(14, 37, cat({2}, sequence(1, 36)))},
         [](HidProtocol& p) {
             HtpRecord r{};
             r.selector = 2;
             // The get request carries the selector and data[0] as they lie in the record, so it
             // goes out as {2, 0x77}.
             r.data[0] = 0x77;  // travels as the caller left it
             const int rc = p.GetHTP(&r);
             EXPECT_EQ(+r.data[35], 36);
             return rc;
         },
         {HG(14, 37, {2, 0x77})}},
        {"OffSet",
         [](HidProtocol& p) {
             // The 96 bytes go out in two reports of 48, each headed {selector0, selector1, part,
             // 0}. The second report also carries finalValue 0xABCD as 0xCD, 0xAB. The count is 4
             // + 48 + 2 = 54.
             OffsetRecord r{};
             r.selector0 = 1;
             r.selector1 = 2;
             for (int i = 0; i < 96; ++i)
                 r.data[i] = uint8_t(i);
             r.finalValue = 0xABCD;
             return p.SetOffSet(&r);
         },
         {HS(15, 54, cat({1, 2, 0, 0}, sequence(0, 48))),
          HS(15, 54, cat(cat({1, 2, 1, 0}, sequence(48, 48)), {0xCD, 0xAB}))},
         [](HidProtocol& p) {
             // The get reads the two parts with requests {selector0, part, selector1}, a different
             // byte order from the set's header.
             OffsetRecord r{};
             r.selector0 = 1;
             r.selector1 = 2;
             const int rc = p.GetOffSet(&r);
             EXPECT_EQ(+r.data[95], 95);
             EXPECT_EQ(+r.finalValue, 0xABCD);
             return rc;
         },
         {HG(15, 54, {1, 0, 2}), HG(15, 54, {1, 1, 2})}},
        {"IntrinsicColour",
         [&](HidProtocol& p) {
             // The nine doubles of lens 2 are split over selectors 4 and 5. The first report
             // carries four doubles and 8 zero bytes, so both reports have count 1 + 5 × 8 = 41.
             Matrix3x3 x;
             std::copy(m, m + 9, x.m);
             return p.SetCameraIntrinsic(2, &x);
         },
         {HS(16, 41, cat(cat({4}, doubles(m, 4)), zeros(8))), HS(16, 41, cat({5}, doubles(m + 4, 5)))},
         [&](HidProtocol& p) {
             Matrix3x3 x{};
             const int rc = p.GetCameraIntrinsic(2, &x);
             // The get is compared byte for byte, so every double must make the round trip
             // exactly.
             EXPECT_EQ(0, std::memcmp(x.m, m, sizeof m));
             return rc;
         },
         {HG(16, 41, {4}), HG(16, 41, {5})}},
        {"DistortionDepth",
         [&](HidProtocol& p) {
             // Lens 1's eight coefficients go out as four doubles under selector 2 and four under
             // selector 3, with count 1 + 4 × 8 = 33.
             DistortionCoefficients x;
             std::copy(d, d + 8, x.c);
             return p.SetCameraDistortion(1, &x);
         },
         {HS(16, 33, cat({2}, doubles(d, 4))), HS(16, 33, cat({3}, doubles(d + 4, 4)))},
         [&](HidProtocol& p) {
             DistortionCoefficients x{};
             const int rc = p.GetCameraDistortion(1, &x);
             EXPECT_EQ(0, std::memcmp(x.c, d, sizeof d));
             return rc;
         },
         {HG(16, 33, {2}), HG(16, 33, {3})}},
        {"Rotation",
         [&](HidProtocol& p) {
             // The same split as the intrinsic matrix, under selectors 8 and 9.
             Matrix3x3 x;
             std::copy(m, m + 9, x.m);
             return p.SetCameraRotation(&x);
         },
         {HS(16, 41, cat(cat({8}, doubles(m, 4)), zeros(8))), HS(16, 41, cat({9}, doubles(m + 4, 5)))},
         [&](HidProtocol& p) {
             Matrix3x3 x{};
             const int rc = p.GetCameraRotation(&x);
             EXPECT_EQ(x.m[8], 9.5);
             return rc;
         },
         {HG(16, 41, {8}), HG(16, 41, {9})}},
        {"Transfer",
         [&](HidProtocol& p) {
             // Three doubles fit one report: selector 10 plus 24 bytes gives count 25.
             TransferVector x;
             std::copy(t, t + 3, x.t);
             return p.SetCameraTransfer(&x);
         },
         {HS(16, 25, cat({10}, doubles(t, 3)))},
         [&](HidProtocol& p) {
             TransferVector x{};
             const int rc = p.GetCameraTransfer(&x);
             EXPECT_EQ(x.t[1], -20);
             return rc;
         },
         {HG(16, 25, {10})}},
        {"CameraE",
         [&](HidProtocol& p) {
             // The E matrix uses selectors 11 and 12, and the F matrix below uses 13 and 14.
             Matrix3x3 x;
             std::copy(m, m + 9, x.m);
             return p.SetCameraE(&x);
         },
         {HS(16, 41, cat(cat({11}, doubles(m, 4)), zeros(8))), HS(16, 41, cat({12}, doubles(m + 4, 5)))},
         [&](HidProtocol& p) {
             Matrix3x3 x{};
             const int rc = p.GetCameraE(&x);
             EXPECT_EQ(x.m[0], 1.5);
             return rc;
         },
         {HG(16, 41, {11}), HG(16, 41, {12})}},
        {"CameraF",
         [&](HidProtocol& p) {
             Matrix3x3 x;
             std::copy(m, m + 9, x.m);
             return p.SetCameraF(&x);
         },
         {HS(16, 41, cat(cat({13}, doubles(m, 4)), zeros(8))), HS(16, 41, cat({14}, doubles(m + 4, 5)))},
         [&](HidProtocol& p) {
             Matrix3x3 x{};
             const int rc = p.GetCameraF(&x);
             EXPECT_EQ(x.m[2], 3.25);
             return rc;
         },
         {HG(16, 41, {13}), HG(16, 41, {14})}},
    });
}

// Groups 18 to 22: work mode, identity strings, IMU, lens and plane correction.
TEST_F(HidProtocolTableTest, WorkModeIdentityImuLensAndPlane) {
    // Word i is 0x01010101 × (i + 1), so all four of its bytes equal i + 1 and the byte view is
    // the same in either byte order.
    uint32_t words[15];
    for (uint32_t i = 0; i < 15; ++i)
        words[i] = 0x01010101u * (i + 1);
    const std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(words),
                                    reinterpret_cast<uint8_t*>(words) + sizeof words);
    // The 60 bytes of the 15 words are split as 56 for the first data report and 4 for the second.
    const std::vector<uint8_t> first(data.begin(), data.begin() + 56);
    const std::vector<uint8_t> rest(data.begin() + 56, data.end());
    const float sens[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5f};
    std::vector<uint8_t> sensBytes;
    // The nine sensitivities as their float bytes, 36 in all, for the expected set report.
    for (float f : sens)
        appendValue(sensBytes, f);
    Run({
        {"WorkMode",
         [](HidProtocol& p) {
             // The work mode and the four switches go out with count 6. Switch value 2 goes on the
             // wire as 1 and reads back as 1.
             return p.SetWorkMode({0x20, {1, 0, 2, 0}});
         },
         {HS(18, 6, {0x20, 1, 0, 1, 0, 0})},
         [](HidProtocol& p) {
             WorkModeRecord r{};
             const int rc = p.GetWorkMode(&r);
             EXPECT_EQ(+r.workMode, 0x20);
             EXPECT_EQ(+r.switches[2], 1);
             return rc;
         },
         {HG(18, 5, {})}},
        {"PCBA",
         [](HidProtocol& p) {
             // Four characters and the terminator, 5 bytes, under selector 1 (count 6).
             const uint8_t text[] = "PB-7";
             return p.SetPCBA(text, 5);
         },
         {HS(19, 6, {1, 'P', 'B', '-', '7', 0})},
         [](HidProtocol& p) {
             // The buffer is zeroed and the fifth byte read is the terminator, so STREQ stays
             // inside the array. The read is a selecting set with selector 17, then a get carrying
             // the same byte.
             uint8_t text[5] = {};
             const int rc = p.GetPCBA(text, 5);
             EXPECT_STREQ(reinterpret_cast<char*>(text), "PB-7");
             return rc;
         },
         {HS(19, 6, {17}), HG(19, 6, {17})}},
        {"SN",
         [](HidProtocol& p) {
             const uint8_t text[] = "HID2";
             return p.SetSN(text, 5);
         },
         {HS(19, 6, {2, 'H', 'I', 'D', '2', 0})},
         [](HidProtocol& p) {
             uint8_t text[5] = {};
             const int rc = p.GetSN(text, 5);
             EXPECT_STREQ(reinterpret_cast<char*>(text), "HID2");
             return rc;
         },
         {HS(19, 6, {18}), HG(19, 6, {18})}},
        {"FWVer",
         nullptr,
         {},
         [](HidProtocol& p) {
             // Asking for 19 bytes into a 20-byte zeroed buffer leaves the last byte as
             // terminator. The count is 1 + 19 = 20.
             uint8_t text[20] = {};
             const int rc = p.GetFWVer(text, 19);
             EXPECT_STREQ(reinterpret_cast<char*>(text), "VX_20240315_31");
             return rc;
         },
         {HS(19, 20, {19}), HG(19, 20, {19})}},
        {"FlashType",
         nullptr,
         {},
         [](HidProtocol& p) {
             // Eight bytes are asked for, giving count 9, with selector 21 for both the select and
             // the read.
             uint8_t text[8] = {};
             const int rc = p.GetFlashType(text, 8);
             EXPECT_STREQ(reinterpret_cast<char*>(text), "nor");
             return rc;
         },
         {HS(19, 9, {21}), HG(19, 9, {21})}},
        {"ACCSensitivity",
         [&](HidProtocol& p) {
             // Copies the nine floats straight into the record, and the get compares the same
             // bytes back.
             ImuSensitivity s;
             std::memcpy(&s, sens, sizeof sens);
             return p.SetACCSensitivity(&s);
         },
         {HS(20, 37, cat({1}, sensBytes))},
         [&](HidProtocol& p) {
             // The read is a selecting set {0x21, 1}, then a get of 37 bytes carrying the same two
             // bytes.
             ImuSensitivity s{};
             const int rc = p.GetACCSensitivity(&s);
             EXPECT_EQ(0, std::memcmp(&s, sens, sizeof sens));
             return rc;
         },
         {HS(20, 2, {0x21, 1}), HG(20, 37, {0x21, 1})}},
        {"ImuDataMode",
         [](HidProtocol& p) { return p.SetImuDataMode(3); },
         {HS(20, 2, {0x41, 3})},
         nullptr,
         {}},
        {"Lens",
         [](HidProtocol& p) {
             // The set sends type and mode, then 16-bit fields little-endian (640 becomes 0x80,
             // 0x02), fps 30 and the last byte 2.
             LensRecord r{2, 1, 640, 480, 30, 2};
             return p.SetLens(&r);
         },
         {HS(21, 8, {2, 1, 0x80, 0x02, 0x68, 0x01, 30, 2})},
         [](HidProtocol& p) {
             LensRecord r{};
             // The get is made with type 2 set, and its select and read carry 0x12. The read
             // returns a full 64-byte report.
             r.type = 2;
             const int rc = p.GetLens(&r);
             EXPECT_EQ(+r.height, 360);
             EXPECT_EQ(+r.fps, 30);
             return rc;
         },
         {HS(21, 1, {0x12}), HG(21, 64, {0x12})}},
        {"PlaneCorrection",
         [&](HidProtocol& p) { return p.SetPlaneCorrectionParam(0x55, words, 15); },
         {HS(22, 64, {0, 0, 0, 0, 1, 0, 0, 0, 0, 60, 0, 0, 0, 0x55, 0}), HS(22, 64, cat({1, 0, 0, 0}, first)),
          HS(22, 64, cat({2, 0, 0, 0}, rest))},
         [&](HidProtocol& p) {
             // The get selects and reads three pages in turn, with the page number in the sixth
             // request byte, and returns the value, the word count 15 and the words.
             uint32_t out[15] = {};
             uint16_t value = 0;
             int32_t count = 0;
             const int rc = p.GetPlaneCorrectionParam(&value, out, 15, &count);
             EXPECT_EQ(value, 0x55);
             EXPECT_EQ(count, 15);
             EXPECT_EQ(0, std::memcmp(out, words, sizeof words));
             return rc;
         },
         {HS(22, 64, {}), HG(22, 64, {}), HS(22, 64, {0, 0, 0, 0, 0, 1}), HG(22, 64, {0, 0, 0, 0, 0, 1}),
          HS(22, 64, {0, 0, 0, 0, 0, 2}), HG(22, 64, {0, 0, 0, 0, 0, 2})}},
    });
}

// Group 21 RGB controls, groups 23 to 25, and reboot, then the camera state they leave. The
// upgrade script makes the camera answer an upgrade-state get with {3, 40, 7}, whatever was set.
TEST_F(HidProtocolTableTest, CommandsOfTheHidInterface) {
    std::vector<uint8_t> matrix = sequence(1, 25);
    camera_.model.Update([](vcam::CameraState& s) { s.upgradeScript = {{3, 40, 7}}; });
    Run({
        {"RgbExposureAndGain",
         [](HidProtocol& p) { return p.SetRgbExplosureTimeAndGain(12.5f, 2.0f); },
         {HS(21, 10, {3, 3, 0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0x00, 0x40})},
         [](HidProtocol& p) {
             float e = 0, g = 0;
             const int rc = p.GetRgbExplosureTimeAndGain(&e, &g);
             EXPECT_EQ(e, 12.5f);
             EXPECT_EQ(g, 2.0f);
             return rc;
         },
         {HG(21, 10, {3, 3})}},
        {"RgbAecOn",
         [](HidProtocol& p) { return p.SetRgbAecEnabled(true); },
         {HS(21, 3, {3, 2, 0})},
         nullptr,
         {}},
        {"RgbAecOff",
         [](HidProtocol& p) { return p.SetRgbAecEnabled(false); },
         {HS(21, 3, {3, 2, 1})},
         nullptr,
         {}},
        {"WeightMatrix",
         [&](HidProtocol& p) { return p.SetDeviceRgbWeightMatrix(matrix.data(), int32_t(matrix.size())); },
         {HS(21, 27, cat({3, 1}, matrix))},
         nullptr,
         {}},
        {"UpgradeSupported",
         nullptr,
         {},
         [](HidProtocol& p) {
             // The request carries {2, 1} and the answer is a full 64-byte report.
             uint8_t supported = 0;
             const int rc = p.GetUpgradeIsSupported(&supported);
             EXPECT_EQ(supported, 1);
             return rc;
         },
         {HG(24, 64, {2, 1})}},
        {"UpgradeState",
         [](HidProtocol& p) {
             // Selector 1, the state's low byte, then both values as 32-bit little-endian. For
             // example, 5000 = 0x1388 becomes 0x88, 0x13, 0, 0, and the count is 1 + 1 + 8 = 10.
             return p.SetUpgradeState({2, 0x12345678, 5000});
         },
         {HS(24, 10, {1, 2, 0x78, 0x56, 0x34, 0x12, 0x88, 0x13, 0, 0})},
         [](HidProtocol& p) {
             // Each field starts at -1, and the get returns the scripted {3, 40, 7}, not the
             // values just set.
             UpgradeStateRecord r{-1, -1, -1};
             const int rc = p.GetUpgradeState(&r);
             EXPECT_EQ(+r.state, 3);
             EXPECT_EQ(+r.value1, 40);
             EXPECT_EQ(+r.value2, 7);
             return rc;
         },
         {HG(24, 10, {1})}},
        {"RizaroMode",
         [](HidProtocol& p) { return p.SetRizaroMode(101); },
         {HS(23, 2, {1, 2})},
         [](HidProtocol& p) {
             // Mode 101 went out as {1, 2} and reads back as 101. Mode 99 is refused further down.
             int32_t mode = 0;
             const int rc = p.GetRizaroMode(&mode);
             EXPECT_EQ(mode, 101);
             return rc;
         },
         {HG(23, 2, {1, 0})}},
        {"DspStatus",
         [](HidProtocol& p) {
             const DspStatusRecord r{1, 4, 1};
             // Goes through the generic property entry rather than a named setter, and yields a
             // 64-byte set report.
             return p.SetProperty(kPropDspStatus, &r, 0);
         },
         {HS(25, 64, {1, 2, 1, 3, 1})},
         nullptr,
         {}},
        {"DspStatusUnknownConfig",
         [](HidProtocol& p) {
             const DspStatusRecord r{5, 9, 1};
             return p.SetDspStatus(&r);
         },
         {HS(25, 64, {5})},  // only the option byte
         nullptr,
         {}},
        {"Reboot", [](HidProtocol& p) { return p.RebootCamera(); }, {HS(18, 1, {8})}, nullptr, {}},
    });
    // The state the whole table left. The manual-exposure flag is 1 from the last AEC case (off).
    // The data mode is 101 from the Rizaro case. Exactly one upgrade command was recorded with the
    // set's values, and one reboot.
    const auto s = camera_.model.Snapshot();
    EXPECT_EQ(s.rgbWeightMatrix, matrix);
    EXPECT_EQ(s.rgbManualExposure, 1);
    EXPECT_EQ(s.dataMode, 101);
    ASSERT_EQ(s.upgradeCommands.size(), 1u);
    EXPECT_EQ(s.upgradeCommands[0].state, 2);
    EXPECT_EQ(s.upgradeCommands[0].value1, 0x12345678);
    EXPECT_EQ(s.upgradeCommands[0].value2, 5000);
    EXPECT_EQ(s.reboots, 1u);
}

// The upgrade-state record has one layout both ways: three little-endian 32-bit values, the
// state first; a set sends the state's low byte and the two values whole.
TEST(UpgradeStateRecordTest, LayoutIsThreeLittleEndianWords) {
    // The layout is checked at compile time, so the memcpy below reads each field from its fixed
    // offset.
    static_assert(sizeof(UpgradeStateRecord) == 12, "12 bytes");
    static_assert(offsetof(UpgradeStateRecord, state) == 0, "state first");
    static_assert(offsetof(UpgradeStateRecord, value1) == 4, "then value 1");
    static_assert(offsetof(UpgradeStateRecord, value2) == 8, "then value 2");
    // State 2 as a whole 32-bit word, then the two values. For example, 0x88, 0x13, 0, 0 is 0x1388
    // = 5000.
    const uint8_t bytes[12] = {2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x88, 0x13, 0, 0};
    UpgradeStateRecord r;
    std::memcpy(&r, bytes, sizeof r);
    EXPECT_EQ(+r.state, 2);
    EXPECT_EQ(+r.value1, 0x12345678);
    EXPECT_EQ(+r.value2, 5000);
}

// Calls the protocol refuses or ignores, checked by their return codes. The empty ExpectReports
// calls check that none of them reached the camera.
TEST_F(HidProtocolTableTest, OperationsThatSendNothing) {
    EXPECT_EQ(protocol_->StartStream(), 0);
    EXPECT_EQ(protocol_->StopStream(), 0);
    uint8_t buffer[64];
    uint32_t size = 0;
    // The HID road carries no data stream, so a read fails without touching the buffer size.
    EXPECT_EQ(protocol_->ReadData(buffer, sizeof buffer, &size), -1);
    DspStatusRecord dsp{1, 0, 0};
    // -255 is the answer for a property this road does not handle, in either direction.
    EXPECT_EQ(protocol_->GetProperty(kPropDspStatus, &dsp, nullptr), -255);
    EXPECT_EQ(protocol_->SetProperty(0x0E000000, &dsp, 0), -255);
    EXPECT_EQ(protocol_->GetProperty(0x0E000018, &dsp, nullptr), -255);
    EXPECT_EQ(protocol_->SetRgbMirrorEnable(true), -1);  // kept default
    EXPECT_EQ(protocol_->SetRgbRotationEnable(true), -1);
    // Returns success although nothing is sent.
    EXPECT_EQ(protocol_->Reserved77(5), 0);
    // A data mode without a record is refused before anything is sent.
    for (const uint8_t mode : {3, 11, 12, 13, 100}) {
        // The mode is streamed as an int because a uint8_t would print as a character.
        EXPECT_EQ(protocol_->SetDataMode(mode), -1) << int{mode};
    }
    // A weight matrix that does not fit one report is refused.
    const std::vector<uint8_t> big(HidProtocol::kMaxWeightMatrix + 1, 1);
    EXPECT_EQ(protocol_->SetDeviceRgbWeightMatrix(big.data(), int32_t(big.size())), -1);
    // A lens other than the two sensors.
    Matrix3x3 m{};
    // Lens 3 is refused both ways; only lenses 1 and 2 are shown above.
    EXPECT_EQ(protocol_->SetCameraIntrinsic(3, &m), -1);
    EXPECT_EQ(protocol_->GetCameraIntrinsic(3, &m), -1);
    EXPECT_EQ(protocol_->SetRizaroMode(99), -1);
    ExpectReports({}, "nothing");

    // Closed: the operations with an open check send nothing.
    ASSERT_EQ(protocol_->CloseDevice(), 0);
    // After close, these calls fail on the open check alone.
    uint8_t supported = 0;
    int32_t mode = 0;
    EXPECT_EQ(protocol_->GetUpgradeIsSupported(&supported), -1);
    EXPECT_EQ(protocol_->SetRizaroMode(100), -1);
    EXPECT_EQ(protocol_->GetRizaroMode(&mode), -1);
    EXPECT_EQ(protocol_->SetThreshold(3), -1);
    EXPECT_EQ(protocol_->SetDataMode(2), -1);
    // Those without one try, and the closed transport fails them.
    EXPECT_LT(protocol_->RebootCamera(), 0);
    EXPECT_LT(protocol_->SetUpgradeState({1, 0, 0}), 0);
    // Even the failed attempts must leave no report at the camera.
    ExpectReports({}, "closed");
}
