// The virtual camera checks what a host sends as a camera would: sizes and ranges it cannot make
// are refused and its state kept; and each colour stream it starts begins with a keyframe.
#include <gtest/gtest.h>

#include <vector>

#include "model/CameraModel.h"
#include "model/StatusRecord.h"
#include "stream/SceneStreamSource.h"

namespace {

constexpr uint32_t kSettingsGroup = 2;
constexpr uint32_t kLensGroup = 21;

vcam::CommandBlock lensBlock(uint16_t width, uint16_t height) {
    vcam::CommandBlock b{};
    b[0] = 2;  // the colour lens
    b[1] = 1;
    b[2] = uint8_t(width);
    b[3] = uint8_t(width >> 8);
    b[4] = uint8_t(height);
    b[5] = uint8_t(height >> 8);
    b[6] = 30;
    b[7] = 2;
    return b;
}

vcam::CommandBlock wdrBlock(uint8_t total, uint8_t r1, uint8_t r2, uint8_t r3) {
    vcam::CommandBlock b{};
    const uint8_t bytes[8] = {10, total, r1, 1, r2, 1, r3, 1};
    std::copy(bytes, bytes + 8, b.begin());
    return b;
}

// Whether an Annex B stream holds an IDR slice (NAL unit type 5).
bool holdsKeyframe(const uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i + 3 < n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1F) == 5) return true;
    return false;
}

// The payload of the colour block of a raw buffer (empty when there is none).
std::vector<uint8_t> colourPayload(const std::vector<uint8_t>& buffer) {
    std::size_t at = 0;
    while (at + 5 <= buffer.size()) {
        const uint8_t type = buffer[at];
        const bool status = type == 0x2C;
        const uint32_t length = status
                                    ? uint32_t(buffer[at + 1] | buffer[at + 2] << 8)
                                    : uint32_t(buffer[at + 1] | buffer[at + 2] << 8 | buffer[at + 3] << 16);
        const std::size_t head = status ? 3 : 5;
        if (type == 0x25 || (type >= 0x31 && type <= 0x33))
            return std::vector<uint8_t>(buffer.begin() + long(at + head),
                                        buffer.begin() + long(at + head + length));
        at += head + length;
    }
    return {};
}

}  // namespace

// Found by fuzzing the camera's requests: a colour lens of any size made the stream render an
// image of that size (gigabytes for 65535 x 65535).
TEST(HostBounds, ColourLensOfASizeTheSensorCannotMakeIsRefused) {
    vcam::CameraModel model(VEXA_N, "BOUNDS");
    ASSERT_TRUE(model.Write(kLensGroup, lensBlock(1280, 720)));
    struct Case {
        uint16_t width, height;
    };
    for (const Case c : {Case{65535, 65535}, Case{1921, 1080}, Case{1920, 1088}, Case{0, 0}, Case{640, 0},
                         Case{4096, 2160}, Case{720, 1280}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_FALSE(model.Write(kLensGroup, lensBlock(c.width, c.height)));
        const vcam::StreamSettings s = model.Stream();
        EXPECT_EQ(int{s.colourWidth}, 1280);
        EXPECT_EQ(int{s.colourHeight}, 720);
    }
    for (const Case c : {Case{1920, 1080}, Case{640, 480}, Case{640, 360}}) {
        EXPECT_TRUE(model.Write(kLensGroup, lensBlock(c.width, c.height)));
        EXPECT_EQ(int{model.Stream().colourWidth}, c.width);
    }

    // A stream asked (by a state set around the requests) for a larger image than the sensor makes
    // renders none: the buffer is not sent.
    vcam::SceneStreamSource source;
    vcam::StreamSettings settings;
    settings.colourWidth = 65535;
    settings.colourHeight = 65535;
    std::vector<uint8_t> buffer(4u << 20);
    EXPECT_EQ(source.nextBuffer(buffer.data(), buffer.size(), 1, settings), 0u);
}

// Found by fuzzing: a multi-range total of 9 was taken and echoed into a status block whose length
// the host cannot read. At most three of the nine ranges are fused.
TEST(HostBounds, MultiRangeRecordOutsideTheCamerasRangesIsRefused) {
    vcam::CameraModel model(VEXA_N, "BOUNDS");
    ASSERT_TRUE(model.Write(kSettingsGroup, wdrBlock(3, 0, 2, 5)));
    const auto kept = model.Snapshot().wdr;
    struct Case {
        const char* what;
        vcam::CommandBlock block;
    };
    const Case cases[] = {{"total 9", wdrBlock(9, 0, 2, 5)},
                          {"total 4", wdrBlock(4, 0, 2, 5)},
                          {"range 1 of 9", wdrBlock(2, 9, 2, 0)},
                          {"range 3 of 100", wdrBlock(3, 0, 2, 100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(model.Write(kSettingsGroup, c.block));
        EXPECT_EQ(model.Snapshot().wdr, kept);
        const std::vector<uint8_t> status = model.Stream().statusPayload;
        ASSERT_GT(status.size(), 20u);
        EXPECT_EQ(status.size(), 21u + 2u * status[20]) << "a status block the host can read";
    }
    EXPECT_TRUE(model.Write(kSettingsGroup, wdrBlock(2, 1, 4, 0)));
    EXPECT_EQ(int{model.Snapshot().wdr[0]}, 2);
    EXPECT_TRUE(model.Write(kSettingsGroup, wdrBlock(3, 0, 4, 0xFF))) << "a negative range is no range";
}

// Every stream the host starts begins with a keyframe, also a restart after frames were rendered
// ahead and dropped, and a restart that happens to continue the frame numbers.
TEST(HostBounds, EveryH264StreamBeginsWithAKeyframe) {
    vcam::SceneStreamOptions options;
    options.codec = vcam::ColourCodec::H264;
    vcam::SceneStreamSource source(options);
    vcam::StreamSettings settings;
    settings.depthEnabled = false;
    settings.irEnabled = false;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    std::vector<uint8_t> buffer(4u << 20);
    auto frame = [&](uint32_t number, bool start) {
        settings.streamStart = start;
        std::vector<uint8_t> b(
            buffer.begin(),
            buffer.begin() + long(source.nextBuffer(buffer.data(), buffer.size(), number, settings)));
        const std::vector<uint8_t> payload = colourPayload(b);
        EXPECT_FALSE(payload.empty()) << "frame " << number;
        return holdsKeyframe(payload.data(), payload.size());
    };
    EXPECT_TRUE(frame(1, true));
    EXPECT_FALSE(frame(2, false));
    EXPECT_FALSE(frame(3, false));
    EXPECT_TRUE(frame(4, true)) << "stop and start continuing the numbers";
    EXPECT_FALSE(frame(5, false));
    EXPECT_TRUE(frame(3, false)) << "a restart from an earlier number";
}
