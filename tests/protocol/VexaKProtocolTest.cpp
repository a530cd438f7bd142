// The composite protocol of the VEXA_K model against a virtual VEXA_K: each operation reaches
// exactly one interface of the camera (video, HID, or none when the composite answers itself)
// with its arguments intact; the data-mode rules; the first serial-number read of the process.
#include <functional>
#include <string>
#include <thread>

#include "HidCamera.h"
#include "protocol/VEXA_K_Protocol.h"

namespace {

// Tests drive a VEXA_K_Protocol composite, made of a UVC member and a HID member on a temporary
// bus, against a virtual camera, then check the transfers the camera recorded. The fixture opens
// the composite, resets the process-wide first-serial-read flag and drains the recorded transfers
// before each test, so each Take() sees only the traffic of the operation under test. The routing
// test walks a table of cases, checking the return code, which side saw traffic, the group of the
// first write and its leading bytes. The other tests cover data modes, a late HID reply, the
// once-per-process serial-read side effect across two threads, and a failed open leaving both
// members closed.
enum class Route { Uvc, Hid, None };

// Each call builds fresh members: the UVC member owns a DXCtl on the bus and the HID member owns a
// HIDIO on the same bus, and both move into the composite through unique_ptrs. Assigning a new
// result to an old pointer, as the open-failure test does, destroys the previous composite and its
// members.
std::unique_ptr<VEXA_K_Protocol> makeComposite(SessionInfo* session, const std::string& bus) {
    auto dx = std::make_unique<DXCtl>(bus);
    dx->SetCommandTimeout(std::chrono::milliseconds(300));
    return std::make_unique<VEXA_K_Protocol>(
        session, std::make_unique<UvcProtocol>(session, std::move(dx)),
        std::make_unique<HidProtocol>(session, std::make_unique<HIDIO>(bus)));
}

class VexaKProtocolTest : public ::testing::Test {
protected:
    // The order matters: camera_ is already attached because members are built before SetUp runs,
    // the session is filled from that camera, and only then is the composite opened. A fatal
    // ASSERT here stops SetUp, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_EQ(camera_.attachResult, 0);
        sessionForCamera(&session_, camera_);
        protocol_ = makeComposite(&session_, bus_.path());
        ASSERT_EQ(protocol_->OpenDevice(), 0);
        // The flag is static and shared by the whole process, so earlier tests may have set it.
        // Resetting it after OpenDevice makes each test begin with the first serial read still
        // pending.
        VEXA_K_Protocol::ResetFirstSerialReadForTest();
        // Discards the traffic of OpenDevice so that the first Take() in a test holds only the
        // operation under test.
        camera_.model.TakeTransfers();
    }

    // The first write of the transfers since the last call, by interface; and whether the other
    // interface saw anything.
    struct Seen {
        // Transfers counted per interface, split on Transfer::hid.
        std::size_t uvc = 0;
        std::size_t hid = 0;
        // Points into last_, so it stays valid only until the next Take() replaces last_.
        const vcam::CameraModel::Transfer* firstWrite = nullptr;
    };
    // Moves the camera's log into last_ and counts it per interface. It also keeps the first
    // transfer marked as a write. For example, the log [HID read, UVC write, UVC write] gives hid
    // 1, uvc 2, and firstWrite at the first UVC write.
    Seen Take() {
        last_ = camera_.model.TakeTransfers();
        Seen s;
        for (const auto& t : last_) {
            (t.hid ? s.hid : s.uvc)++;
            if (t.write && s.firstWrite == nullptr) s.firstWrite = &t;
        }
        return s;
    }

    TempBus bus_;
    // Members are built in declaration order, so bus_ must stay above camera_, because the camera
    // takes bus_.path(). The serial "K1" is what the serial-number test expects back.
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_K, "K1", 60.0};
    SessionInfo session_;
    std::unique_ptr<VEXA_K_Protocol> protocol_;
    // Owns the transfers that firstWrite and the loop's last_.front() refer to.
    std::vector<vcam::CameraModel::Transfer> last_;
};

// One row of the routing table. rc is the expected return value, and route is the only side that
// may see traffic. For HID the loop checks group against the low 7 bits of report byte 1, for UVC
// against Transfer::group. head is compared with the data bytes at the front of that write.
struct RouteCase {
    std::string name;
    std::function<int(VEXA_K_Protocol&)> op;
    int rc;
    Route route;
    uint32_t group;             // of the first write
    std::vector<uint8_t> head;  // first bytes of the first write's data (HID: after the report head)
};

}  // namespace

TEST_F(VexaKProtocolTest, EachOperationReachesOneMember) {
    // m and matrix are captured by reference in the lambdas below, so they must outlive the table.
    // They do, because both live in the same scope as the loop.
    const Matrix3x3 m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const std::vector<uint8_t> matrix = {9, 8, 7, 6, 5};
    // Worked numbers in the heads: 16-bit values appear low byte first, so SetGMMGain 0x0102 gives
    // 2, 1 and SetLens width 640 (0x0280) gives 0x80, 2. Floats use IEEE little-endian, so
    // SetRgbExposure 1.0f gives 0, 0, 0x80, 0x3F, and the intrinsic's first element 1.0 as a
    // double ends in 0xF0, 0x3F.
    const std::vector<RouteCase> cases = {
        {"SetThreshold",
         [](VEXA_K_Protocol& p) { return p.SetThreshold(25); },
         0,
         Route::Uvc,
         2,
         {1, 250, 0}},
        {"GetThreshold",
         [](VEXA_K_Protocol& p) {
             // Left uninitialized because only the traffic and the return code are checked, not
             // the value read.
             uint16_t v;
             return p.GetThreshold(&v);
         },
         0,
         Route::Uvc,
         3,
         {0, 1, 0}},
        {"SetConfidenceBit",
         [](VEXA_K_Protocol& p) { return p.SetConfidenceBit(4); },
         0,
         Route::Uvc,
         2,
         {3, 4}},
        {"SetConfidenceWhich",
         [](VEXA_K_Protocol& p) { return p.SetConfidenceWhich(1); },
         0,
         Route::Uvc,
         2,
         {4, 1}},
        {"SetSlaveMode",
         [](VEXA_K_Protocol& p) { return p.SetSlaveModeEnabled(true); },
         0,
         Route::Uvc,
         2,
         {8, 1}},
        {"SetAntiInterference",
         [](VEXA_K_Protocol& p) { return p.SetAntiInterferenceEnabled(true); },
         0,
         Route::Uvc,
         2,
         {9, 1}},
        {"SetWDRMode",
         [](VEXA_K_Protocol& p) {
             MxWDROutputMode w{3, 0, 2, 4, 1, 5, 1};
             return p.SetWDRMode(&w);
         },
         0,
         Route::Uvc,
         2,
         {10, 3, 0, 2, 4, 1, 5, 1}},
        {"SetMeasuringStatus",
         [](VEXA_K_Protocol& p) {
             return p.SetMeasuringStatus({2, 1});
         },
         0,
         Route::Uvc,
         2,
         {15, 2, 1}},
        {"SetRegVal",
         [](VEXA_K_Protocol& p) {
             const uint16_t a = 7, v = 9;
             // One register, count 1; address 7 and value 9 are expected as the little-endian
             // pairs 7, 0 and 9, 0 after the leading bytes 1, 1.
             return p.SetRegVal(&a, &v, 1);
         },
         0,
         Route::Uvc,
         4,
         {1, 1, 7, 0, 9, 0}},
        {"SetIRS2Enable",
         [](VEXA_K_Protocol& p) {
             return p.SetIRS2Enable({1, 0, {}});
         },
         0,
         Route::Uvc,
         5,
         {0, 1}},
        {"SetGMMGain",
         [](VEXA_K_Protocol& p) {
             return p.SetGMMGain({0x0102, 0});
         },
         0,
         Route::Hid,
         5,
         {1, 2, 1}},
        {"SetGMM",
         [](VEXA_K_Protocol& p) {
             GmmRecord r{};
             r.data[0] = 0x33;
             return p.SetGMM(r);
         },
         0,
         Route::Hid,
         5,
         {2, 0x33}},
        {"GetGMM",
         [](VEXA_K_Protocol& p) {
             GmmReply r;
             // An empty head with HID routing: if no write is seen, the loop checks the group of
             // the first transfer instead.
             return p.GetGMM(&r);
         },
         0,
         Route::Hid,
         5,
         {}},
        {"SetMeasuringRange",
         [](VEXA_K_Protocol& p) {
             const MxMeasuringRange r{2, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
             return p.SetMeasuringRange(&r);
         },
         0,
         Route::Uvc,
         6,
         {2, 1, 0, 2, 0}},
        {"GetDepthMode",
         [](VEXA_K_Protocol& p) {
             uint8_t v;
             return p.GetDepthMode(&v);
         },
         0,
         Route::Uvc,
         8,
         {}},
        {"SetDepthRange", [](VEXA_K_Protocol& p) { return p.SetDepthRange(3); }, 0, Route::Uvc, 9, {3}},
        {"SetPulseCount",
         [](VEXA_K_Protocol& p) {
             PulseCountRecord r{};
             r.pulseCount = 0x0203;
             return p.SetPulseCount(r);
         },
         0,
         Route::Uvc,
         10,
         {3, 2}},
        {"SetLDEnable", [](VEXA_K_Protocol& p) { return p.SetLDEnable(1); }, 0, Route::Uvc, 11, {1, 0}},
        {"SetISAEnable", [](VEXA_K_Protocol& p) { return p.SetISAEnable(1); }, 0, Route::Uvc, 12, {1}},
        {"SetTALEnable", [](VEXA_K_Protocol& p) { return p.SetTALEnable(2); }, 0, Route::Uvc, 13, {2, 0}},
        {"SetHTP",
         [](VEXA_K_Protocol& p) {
             HtpRecord r{};
             r.selector = 4;
             return p.SetHTP(&r);
         },
         0,
         Route::Uvc,
         14,
         {4}},
        {"SetOffSet",
         [](VEXA_K_Protocol& p) {
             OffsetRecord r{};
             r.selector0 = 1;
             return p.SetOffSet(&r);
         },
         0,
         Route::Uvc,
         15,
         {1, 0, 0, 0}},
        {"SetCameraIntrinsic",
         [&](VEXA_K_Protocol& p) { return p.SetCameraIntrinsic(2, &m); },
         0,
         Route::Uvc,
         16,
         {4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"GetCameraTransfer",
         [](VEXA_K_Protocol& p) {
             TransferVector t;
             return p.GetCameraTransfer(&t);
         },
         0,
         Route::Uvc,
         3,
         {0, 10, 0}},
        {"SetWorkMode",
         [](VEXA_K_Protocol& p) {
             return p.SetWorkMode({0x20, {1, 1, 0, 0}});
         },
         0,
         Route::Uvc,
         18,
         {0x20, 1, 1, 0, 0, 0}},
        {"SetPCBA",
         [](VEXA_K_Protocol& p) {
             const uint8_t t[] = "P";
             return p.SetPCBA(t, 2);
         },
         0,
         Route::Uvc,
         19,
         {1, 'P', 0}},
        {"GetFWVer",
         [](VEXA_K_Protocol& p) {
             uint8_t t[16];
             return p.GetFWVer(t, 16);
         },
         0,
         Route::Uvc,
         19,
         {19}},
        {"SetImuDataMode",
         [](VEXA_K_Protocol& p) { return p.SetImuDataMode(2); },
         0,
         Route::Uvc,
         20,
         {0x41, 2}},
        {"SetLens",
         [](VEXA_K_Protocol& p) {
             LensRecord r{2, 1, 640, 360, 30, 2};
             return p.SetLens(&r);
         },
         0,
         Route::Uvc,
         21,
         {2, 1, 0x80, 2}},
        {"SetPlaneCorrection",
         [](VEXA_K_Protocol& p) {
             const uint32_t w = 5;
             return p.SetPlaneCorrectionParam(3, &w, 1);
         },
         0,
         Route::Uvc,
         22,
         {0, 0, 0, 0, 1}},
        {"GetPlaneCorrection",
         [](VEXA_K_Protocol& p) {
             uint16_t v = 0;
             uint32_t w[4];
             int32_t n = 0;
             // Expected to be refused by the composite itself: -1 and no traffic on either side.
             return p.GetPlaneCorrectionParam(&v, w, 4, &n);
         },
         -1,
         Route::None,
         0,
         {}},
        {"SetRgbExposure",
         [](VEXA_K_Protocol& p) { return p.SetRgbExplosureTimeAndGain(1.0f, 2.0f); },
         0,
         Route::Hid,
         21,
         {3, 3, 0, 0, 0x80, 0x3F}},
        {"GetRgbExposure",
         [](VEXA_K_Protocol& p) {
             float a, b;
             // The get is expected to send a request write with the same two leading bytes as the
             // set, 3, 3.
             return p.GetRgbExplosureTimeAndGain(&a, &b);
         },
         0,
         Route::Hid,
         21,
         {3, 3}},
        {"SetRgbAec",
         [](VEXA_K_Protocol& p) { return p.SetRgbAecEnabled(false); },
         0,
         Route::Hid,
         21,
         {3, 2, 1}},
        {"SetRgbMirror",
         [](VEXA_K_Protocol& p) { return p.SetRgbMirrorEnable(true); },
         -1,
         Route::None,
         0,
         {}},
        {"SetRgbRotation",
         [](VEXA_K_Protocol& p) { return p.SetRgbRotationEnable(true); },
         -1,
         Route::None,
         0,
         {}},
        {"GetUpgradeIsSupported",
         [](VEXA_K_Protocol& p) {
             uint8_t s;
             return p.GetUpgradeIsSupported(&s);
         },
         0,
         Route::Hid,
         24,
         {2, 1}},
        {"SetUpgradeState",
         [](VEXA_K_Protocol& p) {
             return p.SetUpgradeState({1, 2, 3});
         },
         0,
         Route::Hid,
         24,
         {1, 1, 2, 0, 0, 0, 3}},
        {"GetUpgradeState",
         [](VEXA_K_Protocol& p) {
             UpgradeStateRecord r;
             return p.GetUpgradeState(&r);
         },
         0,
         Route::Hid,
         24,
         {1}},
        {"RebootCamera", [](VEXA_K_Protocol& p) { return p.RebootCamera(); }, 0, Route::Hid, 18, {8}},
        {"PropertyWeightMatrix",
         [&](VEXA_K_Protocol& p) {
             // The matrix bytes 9, 8, 7, 6, 5 are expected unchanged after the leading 3, 1. This
             // shows SetProperty passing the caller's size through.
             return p.SetProperty(kPropRgbWeightMatrix, matrix.data(), int32_t(matrix.size()));
         },
         0,
         Route::Hid,
         21,
         {3, 1, 9, 8, 7, 6, 5}},
        {"PropertyGmmGain",
         [](VEXA_K_Protocol& p) {
             const uint16_t g = 0x0304;
             // A size of 0 with kPropGmmGainValue must give the same HID write as SetGMMGain. Here
             // 0x0304 becomes 4, 3 after the leading 1.
             return p.SetProperty(kPropGmmGainValue, &g, 0);
         },
         0,
         Route::Hid,
         5,
         {1, 4, 3}},
        {"PropertyDspStatus",
         [](VEXA_K_Protocol& p) {
             const DspStatusRecord r{2, 1, 1};
             return p.SetProperty(kPropDspStatus, &r, 0);
         },
         0,
         Route::Uvc,
         25,
         {2, 1, 2, 1}},
        {"PropertyGetDspStatus",
         [](VEXA_K_Protocol& p) {
             DspStatusRecord r{2, 1, 0};
             // The get's request differs from the set's write in the second byte: 0x81 instead of
             // 1, so bit 0x80 is set.
             return p.GetProperty(kPropDspStatus, &r, nullptr);
         },
         0,
         Route::Uvc,
         25,
         {2, 0x81, 2, 0}},
        {"PropertyUpgradeState",
         [](VEXA_K_Protocol& p) {
             const UpgradeStateRecord r{1, 0, 0};
             return p.SetProperty(kPropUpgradeState, &r, 0);
         },
         0,
         Route::Hid,
         24,
         {1, 1}},
        {"PropertyGetUpgradeSupported",
         [](VEXA_K_Protocol& p) {
             uint8_t s;
             return p.GetProperty(kPropUpgradeSupported, &s, nullptr);
         },
         0,
         Route::Hid,
         24,
         {2, 1}},
        {"PropertyGetUpgradeState",
         [](VEXA_K_Protocol& p) {
             UpgradeStateRecord r;
             int32_t size = sizeof r;
             return p.GetProperty(kPropUpgradeState, &r, &size);
         },
         0,
         Route::Hid,
         24,
         {1}},
        {"PropertyUvcRangeOffset",
         [](VEXA_K_Protocol& p) {
             uint8_t r[19] = {};
             // Property ids the composite does not handle must return -255 without any traffic,
             // for both get and set.
             return p.GetProperty(0x0E000000, r, nullptr);
         },
         -255,
         Route::None,
         0,
         {}},
        {"PropertyUnknownSet",
         [](VEXA_K_Protocol& p) {
             uint8_t r[4] = {};
             return p.SetProperty(0x0E000018, r, 0);
         },
         -255,
         Route::None,
         0,
         {}},
        {"Reserved77", [](VEXA_K_Protocol& p) { return p.Reserved77(1); }, 0, Route::None, 0, {}},
    };
    // All cases share one open composite. Take() after each call keeps one case's traffic out of
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(*protocol_), c.rc);
        const Seen s = Take();
        switch (c.route) {
            case Route::Uvc:
                EXPECT_GT(s.uvc, 0u);
                EXPECT_EQ(s.hid, 0u);
                break;
            case Route::Hid:
                EXPECT_GT(s.hid, 0u);
                EXPECT_EQ(s.uvc, 0u);
                break;
            case Route::None:
                EXPECT_EQ(s.uvc + s.hid, 0u);
                break;
        }
        // Route::None rows are finished once the no-traffic check has passed.
        if (c.route == Route::None) continue;
        // A pure read has no request write, so the group of its first transfer is checked instead.
        if (c.head.empty() && s.firstWrite == nullptr) {
            EXPECT_EQ(last_.front().group, c.group);  // a read with no request of its own
            continue;
        }
        ASSERT_NE(s.firstWrite, nullptr);
        const auto& block = s.firstWrite->block;
        // HID writes begin with a 3-byte report head, so the data comparison starts at byte 3. UVC
        // writes are compared from byte 0.
        const std::size_t skip = s.firstWrite->hid ? 3 : 0;
        if (s.firstWrite->hid)
            EXPECT_EQ(block[1] & 0x7F, int(c.group));
        else
            EXPECT_EQ(s.firstWrite->group, c.group);
        // Guards the slice below, so a short write fails the case instead of reading past the
        // block.
        ASSERT_LE(c.head.size() + skip, block.size());
        EXPECT_EQ(
            std::vector<uint8_t>(block.begin() + long(skip), block.begin() + long(skip + c.head.size())),
            c.head);
    }
}

// Accepted modes 100, 101 and 102 must go out as 1, 2 and 3 in byte 4 of a single HID transfer
// whose byte 1 is 23. Rejected modes 0, 10 and 103 return -1, but the table still expects one
// transfer carrying 1 and a camera left at mode 100.
TEST_F(VexaKProtocolTest, DataModesGoToTheHidSideAsRizaroModes) {
    struct ModeCase {
        uint8_t mode;
        int rc;
        uint8_t sent;  // byte 1 of the Rizaro request
        uint8_t cameraMode;
    };
    const ModeCase cases[] = {{100, 0, 1, 100}, {101, 0, 2, 101}, {102, 0, 3, 102},
                              {0, -1, 1, 100},  {10, -1, 1, 100}, {103, -1, 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.mode});
        // The camera starts at 102 for the 102 case and at 101 for every other case.
        camera_.model.Update([](vcam::CameraState& s) { s.dataMode = 102; });
        if (c.mode != 102) camera_.model.Update([](vcam::CameraState& s) { s.dataMode = 101; });
        EXPECT_EQ(protocol_->SetDataMode(c.mode), c.rc);
        const Seen s = Take();
        EXPECT_EQ(s.uvc, 0u);
        // Exactly one transfer: the set is sent once on the HID side, and no answer is read back
        // within it.
        ASSERT_EQ(last_.size(), 1u);
        EXPECT_EQ(last_[0].block[1], 23);
        EXPECT_EQ(last_[0].block[3], 1);
        EXPECT_EQ(last_[0].block[4], c.sent);
        EXPECT_EQ(camera_.model.Snapshot().dataMode, c.cameraMode);
        uint8_t mode = 0;
        // The get must report what the camera now holds. The Take() that follows drains the get's
        // own traffic before the next case.
        EXPECT_EQ(protocol_->GetDataMode(&mode), 0);
        EXPECT_EQ(mode, c.cameraMode);
        Take();
    }
}

TEST_F(VexaKProtocolTest, EachDataModeReadIsTheAnswerToItsOwnRequestWhenTheCameraIsLate) {
    // Later than one cycle of reads: every get is sent again, and the answer to the re-send
    // arrives after the get has its value, in time for the next get to see it.
    camera_.hid->Faults().replyDelayMs = 150;
    // No two neighbours in this sequence are equal. A get that returned the answer to an earlier
    // request would therefore report the wrong mode.
    const uint8_t modes[] = {101, 102, 100, 102, 101, 100, 101, 102};
    for (const uint8_t set : modes) {
        SCOPED_TRACE(int{set});
        ASSERT_EQ(protocol_->SetDataMode(set), 0);
        uint8_t mode = 0;
        EXPECT_EQ(protocol_->GetDataMode(&mode), 0);
        EXPECT_EQ(mode, set);
    }
}

TEST_F(VexaKProtocolTest, TheFirstSerialReadOfTheProcessSetsModeOneHundredOnce) {
    // The camera starts away from 100, so the forced mode shows up in the snapshot.
    camera_.model.Update([](vcam::CameraState& s) { s.dataMode = 102; });
    uint8_t sn[16] = {};
    ASSERT_EQ(protocol_->GetSN(sn, sizeof sn), 0);
    // "K1" is the serial given to camera_ in the fixture.
    EXPECT_STREQ(reinterpret_cast<char*>(sn), "K1");
    Seen s = Take();
    EXPECT_EQ(s.hid, 1u);  // the Rizaro set, no answer
    EXPECT_GT(s.uvc, 0u);
    // The HID set must come first in the log, ahead of the UVC serial-number traffic.
    EXPECT_TRUE(last_[0].hid);  // before the serial number is read
    EXPECT_EQ(camera_.model.Snapshot().dataMode, 100);
    EXPECT_TRUE(VEXA_K_Protocol::FirstSerialReadDone());
    // A second read must leave the HID side silent, because the flag is already set.
    ASSERT_EQ(protocol_->GetSN(sn, sizeof sn), 0);
    s = Take();
    EXPECT_EQ(s.hid, 0u);
}

// The flag is shared by every composite in the process. When two sessions on two cameras race
// their first GetSN, only one HID transfer with byte 1 equal to 23 may appear across both cameras.
// Five rounds give the threads several chances to interleave differently.
TEST(VexaKTwoCamerasTest, TwoSessionsOnTwoThreadsSendModeOneHundredOnce) {
    TempBus bus;
    vcam::VirtualUsbCamera a(bus.path(), VEXA_K, "TA", 30.0);
    vcam::VirtualUsbCamera b(bus.path(), VEXA_K, "TB", 30.0);
    ASSERT_EQ(a.attachResult, 0);
    ASSERT_EQ(b.attachResult, 0);
    SessionInfo sa, sb;
    sessionForCamera(&sa, a);
    sessionForCamera(&sb, b);
    auto pa = makeComposite(&sa, bus.path());
    auto pb = makeComposite(&sb, bus.path());
    ASSERT_EQ(pa->OpenDevice(), 0);
    ASSERT_EQ(pb->OpenDevice(), 0);
    for (int round = 0; round < 5; ++round) {
        // The flag is reset and both logs are drained each round, so the count covers only that
        // round's two reads.
        VEXA_K_Protocol::ResetFirstSerialReadForTest();
        a.model.TakeTransfers();
        b.model.TakeTransfers();
        std::thread ta([&] {
            uint8_t sn[8];
            EXPECT_EQ(pa->GetSN(sn, sizeof sn), 0);
        });
        std::thread tb([&] {
            uint8_t sn[8];
            EXPECT_EQ(pb->GetSN(sn, sizeof sn), 0);
        });
        ta.join();
        tb.join();
        std::size_t rizaro = 0;
        for (auto* camera : {&a, &b}) {
            for (const auto& t : camera->model.TakeTransfers())
                rizaro += t.hid && t.block[1] == 23 ? 1 : 0;
        }
        // The count is summed over both cameras, so which camera received the single set is not
        // checked.
        EXPECT_EQ(rizaro, 1u) << "round " << round;
    }
}

TEST(VexaKOpenTest, AMemberThatFailsLeavesBothClosed) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_K, "OK1", 30.0);
    ASSERT_EQ(camera.attachResult, 0);
    SessionInfo session;
    sessionForCamera(&session, camera);

    // The video side cannot be opened: the HID side is not tried.
    SessionInfo wrong = session;
    // Only the device path of a working session is changed, so the failure comes from the path
    // alone.
    wrong.setDevicePath("usb#vid_3a9c&pid_0103&mi_00#NOPE#video");
    auto p = makeComposite(&wrong, bus.path());
    EXPECT_EQ(p->OpenDevice(), -1);
    EXPECT_FALSE(p->Uvc().IsOpen());
    EXPECT_FALSE(p->Hid().IsOpen());

    // The HID side is missing: the video side does not stay open.
    camera.hid->Detach();
    // The assignment destroys the first composite. The new one is built from the good session, so
    // only the detached HID side can fail.
    p = makeComposite(&session, bus.path());
    EXPECT_EQ(p->OpenDevice(), -1);
    EXPECT_FALSE(p->Uvc().IsOpen());
    EXPECT_FALSE(p->Hid().IsOpen());
    // The camera notices the closed video link on its own thread.
    EXPECT_TRUE(eventually([&] { return camera.device.ConnectionCount() == 0u; }));

    ASSERT_EQ(camera.hid->Attach(), 0);
    // The same composite opens after a failed attempt once the HID side is back, so a failed
    // OpenDevice leaves it usable again.
    ASSERT_EQ(p->OpenDevice(), 0);
    EXPECT_TRUE(p->Uvc().IsOpen());
    EXPECT_TRUE(p->Hid().IsOpen());
    // CloseDevice must close both members, not just one.
    EXPECT_EQ(p->CloseDevice(), 0);
    EXPECT_FALSE(p->Uvc().IsOpen());
    EXPECT_FALSE(p->Hid().IsOpen());
}
