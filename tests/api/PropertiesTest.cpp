// The generic property get and set: the order of their checks, the payload size of every id,
// the calibration selectors and bad input.
#include <cstring>

#include "ApiSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Ids that both the get and the set refuse, checked together at the end of
// BadInputGivesItsCodeAndALogLine. Several sit next to served ids in the tables below: 0xF0000009
// between 0xF0000008 and 0xF000000A, 0xF000001B after 0xF000001A, and 0xFFFFFFFC just below
// 0xFFFFFFFD.
constexpr int32_t kUnknownIds[] = {0,
                                   4,
                                   20,
                                   0x0E000002,
                                   0x12345678,
                                   static_cast<int32_t>(0xF0000009),
                                   static_cast<int32_t>(0xF000001B),
                                   static_cast<int32_t>(0xFFFFFFFC)};

// Opens the first camera for every test and drains the transfers the opening made, so
// cameraSawCommands reports only what a test's own calls sent.
class Properties : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        handle_ = openFirst();
        ASSERT_NE(handle_, nullptr);
        camera_->camera.model.TakeTransfers();
    }
    // Whether the camera saw any command since the last call.
    bool cameraSawCommands() { return !camera_->camera.model.TakeTransfers().empty(); }

    MxDeviceHandle handle_ = nullptr;
};

}  // namespace

// Each case breaks several rules at once, and the expected code shows which check wins: handle and
// session first, then buffer, then id, then size.
TEST_F(Properties, ChecksComeInTheirOrder) {
    uint8_t buffer[128] = {};
    int32_t size = 1;
    // A handle value not obtained from Mx2_OpenDevice.
    const MxDeviceHandle stale = reinterpret_cast<MxDeviceHandle>(uintptr_t{0x5555});
    struct Case {
        const char* what;
        MxDeviceHandle handle;
        int session;
        int32_t id;
        void* buffer;
        int32_t* size;  // get
        int32_t setSize;
        int get, set;
    };
    // In the null-size case the set still has its buffer, so it passes the buffer check and fails
    // on the unknown id 1234. The write-only threshold's set accepts 7 bytes, and the read-only
    // firmware version's get reads into 64.
    const Case cases[] = {
        // The handle first, whatever else is wrong.
        {"null handle", nullptr, 0, 1234, nullptr, nullptr, -1, MX_STATUS_INVALID_HANDLE,
         MX_STATUS_INVALID_HANDLE},
        {"stale handle", stale, 0, MxPropertyThreshold, buffer, &size, 2, MX_STATUS_INVALID_HANDLE,
         MX_STATUS_INVALID_HANDLE},
        {"no session", handle_, 3, MxPropertyThreshold, buffer, &size, 2, MX_STATUS_INVALID_HANDLE,
         MX_STATUS_INVALID_HANDLE},
        // Then the buffer, before the id.
        {"null buffer", handle_, 0, 1234, nullptr, &size, 2, MX_STATUS_PROPERTY_BUFFER_MISSING,
         MX_STATUS_PROPERTY_BUFFER_MISSING},
        {"null size", handle_, 0, 1234, buffer, nullptr, 2, MX_STATUS_PROPERTY_BUFFER_MISSING,
         MX_STATUS_PROPERTY_NOT_WRITABLE},
        // Then the id, before the size.
        {"unknown id, bad size", handle_, 0, 1234, buffer, &size, -5, MX_STATUS_PROPERTY_NOT_READABLE,
         MX_STATUS_PROPERTY_NOT_WRITABLE},
        {"write-only id", handle_, 0, MxPropertyThreshold, buffer, &size, 7, MX_STATUS_PROPERTY_NOT_READABLE,
         MX_STATUS_OK},
        {"read-only id, bad size", handle_, 0, MxPropertyFirmwareVersion, buffer, &size, -1, MX_STATUS_OK,
         MX_STATUS_PROPERTY_NOT_WRITABLE},
        // Then the size, before anything is sent.
        {"wrong size", handle_, 0, MxPropertyPrivateHTP, buffer, &size, 36, MX_STATUS_OK,
         MX_STATUS_INVALID_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset each round because a get may overwrite the size with the record's.
        size = 64;
        EXPECT_EQ(Mx2_GetProperty(c.handle, c.session, c.id, c.buffer, c.size), c.get);
        EXPECT_EQ(Mx2_SetProperty(c.handle, c.session, c.id, c.buffer, c.setSize), c.set);
    }
}

TEST_F(Properties, EveryIdHasItsPayloadSize) {
    struct Case {
        uint32_t id;
        int32_t getWrites;  // the size after a get; 0: the get is refused (-6)
        int32_t setNeeds;   // the payload a set needs; 0: the set is refused (-7)
        bool exact;         // the set needs exactly setNeeds bytes (else at least)
    };
    // The uneven entries: 0xF000000D reads 2 bytes but a set needs at least 3, and 0xF0000012 is
    // read-only. 0xF0000011, 0xFFFFFFFE and 8 are set-only.
    const Case cases[] = {
        {0xF0000001, 37, 37, true},
        {0xF0000002, 100, 100, true},
        {0xF0000003, 19, 19, true},
        {0xF0000004, 76, 76, true},
        {0xF0000005, 1, 1, true},
        {0xF0000006, 2, 2, true},
        {0xF0000007, 1, 1, true},
        {0xF0000008, 2, 2, true},
        {0xF000000B, 5, 5, false},
        {0xF000000C, 2, 2, false},
        {0xF000000D, 2, 3, false},
        {0xF000000E, 24, 24, false},
        {0xF000000F, 36, 36, false},
        {0xF0000010, 36, 36, false},
        {0xF0000011, 0, 4, false},
        {0xF0000012, 4, 0, false},
        {0xF0000015, 15, 15, false},
        {0xF0000016, 15, 15, false},
        {0xF0000017, 11, 11, false},
        {0xF0000018, 11, 11, false},
        {0xFFFFFFFD, 2, 2, false},
        {0xFFFFFFFE, 0, 2, false},
        {8, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << c.id);
        const int32_t id = static_cast<int32_t>(c.id);
        Bytes buffer(128, 0);
        int32_t size = 3;  // the get's size is an output for these ids
        // A room of 3 is below most records. A longer record is refused but still reports its
        // size, and a shorter one is read, so size ends as the record size either way. The return
        // code is checked only where the get must be refused.
        const int got = Mx2_GetProperty(handle_, 0, id, buffer.data(), &size);
        if (c.getWrites == 0) {
            EXPECT_EQ(got, MX_STATUS_PROPERTY_NOT_READABLE);
        } else {
            EXPECT_EQ(size, c.getWrites);
        }
        if (c.setNeeds == 0) {
            // A read-only id refuses any set, here one of 4 bytes, before its size matters.
            EXPECT_EQ(Mx2_SetProperty(handle_, 0, id, buffer.data(), 4), MX_STATUS_PROPERTY_NOT_WRITABLE);
            continue;
        }
        // Drains what the get sent, so the check below covers only the refused sets.
        cameraSawCommands();
        // One byte short (36 for 0xF0000001's 37-byte record) and a negative size are both
        // refused.
        EXPECT_EQ(Mx2_SetProperty(handle_, 0, id, buffer.data(), c.setNeeds - 1), MX_STATUS_INVALID_SIZE);
        EXPECT_EQ(Mx2_SetProperty(handle_, 0, id, buffer.data(), -1), MX_STATUS_INVALID_SIZE);
        // Only exact ids also refuse one byte over. The others take at least setNeeds bytes, so no
        // upper bound is tried for them here.
        if (c.exact) {
            EXPECT_EQ(Mx2_SetProperty(handle_, 0, id, buffer.data(), c.setNeeds + 1), MX_STATUS_INVALID_SIZE);
        }
        EXPECT_FALSE(cameraSawCommands()) << "a refused size sends nothing";
    }

    // Ids whose record the caller sizes: the smallest and largest payloads a set takes.
    struct Sized {
        uint32_t id;
        int32_t min, max;
    };
    // The 0..63 ranges belong to ids taking any length up to 63 bytes. 17, 19, 0x0E000004,
    // 0xF0000013 and 0xF000001A need one exact size, and 0xF0000014 takes 3 to 5.
    const Sized sized[] = {{5, 0, 63},         {11, 0, 63},        {12, 0, 63},          {16, 0, 63},
                           {17, 6, 6},         {19, 12, 12},       {0x0E000004, 11, 11}, {0xF000000A, 0, 63},
                           {0xF0000013, 8, 8}, {0xF0000014, 3, 5}, {0xF000001A, 2, 2}};
    for (const Sized& c : sized) {
        SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << c.id);
        Bytes buffer(128, 0);
        // A minimum of 0 has no size below it except -1, which the check after the upper bound
        // covers.
        if (c.min > 0) {
            EXPECT_EQ(Mx2_SetProperty(handle_, 0, int32_t(c.id), buffer.data(), c.min - 1),
                      MX_STATUS_INVALID_SIZE);
        }
        // 64 for the 0..63 ids, 6 for 0xF0000014.
        EXPECT_EQ(Mx2_SetProperty(handle_, 0, int32_t(c.id), buffer.data(), c.max + 1),
                  MX_STATUS_INVALID_SIZE);
        EXPECT_EQ(Mx2_SetProperty(handle_, 0, int32_t(c.id), buffer.data(), -1), MX_STATUS_INVALID_SIZE);
        EXPECT_FALSE(cameraSawCommands());
    }

    // The no-operation id; property ids a USB camera does not serve.
    uint8_t b[8] = {};
    int32_t size = 8;
    // The no-operation id accepts an empty set and sends nothing; its get is refused.
    EXPECT_EQ(Mx2_SetProperty(handle_, 0, MxPropertyNoOperation, b, 0), MX_STATUS_OK);
    EXPECT_FALSE(cameraSawCommands());
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyNoOperation, b, &size), MX_STATUS_PROPERTY_NOT_READABLE);
    // Ids the USB camera does not serve give MX_STATUS_NOT_SUPPORTED on a get, and the set of
    // MxPropertyDevice18 is refused as not writable.
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyMACAddress, b, &size), MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyDevice18, b, &size), MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Mx2_SetProperty(handle_, 0, MxPropertyDevice18, b, 1), MX_STATUS_PROPERTY_NOT_WRITABLE);
    // None of the refused gets changed the caller's size.
    EXPECT_EQ(size, 8);
}

// A fixed record is written whole, so a get needs room for all of it: a smaller stated room is
// refused with the size it needs, before anything is read, sent or written. The buffers are exactly
// the stated room, on the heap, so a write past them is caught.
TEST_F(Properties, FixedRecordGetsNeedRoomForTheWholeRecord) {
    struct Case {
        uint32_t id;
        int32_t record;
    };
    // The same ids and sizes as the readable entries of EveryIdHasItsPayloadSize.
    const Case cases[] = {{0xF0000001, 37}, {0xF0000002, 100}, {0xF0000003, 19}, {0xF0000004, 76},
                          {0xF0000005, 1},  {0xF0000006, 2},   {0xF0000007, 1},  {0xF0000008, 2},
                          {0xF000000B, 5},  {0xF000000C, 2},   {0xF000000D, 2},  {0xF000000E, 24},
                          {0xF000000F, 36}, {0xF0000010, 36},  {0xF0000012, 4},  {0xF0000015, 15},
                          {0xF0000016, 15}, {0xF0000017, 11},  {0xF0000018, 11}, {0xFFFFFFFD, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << c.id);
        cameraSawCommands();
        // A room of 0 and one byte short: for 0xF0000001 that is 0 and 36, and for one-byte
        // records both rounds use 0.
        for (int32_t room : {0, c.record - 1}) {
            // One byte more than the stated room, so a room of 0 still has a block to point at.
            auto small = std::make_unique<uint8_t[]>(static_cast<std::size_t>(room) + 1);
            int32_t size = room;
            EXPECT_EQ(Mx2_GetProperty(handle_, 0, int32_t(c.id), small.get(), &size), MX_STATUS_INVALID_SIZE);
            EXPECT_EQ(size, c.record) << "the refusal tells the size needed";
        }
        EXPECT_FALSE(cameraSawCommands()) << "a refused get asks the camera nothing";
        auto exact = std::make_unique<uint8_t[]>(static_cast<std::size_t>(c.record));
        std::memset(exact.get(), 0, static_cast<std::size_t>(c.record));
        int32_t size = c.record;
        // The return code is left unchecked; the size must come back as the whole record.
        Mx2_GetProperty(handle_, 0, int32_t(c.id), exact.get(), &size);
        EXPECT_EQ(size, c.record);
    }
}

// Found by fuzzing: a caller that sized its buffer from the 37 bytes the offset get used to report
// had the 100-byte record written past its end.
TEST_F(Properties, OffsetGetIntoABufferOfTheOldReportedSize) {
    std::vector<uint8_t> buffer(37, 0);
    int32_t size = 37;
    // 37 bytes of room against the offset record's 100: refused before anything is written, with
    // size set to 100.
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyPrivateOffset, buffer.data(), &size),
              MX_STATUS_INVALID_SIZE);
    EXPECT_EQ(size, 100);
    // With the reported size, the same get succeeds.
    buffer.resize(100);
    size = 100;
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyPrivateOffset, buffer.data(), &size), MX_STATUS_OK);
    EXPECT_EQ(size, 100);
}

TEST_F(Properties, CalibrationSelectors) {
    struct Case {
        uint32_t selector;
        int doubles;
    };
    // Selectors 0 to 7 and how many doubles each one's record carries: 9, 8 or 3.
    const Case cases[] = {{0, 9}, {1, 8}, {2, 9}, {3, 8}, {4, 9}, {5, 3}, {6, 9}, {7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        uint8_t record[76] = {};
        std::memcpy(record, &c.selector, 4);
        double values[9] = {};
        for (int i = 0; i < c.doubles; ++i)
            values[i] = 100.0 * (c.selector + 1) + i + 0.25;
        // Only the record's doubles are copied; the rest of the 76 bytes stays zero.
        std::memcpy(record + 4, values, sizeof(double) * c.doubles);
        ASSERT_EQ(Mx2_SetProperty(handle_, 0, MxPropertyPrivateCalibration, record, 76), 0);

        uint8_t back[76];
        // Filled with 0xAB except for the selector, so the comparison passes only if the get
        // writes every byte after it, with the unused tail as zeros.
        std::memset(back, 0xAB, sizeof back);
        std::memcpy(back, &c.selector, 4);
        int32_t size = sizeof back;
        // The get takes the selector from the buffer's first four bytes.
        ASSERT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyPrivateCalibration, back, &size), 0);
        EXPECT_EQ(size, 76);
        EXPECT_EQ(std::memcmp(back, record, 76), 0) << "payload after the values is zero";
    }
    // The calibration as the camera-parameter functions read it.
    MxCameraParameters depth{};
    ASSERT_EQ(Mx2_GetCameraParameters(handle_, 0, MX_SENSOR_DEPTH, &depth), 0);
    // From selector 0's matrix: fx is element 0 (100.25), cx element 2, fy element 4 and cy
    // element 5.
    EXPECT_DOUBLE_EQ(depth.fx, 100.25);
    EXPECT_DOUBLE_EQ(depth.cx, 102.25);
    EXPECT_DOUBLE_EQ(depth.fy, 104.25);
    EXPECT_DOUBLE_EQ(depth.cy, 105.25);
    // distortion[7] is selector 1's eighth double: 200 + 7 + 0.25.
    EXPECT_DOUBLE_EQ(depth.distortion[7], 207.25);
    MxCameraExtrinsicParameters extrinsic{};
    ASSERT_EQ(Mx2_GetCameraExtrinsicParameters(handle_, 0, &extrinsic), 0);
    // rotation[8] is selector 4's ninth double, and translation[2] is selector 5's third.
    EXPECT_DOUBLE_EQ(extrinsic.rotation[8], 508.25);
    EXPECT_DOUBLE_EQ(extrinsic.translation[2], 602.25);

    // Any other selector reads and writes nothing.
    markLog();
    uint8_t record[76];
    std::memset(record, 0xAB, sizeof record);
    // Selector 9 lies outside the eight served ones.
    const uint32_t nine = 9;
    std::memcpy(record, &nine, 4);
    int32_t size = sizeof record;
    // The get answers OK for selector 9 but fills all 72 bytes after the selector with zeros,
    // replacing the 0xAB fill.
    EXPECT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyPrivateCalibration, record, &size), 0);
    EXPECT_EQ(size, 76);
    for (int i = 4; i < 76; ++i)
        ASSERT_EQ(record[i], 0) << i;
    cameraSawCommands();
    // The set with selector 9 also returns OK, yet sends the camera nothing and logs that the
    // parameters are invalid.
    EXPECT_EQ(Mx2_SetProperty(handle_, 0, MxPropertyPrivateCalibration, record, 76), 0);
    EXPECT_FALSE(cameraSawCommands());
    EXPECT_NE(logSince().find("CameraParams is invalid!"), std::string::npos);
}

TEST_F(Properties, BadInputGivesItsCodeAndALogLine) {
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
        const char* log;
    };
    std::vector<uint8_t> buffer(128, 0);
    uint8_t* b = buffer.data();
    int32_t size = 0;
    // The calls are lambdas, so each runs only after markLog and the log search finds the line
    // that call wrote.
    const Case cases[] = {
        {"negative set size", [&] { return Mx2_SetProperty(handle_, 0, MxPropertySerialNumber, b, -3); },
         MX_STATUS_INVALID_SIZE, "size:-3 is outside 0..63"},
        {"oversize text", [&] { return Mx2_SetProperty(handle_, 0, MxPropertySerialNumber, b, 64); },
         MX_STATUS_INVALID_SIZE, "size:64 is outside 0..63"},
        {"oversize record", [&] { return Mx2_SetProperty(handle_, 0, MxPropertyPrivateLens, b, 9); },
         MX_STATUS_INVALID_SIZE, "size:9, the record is 8 bytes"},
        {"short record", [&] { return Mx2_SetProperty(handle_, 0, MxPropertyPrivateGMMGain, b, 2); },
         MX_STATUS_INVALID_SIZE, "size:2 is outside 3.."},
        {"list longer than its size",
         [&] {
             const uint8_t list[4] = {1, 5, 0, 1};
             // A 4-byte list payload is below the 7 bytes the log line gives as the minimum.
             return Mx2_SetProperty(handle_, 0, MxPropertyDataModeList, list, 4);
         },
         MX_STATUS_INVALID_SIZE, "size:4 is outside 7..62"},
        {"negative get size",
         [&] {
             size = -1;
             return Mx2_GetProperty(handle_, 0, MxPropertyFirmwareVersion, b, &size);
         },
         MX_STATUS_INVALID_SIZE, "buffer of -1 bytes, the record needs 1"},
        {"record larger than the buffer",
         [&] {
             size = 10;
             // PulseCountConfig's record is 20 bytes, so a room of 10 is refused.
             return Mx2_GetProperty(handle_, 0, MxPropertyPrivatePulseCountConfig, b, &size);
         },
         MX_STATUS_INVALID_SIZE, "buffer of 10 bytes, the record needs 20"},
        {"list larger than the buffer",
         [&] {
             size = 6;
             // With the first byte 1, the list has 9 entries. In the layout of the ini list in the
             // last test, that is 11 bytes, more than the 6 given.
             b[0] = 1;
             return Mx2_GetProperty(handle_, 0, MxPropertyDataModeList, b, &size);
         },
         MX_STATUS_INVALID_SIZE, "list of 9 entries does not fit 6 bytes"},
        {"unknown get id",
         [&] {
             size = 8;
             // kUnknownIds[5] is 0xF0000009 and kUnknownIds[4] is 0x12345678, the ids the expected
             // log lines name.
             return Mx2_GetProperty(handle_, 0, kUnknownIds[5], b, &size);
         },
         MX_STATUS_PROPERTY_NOT_READABLE, "id:0xF0000009 is not readable"},
        {"unknown set id", [&] { return Mx2_SetProperty(handle_, 0, kUnknownIds[4], b, 8); },
         MX_STATUS_PROPERTY_NOT_WRITABLE, "id:0x12345678 is not writable"},
        {"null buffer", [&] { return Mx2_SetProperty(handle_, 0, MxPropertyThreshold, nullptr, 2); },
         MX_STATUS_PROPERTY_BUFFER_MISSING, "buffer is NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        markLog();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_NE(logSince().find(c.log), std::string::npos) << logSince();
    }
    // Every unknown id is refused both ways, each time with a fresh size of 8.
    for (int32_t id : kUnknownIds) {
        size = 8;
        EXPECT_EQ(Mx2_GetProperty(handle_, 0, id, b, &size), MX_STATUS_PROPERTY_NOT_READABLE) << id;
        EXPECT_EQ(Mx2_SetProperty(handle_, 0, id, b, 8), MX_STATUS_PROPERTY_NOT_WRITABLE) << id;
    }
}

TEST_F(Properties, ListsFallBackToTheSessionsOwnWhenTheCameraCannotAnswer) {
    ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);  // the session takes its lists
    // First byte 1, as in the list case above; the get fills in the rest.
    uint8_t list[16] = {1};
    int32_t size = sizeof list;
    ASSERT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyDataModeList, list, &size), 0);
    EXPECT_EQ(list[1], 9);  // the camera's list

    // From here the camera answers no command, so the list must come from what the session took at
    // the start.
    camera_->camera.device.Faults().refuseCommands = true;
    // Cleared so that the fallback must write every byte compared below.
    std::memset(list, 0, sizeof list);
    list[0] = 1;
    ASSERT_EQ(Mx2_GetProperty(handle_, 0, MxPropertyDataModeList, list, &size), 0);
    const uint8_t ini[] = {1, 9, 0, 1, 2, 5, 6, 7, 10, 11, 12};  // ValidOutMode of the model's ini file
    EXPECT_EQ(std::memcmp(list, ini, sizeof ini), 0);
    EXPECT_EQ(size, int32_t(sizeof list));  // a caller-sized buffer keeps its size
    // Restored before TearDown calls Mx2_Shutdown.
    camera_->camera.device.Faults().refuseCommands = false;
}
