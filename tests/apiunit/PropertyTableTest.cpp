// The generic property get and set over a session that records every operation they call: for
// every property id, the room a get needs and whether it reports it, the session operation each
// direction reaches, the payload sizes a set takes, and what reaches the caller of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/PropertyAccess.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "session/BaseSession.h"
#include "support/TempBus.h"

namespace {

// A session without a camera: each operation the property functions call is written down with
// the bytes it was handed, fills what it reads with a pattern and returns result.
class RecordingSession : public BaseSession {
public:
    // Built from an empty session info with no protocol and no pre-processing object, so the
    // values the property functions receive come from the overrides below.
    RecordingSession() : BaseSession(SessionInfo{}, nullptr, nullptr) {}

    // One entry per session operation reached: the operation's name, then either the bytes it was
    // handed as hex or, for the text reads, the count it was given. get() and set() clear it
    // first, so after one call it holds only what that call reached.
    std::vector<std::string> calls;
    // Returned by every recorded operation except GetPulseCountScaled. The tests switch it between
    // 0 and -1 to see whether a session failure reaches the caller.
    int result = 0;

    // Text reads log the count they were given, not the buffer, and then fill that many bytes with
    // the pattern.
    int GetSN(uint8_t* b, int32_t n) override { return text("GetSN", b, n); }
    int GetFWVer(uint8_t* b, int32_t n) override { return text("GetFWVer", b, n); }
    int GetHWVer(uint8_t* b, int32_t n) override { return text("GetHWVer", b, n); }
    int GetPCBA(uint8_t* b, int32_t n) override { return text("GetPCBA", b, n); }
    int GetFlashType(uint8_t* b, int32_t n) override { return text("GetFlashType", b, n); }
    // The logged name is the id as eight upper-case hex digits. For example, 0x0E000011 gives
    // "GetProperty 0E000011", the prefix kRows expects. The longest name is 21 characters with its
    // terminator, which fits in 32.
    int GetProperty(uint32_t id, void* record, int32_t* size) override {
        char name[32];
        std::snprintf(name, sizeof name, "GetProperty %08X", id);
        // The frame record is logged by name only and gets four fields set. It is not dumped or
        // pattern-filled through *size like the other records.
        if (id == api::kPropFrameRecord) {
            // The pipeline's frame header: a few fields, no buffer.
            calls.push_back(name);
            auto* frame = static_cast<Frame*>(record);
            frame->frameIndex = 7;
            frame->frameType = kFrameDepth;
            frame->width = 640;
            frame->height = 480;
            return result;
        }
        // The incoming bytes are logged before fill overwrites them, so the entry shows what the
        // caller sent, including the selector in byte 0.
        note(name, record, static_cast<std::size_t>(*size));
        // A list record keeps its selector and holds three entries.
        auto* bytes = static_cast<uint8_t*>(record);
        // The fill starts at byte 1, so the selector in byte 0 stays as it was handed in. The rest
        // becomes 0x40, 0x41, and so on.
        fill(bytes + 1, static_cast<std::size_t>(*size) - 1);
        // For the two list ids, byte 1 is then overwritten with an entry count of 3.
        if (id == kPropOutModeList || id == kPropDepthRangeList) bytes[1] = 3;
        return result;
    }
    // Each fixed-record read logs the record's incoming bytes (sizeof the record) and then fills
    // the whole record with the pattern.
    int GetHTP(HtpRecord* r) override { return read("GetHTP", r); }
    int GetOffSet(OffsetRecord* r) override { return read("GetOffSet", r); }
    int GetCameraMeasuringRange(MxMeasuringRange* r) override { return read("GetCameraMeasuringRange", r); }
    // Only kLensDepth is labelled depth; any other sensor value is logged as colour. Row
    // 0xF0000004 expects the depth label.
    int GetCameraIntrinsic(int32_t sensor, Matrix3x3* m) override {
        return read(sensor == kLensDepth ? "GetCameraIntrinsic depth" : "GetCameraIntrinsic colour", m);
    }
    int GetCameraDistortion(int32_t sensor, DistortionCoefficients* d) override {
        return read(sensor == kLensDepth ? "GetCameraDistortion depth" : "GetCameraDistortion colour", d);
    }
    int GetCameraRotation(Matrix3x3* m) override { return read("GetCameraRotation", m); }
    int GetCameraTransfer(TransferVector* v) override { return read("GetCameraTransfer", v); }
    int GetCameraE(Matrix3x3* m) override { return read("GetCameraE", m); }
    int GetCameraF(Matrix3x3* m) override { return read("GetCameraF", m); }
    int GetDataMode(uint8_t* v) override { return read("GetDataMode", v); }
    int GetLDEnable(uint16_t* v) override { return read("GetLDEnable", v); }
    int GetISAEnable(uint8_t* v) override { return read("GetISAEnable", v); }
    int GetTALEnable(uint16_t* v) override { return read("GetTALEnable", v); }
    int GetWorkMode(WorkModeRecord* r) override { return read("GetWorkMode", r); }
    int GetGMM(GmmReply* r) override { return read("GetGMM", r); }
    int GetACCSensitivity(ImuSensitivity* r) override { return read("GetACCSensitivity", r); }
    int GetGyroSensitivity(ImuSensitivity* r) override { return read("GetGyroSensitivity", r); }
    // This one ignores result and always returns 12.5. That is why the get test expects success
    // for 0xF0000012 even when result is -1.
    float GetPulseCountScaled() override {
        calls.push_back("GetPulseCountScaled");
        return 12.5f;
    }
    int GetLens(LensRecord* r) override { return read("GetLens", r); }
    int GetPulseCountConfig(PulseCountReply* r) override { return read("GetPulseCountConfig", r); }
    int GetACCOffset(ImuOffset* r) override { return read("GetACCOffset", r); }
    int GetGyroOffset(ImuOffset* r) override { return read("GetGyroOffset", r); }
    int GetACCOffsetTemp(ImuOffsetTemp* r) override { return read("GetACCOffsetTemp", r); }
    int GetGyroOffsetTemp(ImuOffsetTemp* r) override { return read("GetGyroOffsetTemp", r); }
    int GetMeasuringStatus(MeasuringStatusAnswer* r) override { return read("GetMeasuringStatus", r); }
    int GetPulseCount(uint16_t* v) override { return read("GetPulseCount", v); }

    // Text writes log exactly the n bytes the API passed, so the entry's length shows the payload
    // size chosen for the set.
    int SetSN(const uint8_t* b, int32_t n) override { return write("SetSN", b, n); }
    int SetPCBA(const uint8_t* b, int32_t n) override { return write("SetPCBA", b, n); }
    // The payload is logged at the size the API passed. The same hex-id naming as GetProperty
    // gives the "SetProperty 0E0000xx" prefixes kRows expects.
    int SetProperty(uint32_t id, const void* record, int32_t size) override {
        char name[32];
        std::snprintf(name, sizeof name, "SetProperty %08X", id);
        return write(name, record, size);
    }
    // Value setters log sizeof the value they take: 1 byte for SetDataMode, 2 for SetLDEnable.
    // Record setters log the whole record they point to.
    int SetDataMode(uint8_t v) override { return value("SetDataMode", v); }
    int SetHTP(const HtpRecord* r) override { return value("SetHTP", *r); }
    int SetOffSet(const OffsetRecord* r) override { return value("SetOffSet", *r); }
    int SetMeasuringRange(const MxMeasuringRange* r) override { return value("SetMeasuringRange", *r); }
    int SetCameraIntrinsic(int32_t sensor, const Matrix3x3* m) override {
        return value(sensor == kLensDepth ? "SetCameraIntrinsic depth" : "SetCameraIntrinsic colour", *m);
    }
    int SetCameraDistortion(int32_t sensor, const DistortionCoefficients* d) override {
        return value(sensor == kLensDepth ? "SetCameraDistortion depth" : "SetCameraDistortion colour", *d);
    }
    int SetCameraRotation(const Matrix3x3* m) override { return value("SetCameraRotation", *m); }
    int SetCameraTransfer(const TransferVector* v) override { return value("SetCameraTransfer", *v); }
    int SetCameraE(const Matrix3x3* m) override { return value("SetCameraE", *m); }
    int SetCameraF(const Matrix3x3* m) override { return value("SetCameraF", *m); }
    int SetLDEnable(uint16_t v) override { return value("SetLDEnable", v); }
    int SetISAEnable(uint8_t v) override { return value("SetISAEnable", v); }
    int SetTALEnable(uint16_t v) override { return value("SetTALEnable", v); }
    // The mode's four bytes are copied in host order, followed by v, for five bytes in all. This
    // matches the 5-byte minimum of row 0xF000000B.
    int SetWorkMode(int32_t mode, uint8_t v) override {
        uint8_t both[5];
        std::memcpy(both, &mode, 4);
        both[4] = v;
        return value("SetWorkMode", both);
    }
    int SetIRS2Enable(uint16_t v) override { return value("SetIRS2Enable", v); }
    // The gain is packed low byte first, then the high byte, then the option. For example, gain
    // 500 (0x01F4) with option 0 is logged as F4 01 00.
    int SetGMMGain(uint16_t gain, uint8_t option) override {
        const uint8_t both[3] = {static_cast<uint8_t>(gain), static_cast<uint8_t>(gain >> 8), option};
        return value("SetGMMGain", both);
    }
    int SetGMM(const GmmRecord& r) override { return value("SetGMM", r); }
    int SetACCSensitivity(const ImuSensitivity* r) override { return value("SetACCSensitivity", *r); }
    int SetGyroSensitivity(const ImuSensitivity* r) override { return value("SetGyroSensitivity", *r); }
    int SetImuDataMode(uint8_t v) override { return value("SetImuDataMode", v); }
    int SetLens(const LensRecord* r) override { return value("SetLens", *r); }
    int SetPulseCountConfig(const PulseCountRecord& r) override { return value("SetPulseCountConfig", r); }
    int SetACCOffset(const ImuOffset* r) override { return value("SetACCOffset", *r); }
    int SetGyroOffset(const ImuOffset* r) override { return value("SetGyroOffset", *r); }
    int SetACCOffsetTemp(const ImuOffsetTemp* r) override { return value("SetACCOffsetTemp", *r); }
    int SetGyroOffsetTemp(const ImuOffsetTemp* r) override { return value("SetGyroOffsetTemp", *r); }
    int SetMeasuringStatus(const MeasuringStatusRequest& r) override {
        return value("SetMeasuringStatus", r);
    }
    int SetPulseCount(uint16_t v) override { return value("SetPulseCount", v); }
    int SetThreshold(uint16_t v) override { return value("SetThreshold", v); }

private:
    // Byte i becomes 0x40 + i, truncated to eight bits. Within the 128-byte buffer this reaches at
    // most 0xBF, so the pattern never wraps.
    static void fill(uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(0x40 + i);
    }
    // Builds "name XX XX ..." with one space-prefixed pair of hex digits per byte. hex[4] holds
    // the space, two digits and the terminator. For example, bytes {0x01, 0xAB} give "name 01 AB".
    void note(const std::string& name, const void* p, std::size_t n) {
        std::string line = name;
        for (std::size_t i = 0; i < n; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", static_cast<const uint8_t*>(p)[i]);
            line += hex;
        }
        calls.push_back(line);
    }
    template <typename Record>
    int read(const char* name, Record* r) {
        // Logged before the fill so the entry records what the caller left in the record, not the
        // pattern.
        note(name, r, sizeof *r);
        fill(reinterpret_cast<uint8_t*>(r), sizeof *r);
        return result;
    }
    // The count is logged in decimal after a space. For example, a 128-byte read of the serial
    // gives "GetSN 128".
    int text(const char* name, uint8_t* b, int32_t n) {
        calls.push_back(std::string(name) + " " + std::to_string(n));
        fill(b, static_cast<std::size_t>(n));
        return result;
    }
    template <typename Record>
    int value(const char* name, const Record& r) {
        // Only logs the value and reports result; nothing is written back, because setters take
        // their input by value or const.
        note(name, &r, sizeof r);
        return result;
    }
    // Takes a std::string so both fixed names and the formatted SetProperty names can pass
    // through.
    int write(const std::string& name, const void* p, int32_t n) {
        note(name, p, static_cast<std::size_t>(n));
        return result;
    }
};

// Marks a set with no upper size limit. The test then probes -1 as the second wrong size and uses
// 128, the buffer length, as the largest valid one.
constexpr int32_t kAny = 0x7FFFFFFF;

// One property id, with what its get and its set are expected to reach and the sizes each accepts.
struct Row {
    uint32_t id;
    const char* get;  // the operation a get reaches; nullptr: not readable
    // One byte less than this is refused with MX_STATUS_INVALID_SIZE before the session is asked.
    int32_t getRoom;  // the room a get needs
    bool getReports;  // a fixed record: the get reports getRoom as its size
    const char* set;  // the operation a set reaches; nullptr: not writable
    // The inclusive range of payload sizes a set accepts. It is 0 and 0 for ids that cannot be
    // written.
    int32_t setMin, setMax;
    bool setReports;  // the session's result reaches the caller of a set
};

// clang-format off
const Row kRows[] = {
    {5,          "GetSN",                     1,   false, "SetSN",                      0,   63,   true},
    {6,          "GetFWVer",                  1,   false, nullptr,                      0,   0,    true},
    {7,          "GetHWVer",                  1,   false, nullptr,                      0,   0,    true},
    {8,          nullptr,                     0,   false, "SetDataMode",                1,   1,    true},
    {9,          "GetProperty 0E000001",      2,   false, "SetProperty 0E000001",       2,   62,   true},
    {10,         "GetProperty 0E000002",      2,   false, "SetProperty 0E000002",       2,   62,   true},
    {11,         "GetProperty 0E000011",      1,   false, "SetProperty 0E000011",       0,   63,   true},
    {12,         "GetProperty 0E000012",      1,   false, "SetProperty 0E000012",       0,   63,   true},
    {13,         "GetProperty 0E000013",      1,   false, "SetProperty 0E000013",       0,   63,   true},
    {14,         "GetProperty 0E000014",      1,   false, "SetProperty 0E000014",       0,   63,   true},
    {15,         "GetProperty 0E000015",      1,   false, "SetProperty 0E000015",       0,   63,   true},
    {16,         "GetProperty 0E000016",      1,   false, "SetProperty 0E000016",       0,   63,   true},
    {17,         "GetProperty 0E000017",      6,   false, "SetProperty 0E000017",       6,   6,    true},
    {18,         "GetProperty 0E000018",      1,   false, nullptr,                      0,   0,    true},
    {19,         "GetProperty 0E000019",      1,   false, "SetProperty 0E000019",       12,  12,   true},
    {0x0E000003, "GetProperty 0E000003",      33,  false, nullptr,                      0,   0,    true},
    {0x0E000004, "GetProperty 0E000004",      11,  false, "SetProperty 0E000004",       11,  11,   true},
    {0xF0000001, "GetHTP",                    37,  true,  "SetHTP",                     37,  37,   true},
    {0xF0000002, "GetOffSet",                 100, true,  "SetOffSet",                  100, 100,  true},
    {0xF0000003, "GetCameraMeasuringRange",   19,  true,  "SetMeasuringRange",          19,  19,   true},
    {0xF0000004, "GetCameraIntrinsic depth",  76,  true,  "SetCameraIntrinsic depth",   76,  76,   true},
    {0xF0000005, "GetDataMode",               1,   true,  "SetDataMode",                1,   1,    true},
    {0xF0000006, "GetLDEnable",               2,   true,  "SetLDEnable",                2,   2,    true},
    {0xF0000007, "GetISAEnable",              1,   true,  "SetISAEnable",               1,   1,    true},
    {0xF0000008, "GetTALEnable",              2,   true,  "SetTALEnable",               2,   2,    true},
    {0xF000000A, "GetPCBA",                   1,   false, "SetPCBA",                    0,   63,   true},
    {0xF000000B, "GetWorkMode",               5,   true,  "SetWorkMode",                5,   kAny, true},
    {0xF000000C, "GetGMM",                    2,   true,  "SetIRS2Enable",              2,   kAny, true},
    {0xF000000D, "GetGMM",                    2,   true,  "SetGMMGain",                 3,   kAny, true},
    {0xF000000E, "GetGMM",                    24,  true,  "SetGMM",                     24,  kAny, true},
    {0xF000000F, "GetACCSensitivity",         36,  true,  "SetACCSensitivity",          36,  kAny, false},
    {0xF0000010, "GetGyroSensitivity",        36,  true,  "SetGyroSensitivity",         36,  kAny, true},
    {0xF0000011, nullptr,                     0,   false, "SetImuDataMode",             4,   kAny, true},
    {0xF0000012, "GetPulseCountScaled",       4,   true,  nullptr,                      0,   0,    true},
    {0xF0000013, "GetLens",                   8,   false, "SetLens",                    8,   8,    true},
    {0xF0000014, "GetPulseCountConfig",       20,  false, "SetPulseCountConfig",        3,   5,    true},
    {0xF0000015, "GetACCOffset",              15,  true,  "SetACCOffset",               15,  kAny, true},
    {0xF0000016, "GetGyroOffset",             15,  true,  "SetGyroOffset",              15,  kAny, true},
    {0xF0000017, "GetACCOffsetTemp",          11,  true,  "SetACCOffsetTemp",           11,  kAny, true},
    {0xF0000018, "GetGyroOffsetTemp",         11,  true,  "SetGyroOffsetTemp",          11,  kAny, false},
    {0xF0000019, "GetFlashType",              1,   false, nullptr,                      0,   0,    true},
    {0xF000001A, "GetMeasuringStatus",        10,  false, "SetMeasuringStatus",         2,   2,    true},
    {0xFFFFFFFD, "GetPulseCount",             2,   true,  "SetPulseCount",              2,   kAny, true},
    {0xFFFFFFFE, nullptr,                     0,   false, "SetThreshold",               2,   kAny, true},
};
// clang-format on

const uint32_t kUnknownIds[] = {0,          4,          20,         0x0E000000, 0x0E000001, 0x0E000002,
                                0x0E000005, 0xF0000000, 0xF0000009, 0xF000001B, 0xFFFFFFFC};

// Each test runs the property functions against a fresh RecordingSession over one shared 128-byte
// buffer.
class PropertyTable : public ::testing::Test {
protected:
    // The log is opened and closed around every test, so each test writes into its own folder's
    // log.
    void SetUp() override { LogCustom::instance().Init(); }
    void TearDown() override { LogCustom::instance().close(); }

    // *size is both in and out: it goes in as the room and comes back as whatever the property
    // function left. The rooms used never exceed 128, the buffer's length.
    int get(uint32_t id, int32_t room, int32_t* size) {
        session_.calls.clear();
        buffer_.assign(128, 0);
        *size = room;
        return api::getProperty(session_, id, buffer_.data(), size);
    }
    // The buffer is zeroed, so a set's payload is all zero bytes. Only the size varies.
    int set(uint32_t id, int32_t size) {
        session_.calls.clear();
        buffer_.assign(128, 0);
        return api::setProperty(session_, id, buffer_.data(), size);
    }

    TempBus folders_;  // the log goes to the test's own application-data folder
    RecordingSession session_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

// Walks every row of kRows, checking the get side and then the set side with session results of 0
// and -1.
TEST_F(PropertyTable, EveryIdReachesItsOperationWithItsSizes) {
    for (const Row& row : kRows) {
        // The id is printed in hex on every failure inside this iteration.
        SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << row.id);
        int32_t size = 0;
        if (row.get == nullptr) {
            // An unreadable id is refused with the room untouched and no operation asked.
            EXPECT_EQ(get(row.id, 128, &size), MX_STATUS_PROPERTY_NOT_READABLE);
            EXPECT_EQ(size, 128);
            EXPECT_TRUE(session_.calls.empty());
        } else {
            // Too little room: refused before anything is asked, the size needed told for a fixed
            // record.
            EXPECT_EQ(get(row.id, row.getRoom - 1, &size), MX_STATUS_INVALID_SIZE);
            // Only a fixed record reports the room it needs. For example, id 0xF0000002 given 99
            // gets size 100 back, while id 5 given 0 keeps 0.
            EXPECT_EQ(size, row.getReports ? row.getRoom : row.getRoom - 1);
            EXPECT_TRUE(session_.calls.empty());
            // A fixed record in exactly its room; the others in a roomy buffer, whose size stays.
            const int32_t room = row.getReports ? row.getRoom : 128;
            for (int result : {0, -1}) {
                session_.result = result;
                const int want =
                    result == 0 || row.id == 0xF0000012u ? MX_STATUS_OK : MX_STATUS_INTERNAL_ERROR;
                EXPECT_EQ(get(row.id, room, &size), want) << result;
                // The size stays the room both on success and when the session fails.
                EXPECT_EQ(size, room);
                ASSERT_EQ(session_.calls.size(), 1u);
                // rfind with position 0 tests whether the entry starts with the expected name; the
                // hex dump follows the name.
                EXPECT_EQ(session_.calls[0].rfind(row.get, 0), 0u) << session_.calls[0];
            }
            session_.result = 0;
        }

        if (row.set == nullptr) {
            // An id that cannot be written refuses even a 4-byte payload and sends nothing.
            EXPECT_EQ(set(row.id, 4), MX_STATUS_PROPERTY_NOT_WRITABLE);
            EXPECT_TRUE(session_.calls.empty());
            continue;
        }
        // One size below the range and one above it. With no upper limit, -1 stands in as a second
        // out-of-range size. For row 9 these are 1 and 63; for rows with a minimum of 0, both are
        // -1.
        for (int32_t wrong : {row.setMin - 1, row.setMax == kAny ? -1 : row.setMax + 1}) {
            EXPECT_EQ(set(row.id, wrong), MX_STATUS_INVALID_SIZE) << wrong;
            EXPECT_TRUE(session_.calls.empty()) << "a refused size sends nothing";
        }
        // Both ends of the range, capped at the 128-byte buffer. For example, row 5 sends 0 and
        // 63, and row 0xF000000B sends 5 and 128.
        for (int32_t size : {row.setMin, std::min(row.setMax, 128)}) {
            for (int result : {0, -1}) {
                session_.result = result;
                // Rows with setReports false (0xF000000F and 0xF0000018) expect success even when
                // the session returns -1.
                const int want = result == 0 || !row.setReports ? MX_STATUS_OK : MX_STATUS_INTERNAL_ERROR;
                EXPECT_EQ(set(row.id, size), want) << size << " " << result;
                ASSERT_EQ(session_.calls.size(), 1u);
                EXPECT_EQ(session_.calls[0].rfind(row.set, 0), 0u) << session_.calls[0];
            }
        }
        // Reset so the next row's get starts with a succeeding session.
        session_.result = 0;
    }
}

// kUnknownIds includes 0x0E000001 and 0x0E000002. Ids 9 and 10 reach the session under those
// numbers, yet the raw numbers are not accepted as property ids.
TEST_F(PropertyTable, IdsOutsideTheTableAreRefused) {
    for (uint32_t id : kUnknownIds) {
        SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << id);
        int32_t size = 0;
        EXPECT_EQ(get(id, 128, &size), MX_STATUS_PROPERTY_NOT_READABLE);
        EXPECT_EQ(set(id, 4), MX_STATUS_PROPERTY_NOT_WRITABLE);
        // Only the set is checked here, because set() cleared the log the get had left.
        EXPECT_TRUE(session_.calls.empty());
    }
    // The no-operation id takes any size and asks nothing; it cannot be read.
    int32_t size = 0;
    EXPECT_EQ(get(MxPropertyNoOperation, 128, &size), MX_STATUS_PROPERTY_NOT_READABLE);
    // Even -1 and 200, which fall outside the 128-byte buffer, succeed, because nothing is read or
    // sent.
    for (int32_t bytes : {-1, 0, 7, 200}) {
        EXPECT_EQ(set(MxPropertyNoOperation, bytes), MX_STATUS_OK);
        EXPECT_TRUE(session_.calls.empty());
    }
}
