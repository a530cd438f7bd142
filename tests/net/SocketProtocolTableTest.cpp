// The network protocol against the virtual network camera: for every operation the requests
// that reach the camera (command id, bytes sent, leading bytes), and what is set reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "NetCamera.h"
#include "device/types.h"
#include "protocol/SocketProtocol.h"
#include "support/TempBus.h"

namespace {

// One request as the camera received it, or as a case expects it. head is compared only up to the
// shorter of the two heads, so an empty expected head checks no bytes; read of 0 means the receive
// length is not checked.
struct Sent {
    uint8_t id;
    std::size_t length;
    std::vector<uint8_t> head;  // the first bytes of the payload
    int32_t read = 0;           // bytes the transport may copy back (gets)
};

// The transport as the protocol drives it: every exchange's receive and send lengths.
class RecordingSocket : public SocketCtl {
public:
    using SocketCtl::SocketCtl;
    // The arguments of one SetCmd call, recorded before the base transport runs. Id and payload
    // are left out because the camera's own request record supplies them.
    struct Call {
        int32_t receive;
        int32_t send;
        int32_t direction;
    };
    // The call is recorded under the lock, and the lock is released before the exchange. A failed
    // exchange is therefore still listed, and Take never waits on a slow network call.
    int SetCmd(int32_t cmdId, uint8_t* payload, int32_t receive, int32_t send, int32_t direction) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({receive, send, direction});
        }
        return SocketCtl::SetCmd(cmdId, payload, receive, send, direction);
    }
    // Hands over everything recorded since the last Take and leaves the list empty, by swapping
    // with a fresh vector under the lock.
    std::vector<Call> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Call> out;
        out.swap(calls_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// A loopback network session whose ports are spaced ten apart per index. Index 0 gives 9008 and
// 9009; index 1 gives 9018 and 9019.
SessionInfo sessionAt(int index) {
    SessionInfo s;
    s.linkType = kLinkNetwork;
    s.deviceType = VEXA_P;
    const uint8_t ip[4] = {127, 0, 0, 1};
    std::memcpy(s.network.ip, ip, 4);
    s.network.cmdPort = uint16_t(9008 + 10 * index);
    s.network.dataPort = uint16_t(9009 + 10 * index);
    return s;
}

// Members are built in declaration order: the camera starts before the session and the socket
// exist. socket_ must be read from owned_ before owned_ is moved into protocol_, which empties it;
// the raw pointer stays usable while protocol_ owns the object.
class SocketProtocolTable : public ::testing::Test {
protected:
    // After the open, both the camera's request record and the socket's call record are emptied.
    // Each case then sees only the traffic it caused.
    void SetUp() override {
        ASSERT_EQ(camera_.startResult, 0);
        ASSERT_EQ(protocol_.OpenDevice(), 0);
        ASSERT_TRUE(eventually([&] { return camera_.device.HostConnected(); }));
        camera_.device.TakeRequests();
        socket_->Take();
    }

    // What reached the camera since the last call; sets have no reply, so the camera may still
    // be reading the last of them.
    std::vector<Sent> sent(std::size_t expected) {
        // eventually's result is ignored. On a time-out this returns the requests that did come,
        // and expectSent's size assertions report the shortfall.
        std::vector<Sent> out;
        eventually([&] {
            for (auto& r : camera_.device.TakeRequests())
                out.push_back({r.id, r.payload.size(), r.payload});
            return out.size() >= expected;
        });
        return out;
    }

    // Pairs the camera's i-th request with the transport's i-th SetCmd call and with the i-th
    // expected entry. Both counts are asserted before any index is used.
    void expectSent(const char* what, const std::vector<Sent>& expected) {
        const auto got = sent(expected.size());
        const auto calls = socket_->Take();
        ASSERT_EQ(got.size(), expected.size()) << what;
        ASSERT_EQ(calls.size(), expected.size()) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The send length the protocol passes must equal the payload bytes the camera
            // received.
            EXPECT_EQ(calls[i].send, int32_t(expected[i].length)) << what << " request " << i;
            // Gets with a reply, sets without; the heartbeat, whose answers only tell that the
            // camera lives, as a probe.
            const int32_t direction = expected[i].id == (28 | 0x80)  ? kCmdProbe
                                      : (expected[i].id & 0x80) != 0 ? kCmdGet
                                                                     : kCmdNoReply;
            // For example, 0x82 must go as kCmdGet, 0x02 as kCmdNoReply, and 0x9C (28 | 0x80) as
            // kCmdProbe.
            EXPECT_EQ(calls[i].direction, direction) << what << " request " << i;
            if (expected[i].read != 0) {
                EXPECT_EQ(calls[i].receive, expected[i].read) << what << " request " << i;
            }
            EXPECT_EQ(int{got[i].id}, int{expected[i].id}) << what << " request " << i;
            EXPECT_EQ(got[i].length, expected[i].length) << what << " request " << i;
            // A head longer than what arrived is not flagged here; the length check above covers
            // that case.
            for (std::size_t b = 0; b < expected[i].head.size() && b < got[i].head.size(); ++b)
                EXPECT_EQ(int{got[i].head[b]}, int{expected[i].head[b]})
                    << what << " request " << i << " byte " << b;
        }
    }

    TempBus bus_;
    NetCamera camera_{VEXA_P, "TABLE0001"};
    SessionInfo session_ = sessionAt(0);
    std::unique_ptr<RecordingSocket> owned_ =
        std::make_unique<RecordingSocket>(session_.network.ip, 9008, 9009);
    RecordingSocket* socket_ = owned_.get();
    SocketProtocol protocol_{&session_, std::move(owned_)};
};

// Expected heads of all zero bytes, for example the four-byte head of the list reads.
std::vector<uint8_t> zeros(std::size_t n) {
    return std::vector<uint8_t>(n, 0);
}

}  // namespace

// Each case makes one protocol call and then checks every request it caused, in order. A call that
// needs two exchanges lists both; for example, GetRegVal first sends set 0x04 naming the
// registers, then get 0x84.
TEST_F(SocketProtocolTable, SentAndReadLengthsPerOperation) {
    SocketProtocol& p = protocol_;
    const std::string address = "127.0.0.1";
    const std::vector<uint8_t> addressBytes(address.begin(), address.end());
    struct Case {
        const char* what;
        std::function<int()> call;
        std::vector<Sent> expected;
    };
    uint16_t u16 = 0;
    uint8_t u8 = 0;
    int32_t i32 = 0;
    MxWDROutputMode wdr{};
    MeasuringStatusAnswer status{};
    GmmReply gmm{};
    MxMeasuringRange range{};
    // The group goes out as the get's one payload byte: {0x86, 1, {1}, 19}.
    range.rangeGroup = 1;
    PulseCountReply pulse{};
    HtpRecord htp{};
    // Selector 3 becomes the single byte of the 0x8E get.
    htp.selector = 3;
    OffsetRecord offset{};
    // GetOffSet sends two 0x8F gets, {1,0,2} and {1,1,2}, with these selectors around a 0/1 byte.
    // SetOffSet sends {1,2,0} and {1,2,1}.
    offset.selector0 = 1;
    offset.selector1 = 2;
    Matrix3x3 m{};
    DistortionCoefficients d{};
    TransferVector t{};
    WorkModeRecord work{};
    uint8_t text[16] = {};
    ImuSensitivity sens{};
    LensRecord lens{};
    lens.type = 2;
    RangeOffsetRecord rangeOffset{};
    rangeOffset.group = 1;
    uint8_t list[34] = {1};
    TalDelayRecord tal{};
    // GetRegVal's first request carries the count as {0, 2}, then each register low byte first.
    // For example, 0x1234 goes as 0x34, 0x12 and 0x0056 goes as 0x56, 0.
    const uint16_t regs[2] = {0x1234, 0x0056};
    uint16_t values[2] = {};
    uint16_t planeValue = 0;
    uint32_t words[4] = {};
    int32_t wordCount = 0;
    const uint8_t sn[] = {'A', 'B', 'C'};
    // Every 8-byte text read in the table is expected to allow 9 bytes back.
    int32_t size = 8;

    // Columns: the case name, the call, and each request's id, payload length, leading bytes and
    // allowed receive length. SetThreshold(25) must carry 250 as a little-endian 16-bit value, {1,
    // 250, 0}. SetDataMode 5 sends eleven zero bytes, while mode 10 sends a filled record.
    const Case cases[] = {
        // Gets: the selector inline, the Sent column of the network table.
        {"GetThreshold", [&] { return p.GetThreshold(&u16); }, {{0x82, 3, {1, 0, 0}, 3}}},
        {"GetConfidenceBit", [&] { return p.GetConfidenceBit(&u8); }, {{0x82, 2, {3, 0}, 2}}},
        {"GetConfidenceWhich", [&] { return p.GetConfidenceWhich(&u8); }, {{0x82, 2, {4, 0}, 2}}},
        {"GetWDRMode", [&] { return p.GetWDRMode(&wdr); }, {{0x82, 8, {10, 0}, 8}}},
        {"GetMeasuringStatus", [&] { return p.GetMeasuringStatus(&status); }, {{0x82, 4, {15, 0, 0, 0}, 4}}},
        {"GetRegVal",
         [&] { return p.GetRegVal(regs, values, 2); },
         {{0x04, 6, {0, 2, 0x34, 0x12, 0x56, 0}}, {0x84, 6, {0, 2}, 6}}},
        {"GetGMM", [&] { return p.GetGMM(&gmm); }, {{0x85, 28, {}, 28}}},
        {"GetMeasuringRange", [&] { return p.GetMeasuringRange(&range); }, {{0x86, 1, {1}, 19}}},
        {"GetDataMode", [&] { return p.GetDataMode(&u8); }, {{0x87, 0, {}, 1}}},
        {"GetDepthMode", [&] { return p.GetDepthMode(&u8); }, {{0x88, 1, {}, 1}}},
        {"GetDepthRange", [&] { return p.GetDepthRange(&i32); }, {{0x89, 0, {}, 1}}},
        {"GetPulseCount", [&] { return p.GetPulseCount(&pulse); }, {{0x8A, 0, {}, 20}}},
        {"GetLDEnable", [&] { return p.GetLDEnable(&u16); }, {{0x8B, 2, {}, 2}}},
        {"GetISAEnable", [&] { return p.GetISAEnable(&u8); }, {{0x8C, 1, {}, 1}}},
        {"GetTALEnable", [&] { return p.GetTALEnable(&u16); }, {{0x8D, 2, {}, 2}}},
        {"GetHTP", [&] { return p.GetHTP(&htp); }, {{0x8E, 1, {3}, 37}}},
        {"GetOffSet",
         [&] { return p.GetOffSet(&offset); },
         {{0x8F, 3, {1, 0, 2}, 54}, {0x8F, 3, {1, 1, 2}, 54}}},
        {"GetCameraIntrinsic 1",
         [&] { return p.GetCameraIntrinsic(1, &m); },
         {{0x90, 1, {0}, 41}, {0x90, 1, {1}, 41}}},
        {"GetCameraIntrinsic 2",
         [&] { return p.GetCameraIntrinsic(2, &m); },
         {{0x90, 1, {4}, 41}, {0x90, 1, {5}, 41}}},
        {"GetCameraDistortion 1",
         [&] { return p.GetCameraDistortion(1, &d); },
         {{0x90, 1, {2}, 33}, {0x90, 1, {3}, 33}}},
        {"GetCameraDistortion 2",
         [&] { return p.GetCameraDistortion(2, &d); },
         {{0x90, 1, {6}, 33}, {0x90, 1, {7}, 33}}},
        {"GetCameraRotation",
         [&] { return p.GetCameraRotation(&m); },
         {{0x90, 1, {8}, 41}, {0x90, 1, {9}, 41}}},
        {"GetCameraTransfer", [&] { return p.GetCameraTransfer(&t); }, {{0x90, 1, {10}, 25}}},
        {"GetCameraE", [&] { return p.GetCameraE(&m); }, {{0x90, 1, {11}, 41}, {0x90, 1, {12}, 41}}},
        {"GetCameraF", [&] { return p.GetCameraF(&m); }, {{0x90, 1, {13}, 41}, {0x90, 1, {14}, 41}}},
        {"GetWorkMode", [&] { return p.GetWorkMode(&work); }, {{0x92, 5, {}, 5}}},
        {"GetPCBA", [&] { return p.GetPCBA(text, 8); }, {{0x93, 1, {1}, 9}}},
        {"GetSN", [&] { return p.GetSN(text, 8); }, {{0x93, 1, {2}, 9}}},
        {"GetFWVer", [&] { return p.GetFWVer(text, 8); }, {{0x93, 1, {3}, 9}}},
        {"GetHWVer", [&] { return p.GetHWVer(text, 8); }, {{0x93, 1, {4}, 9}}},
        {"GetFlashType", [&] { return p.GetFlashType(text, 8); }, {{0x93, 1, {5}, 9}}},
        {"GetACCSensitivity",
         [&] { return p.GetACCSensitivity(&sens); },
         {{0x14, 2, {0x21, 1}}, {0x94, 37, {0x21, 1}, 37}}},
        {"GetLens", [&] { return p.GetLens(&lens); }, {{0x95, 1, {0x12}, 64}}},
        {"GetPlaneCorrectionParam",
         [&] { return p.GetPlaneCorrectionParam(&planeValue, words, 4, &wordCount); },
         {{0x16, 64, zeros(8)},
          {0x96, 64, zeros(8), 64},
          {0x16, 64, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
          {0x96, 64, {0, 0, 0, 0, 0, 1, 0, 0, 0}, 64}}},
        // Network-only commands.
        {"GetRangeOffset", [&] { return p.GetRangeOffset(&rangeOffset); }, {{0x8F, 54, {1, 2, 0, 0}, 54}}},
        {"GetOutModeList",
         [&] { return p.GetOutModeList(list, sizeof list); },
         {{0x15, 64, {0x14, 1, 0, 0}}, {0x95, 64, zeros(4), 64}}},
        {"GetDepthRangeList",
         [&] { return p.GetDepthRangeList(list, sizeof list); },
         {{0x15, 64, {0x14, 1, 1, 0}}, {0x95, 64, zeros(4), 64}}},
        {"GetTalDelay", [&] { return p.GetTalDelay(&tal); }, {{0x9A, 11, zeros(11), 11}}},
        {"GetDeviceSN",
         [&] { return p.GetProperty(SocketProtocol::kPropDeviceSN, text, &size); },
         {{0x98, 1, {12}, 9}}},
        {"GetDeviceMACAddr",
         [&] { return p.GetProperty(SocketProtocol::kPropMACAddr, text, &size); },
         {{0x98, 1, {13}, 9}}},
        {"GetDeviceSoftVer",
         [&] { return p.GetProperty(SocketProtocol::kPropSoftVer, text, &size); },
         {{0x98, 1, {14}, 9}}},
        {"GetDeviceIPAddr",
         [&] { return p.GetProperty(SocketProtocol::kPropIPAddr, text, &size); },
         {{0x98, 1, {15}, 9}}},
        {"GetDeviceSubnetMask",
         [&] { return p.GetProperty(SocketProtocol::kPropSubnetMask, text, &size); },
         {{0x98, 1, {16}, 9}}},
        {"GetDeviceUpgradeFlag",
         [&] { return p.GetProperty(SocketProtocol::kPropUpgradeFlag, text, &size); },
         {{0x98, 1, {11}, 9}}},
        {"GetHeartBeat",
         [&] { return p.GetProperty(SocketProtocol::kPropHeartBeat, nullptr, nullptr); },
         {{0x9C, address.size(), addressBytes, int32_t(address.size())}}},
        // Sets: the bare group, no reply.
        {"SetThreshold", [&] { return p.SetThreshold(25); }, {{0x02, 3, {1, 250, 0}}}},
        {"SetDataMode 10",
         [&] { return p.SetDataMode(10); },
         {{0x07, 11, {0x03, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}}}},
        {"SetDataMode 5", [&] { return p.SetDataMode(5); }, {{0x07, 11, zeros(11)}}},
        {"SetOffSet",
         [&] { return p.SetOffSet(&offset); },
         {{0x0F, 52, {1, 2, 0, 0}}, {0x0F, 54, {1, 2, 1, 0}}}},
        {"SetCameraIntrinsic",
         [&] { return p.SetCameraIntrinsic(2, &m); },
         {{0x10, 33, {4}}, {0x10, 41, {5}}}},
        {"SetCameraDistortion",
         [&] { return p.SetCameraDistortion(1, &d); },
         {{0x10, 33, {2}}, {0x10, 33, {3}}}},
        {"SetCameraTransfer", [&] { return p.SetCameraTransfer(&t); }, {{0x10, 25, {10}}}},
        {"SetRangeOffset", [&] { return p.SetRangeOffset(&rangeOffset); }, {{0x0F, 54, {1, 0, 2, 0}}}},
        {"SetOutModeList", [&] { return p.SetOutModeList(list); }, {{0x15, 64, {4, 1, 0}}}},
        {"SetTalDelay", [&] { return p.SetTalDelay(&tal); }, {{0x1A, 11, {}}}},
        {"SetDeviceSN",
         [&] { return p.SetProperty(SocketProtocol::kPropDeviceSN, sn, 3); },
         {{0x18, 4, {2, 'A', 'B', 'C'}}}},
        {"SetDeviceUpgradeFlag",
         [&] { return p.SetProperty(SocketProtocol::kPropUpgradeFlag, nullptr, 0); },
         {{0x18, 1 + address.size(), {1, '1', '2', '7', '.'}}}},
        {"StartStream", [&] { return p.StartStream(); }, {{0x1B, 1, {1}}}},
        {"StopStream", [&] { return p.StopStream(); }, {{0x1B, 1, {0}}}},
    };
    // A plane-correction table of two words, so that its read goes through one data block.
    camera_.model.Update([](vcam::CameraState& s) {
        // The camera state is changed through Update before any case runs.
        s.planeTotal = 8;
        s.planeData.assign(8, 7);
    });
    // Each expectSent drains both records, so the next case starts from empty ones.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        expectSent(c.what, c.expected);
    }
}

// Every set is followed by a get of the same setting, on one connection to the virtual camera.
TEST_F(SocketProtocolTable, WhatIsSetReadsBack) {
    SocketProtocol& p = protocol_;
    // A set gets no reply: the get right after it pairs with its own reply.
    ASSERT_EQ(p.SetThreshold(25), 0);
    uint16_t threshold = 0;
    ASSERT_EQ(p.GetThreshold(&threshold), 0);
    // 25 reads back as 250, the tenfold value the set request carried.
    EXPECT_EQ(threshold, 250);

    ASSERT_EQ(p.SetDataMode(10), 0);
    uint8_t mode = 0;
    ASSERT_EQ(p.GetDataMode(&mode), 0);
    EXPECT_EQ(mode, 10);

    ASSERT_EQ(p.SetDepthRange(4), 0);
    int32_t range = 0;
    ASSERT_EQ(p.GetDepthRange(&range), 0);
    EXPECT_EQ(range, 4);

    MxWDROutputMode wdr{3, 0, 1, 1, 2, 2, 1};
    ASSERT_EQ(p.SetWDRMode(&wdr), 0);
    MxWDROutputMode wdrBack{};
    ASSERT_EQ(p.GetWDRMode(&wdrBack), 0);
    EXPECT_EQ(std::memcmp(&wdr, &wdrBack, sizeof wdr), 0);

    const uint16_t regs[2] = {0x10, 0x20};
    const uint16_t vals[2] = {0xBEEF, 0x0102};
    uint16_t back[2] = {};
    ASSERT_EQ(p.SetRegVal(regs, vals, 2), 0);
    ASSERT_EQ(p.GetRegVal(regs, back, 2), 0);
    EXPECT_EQ(back[0], 0xBEEF);
    EXPECT_EQ(back[1], 0x0102);

    // The get sends its selectors, so offsetBack needs the same 1 and 2 before it is read. All 96
    // data bytes (1 to 96) and finalValue must survive the round trip.
    OffsetRecord offset{};
    offset.selector0 = 1;
    offset.selector1 = 2;
    for (int i = 0; i < 96; ++i)
        offset.data[i] = uint8_t(i + 1);
    offset.finalValue = 0x4321;
    ASSERT_EQ(p.SetOffSet(&offset), 0);
    OffsetRecord offsetBack{};
    offsetBack.selector0 = 1;
    offsetBack.selector1 = 2;
    ASSERT_EQ(p.GetOffSet(&offsetBack), 0);
    EXPECT_EQ(std::memcmp(offset.data, offsetBack.data, sizeof offset.data), 0);
    EXPECT_EQ(offsetBack.finalValue, 0x4321);

    // The range offset of the same group is kept apart from the offsets.
    RangeOffsetRecord rangeOffset{1, {11, 12, 13, 21, 22, 23, 31, 32, 33}};
    ASSERT_EQ(p.SetRangeOffset(&rangeOffset), 0);
    RangeOffsetRecord rangeBack{1, {}};
    int32_t size = sizeof rangeBack;
    ASSERT_EQ(p.GetProperty(kPropRangeOffset, &rangeBack, &size), 0);
    // size is rewritten to the record's 19 bytes.
    EXPECT_EQ(size, 19);
    EXPECT_EQ(std::memcmp(&rangeOffset, &rangeBack, sizeof rangeBack), 0);
    // finalValue keeps 0x4321 after the range-offset set.
    ASSERT_EQ(p.GetOffSet(&offsetBack), 0);
    EXPECT_EQ(offsetBack.finalValue, 0x4321);

    Matrix3x3 m{};
    for (int i = 0; i < 9; ++i)
        m.m[i] = 1.5 * (i + 1);
    // The nine values 1.5 to 13.5 are compared exactly, so they must cross the protocol without
    // rounding.
    ASSERT_EQ(p.SetCameraIntrinsic(1, &m), 0);
    Matrix3x3 mBack{};
    ASSERT_EQ(p.GetCameraIntrinsic(1, &mBack), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mBack.m[i], m.m[i]) << i;

    TalDelayRecord tal{7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_EQ(p.SetTalDelay(&tal), 0);
    TalDelayRecord talBack{};
    ASSERT_EQ(p.GetTalDelay(&talBack), 0);
    EXPECT_EQ(std::memcmp(&tal, &talBack, sizeof tal), 0);

    uint8_t list[34] = {1, 3, 0, 2, 11};
    ASSERT_EQ(p.SetOutModeList(list), 0);
    uint8_t listBack[34] = {1};
    ASSERT_EQ(p.GetOutModeList(listBack, sizeof listBack), 0);
    // Only the first five bytes are compared: the marker-like first byte, the count 3 and the
    // items.
    EXPECT_EQ(std::memcmp(list, listBack, 5), 0);

    LensRecord lens{2, 1, 1280, 720, 30, 2};
    ASSERT_EQ(p.SetLens(&lens), 0);
    LensRecord lensBack{};
    // GetLens sends the type, so it is preset before the read; only width and height are checked.
    lensBack.type = 2;
    ASSERT_EQ(p.GetLens(&lensBack), 0);
    EXPECT_EQ(lensBack.width, 1280);
    EXPECT_EQ(lensBack.height, 720);

    const char version[] = "NET_2.0";
    ASSERT_EQ(p.SetProperty(SocketProtocol::kPropSoftVer, version, int32_t(sizeof version - 1)), 0);
    char text[12];
    // The 0x7E filler shows writes past size. Size 8 covers the seven characters plus a terminator
    // at index 7, so text[8] must keep 0x7E.
    std::memset(text, 0x7E, sizeof text);
    size = 8;  // seven characters and their terminator; the rest of the buffer is not touched
    ASSERT_EQ(p.GetProperty(SocketProtocol::kPropSoftVer, text, &size), 0);
    EXPECT_STREQ(text, version);
    EXPECT_EQ(text[8], 0x7E);

    // Null and 0 are passed, yet the camera receives the client address as seen by the transport.
    // The table's SetDeviceUpgradeFlag request has 1 + 9 bytes, and this get reads it back.
    ASSERT_EQ(p.SetProperty(SocketProtocol::kPropUpgradeFlag, nullptr, 0), 0);
    std::memset(text, 0, sizeof text);
    size = sizeof text - 1;
    ASSERT_EQ(p.GetProperty(SocketProtocol::kPropUpgradeFlag, text, &size), 0);
    EXPECT_STREQ(text, "127.0.0.1");

    uint8_t flash[8] = {};
    ASSERT_EQ(p.GetFlashType(flash, sizeof flash), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(flash), "nor");

    // The heartbeat's answer leaves the recorded address alone.
    ASSERT_EQ(p.GetHeartBeat(), 0);
    EXPECT_EQ(p.Socket()->ClientAddress(), "127.0.0.1");
}

// Each reply fault is armed for a single reply, and every failed get is followed by exchanges that
// must succeed. The channel must be realigned after each bad reply.
TEST_F(SocketProtocolTable, ClosedProtocolAndBadReplies) {
    SocketProtocol& p = protocol_;
    // A reply with a wrong marker fails its get alone.
    camera_.device.Faults().replyFault = vcam::ReplyFault::WrongMarker;
    camera_.device.Faults().faultyReplies = 1;
    uint16_t threshold = 0;
    EXPECT_EQ(p.GetThreshold(&threshold), -1);
    EXPECT_EQ(p.GetThreshold(&threshold), 0);

    for (auto fault :
         {vcam::ReplyFault::WrongType, vcam::ReplyFault::HugeLength, vcam::ReplyFault::CountBeyond}) {
        camera_.device.Faults().replyFault = fault;
        camera_.device.Faults().faultyReplies = 1;
        EXPECT_EQ(p.GetThreshold(&threshold), -1) << int(fault);
        // Setting 30 and reading 300 shows the next get pairs with its own reply, not with
        // leftovers of the faulty one.
        ASSERT_EQ(p.SetThreshold(30), 0);
        EXPECT_EQ(p.GetThreshold(&threshold), 0) << int(fault);
        EXPECT_EQ(threshold, 300) << int(fault);
    }

    // A silent camera fails within the reply time-out; the next answer is the right one.
    camera_.device.Faults().muteCommands = true;
    EXPECT_NE(p.GetHeartBeat(), 0);
    camera_.device.Faults().muteCommands = false;
    ASSERT_EQ(p.SetThreshold(31), 0);
    ASSERT_EQ(p.GetThreshold(&threshold), 0);
    EXPECT_EQ(threshold, 310);

    int32_t size = 0;
    RangeOffsetRecord r{};
    // An id the protocol does not take, and a heartbeat set, both return -255.
    EXPECT_EQ(p.GetProperty(0x0E000018, &r, &size), -255);
    EXPECT_EQ(p.SetProperty(SocketProtocol::kPropHeartBeat, &r, 0), -255);

    // Emptied here so that the final check sees only requests made after the close.
    camera_.device.TakeRequests();
    // After the close, stream control, sets and property gets fail with -1.
    ASSERT_EQ(p.CloseDevice(), 0);
    EXPECT_EQ(p.StartStream(), -1);
    EXPECT_EQ(p.StopStream(), -1);
    EXPECT_EQ(p.SetThreshold(5), -1);
    EXPECT_EQ(p.GetProperty(SocketProtocol::kPropDeviceSN, &r, &size), -1);
    // The size of a range-offset get is reported also when the read failed.
    size = 19;
    EXPECT_NE(p.GetProperty(kPropRangeOffset, &r, &size), 0);
    EXPECT_EQ(size, 19);
    // None of the failed calls reached the camera.
    EXPECT_TRUE(camera_.device.TakeRequests().empty());
}

// A scripted peer answers instead of the camera, so each list reply's bytes are chosen by the
// case. Every GetOutModeList sends a 0x15 select and a 0x95 read before it takes the reply.
TEST(SocketProtocolReplies, ListRepliesAreCheckedBeforeUse) {
    TempBus bus;
    LoopbackPeer peer;
    SessionInfo session = sessionAt(0);
    session.network.cmdPort = peer.cmdPort();
    session.network.dataPort = peer.dataPort();
    SocketProtocol p(&session);
    ASSERT_EQ(p.OpenDevice(), 0);
    ASSERT_TRUE(peer.accept());
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        int rc;
    };
    // A 64-byte reply with 4 in byte 0 and a count of 61 in byte 3.
    std::vector<uint8_t> tooMany(64, 0);
    tooMany[0] = 4;
    tooMany[3] = 61;
    const Case cases[] = {
        {"list of three", {4, 1, 0, 3, 10, 11, 12}, 0},
        {"reply not beginning with 4", {5, 1, 0, 3, 10, 11, 12}, -1},
        {"count above the block", tooMany, -1},
        {"count above the record", {4, 1, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1},
    };
    for (const auto& c : cases) {
        // Reads both requests, then answers the read. Each request must be an 11-byte header plus
        // a 64-byte payload with its command id at index 9, as the RequestBytes frames show.
        auto camera = std::async(std::launch::async, [&] {
            const auto select = peer.readRequest();
            const auto read = peer.readRequest();
            peer.writeCmd(LoopbackPeer::reply(0x95, c.reply));
            return select.size() == 11 + 64 && read.size() == 11 + 64 && select[9] == 0x15 && read[9] == 0x95;
        });
        // Byte 0 is 1, and the rest is 0xEE filler. On success the count 3 lands in record[1] and
        // items 10, 11, 12 fill record[2..4], leaving record[5] untouched. On failure record[1]
        // keeps its filler.
        uint8_t record[6] = {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(p.GetOutModeList(record, sizeof record), c.rc) << c.what;
        EXPECT_TRUE(camera.get()) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(record[1], 3) << c.what;
            EXPECT_EQ(record[4], 12) << c.what;
            EXPECT_EQ(record[5], 0xEE) << c.what;
        } else {
            EXPECT_EQ(record[1], 0xEE) << c.what;  // untouched
        }
    }
}
