/*
 * Round trips host::bus messages through their encoders and decoders, and checks that each decoder
 * refuses broken input: a head with a wrong marker, version or oversized length, a description cut
 * short at any length, and an extension unit request without its block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/BusMessage.h"

namespace bus = host::bus;

TEST(BusMessageTest, HeadRoundTripAndRefusals) {
    uint8_t bytes[bus::kHeadSize];
    bus::encodeHead(bus::Head{bus::kXuGet, 0x01020304, 64}, bytes);
    // The head is twelve bytes: the two marker letters, version 1, the kind (0x07 for kXuGet),
    // then tag and length as four little-endian bytes each, so 0x01020304 becomes 4, 3, 2, 1.
    const uint8_t expected[bus::kHeadSize] = {'M', 'V', 1, 0x07, 4, 3, 2, 1, 64, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));

    bus::Head head;
    ASSERT_TRUE(bus::decodeHead(bytes, &head));
    EXPECT_EQ(head.kind, bus::kXuGet);
    EXPECT_EQ(head.tag, 0x01020304u);
    EXPECT_EQ(head.length, 64u);

    uint8_t bad[bus::kHeadSize];
    std::memcpy(bad, bytes, sizeof bad);
    bad[0] = 'X';
    EXPECT_FALSE(bus::decodeHead(bad, &head));
    std::memcpy(bad, bytes, sizeof bad);
    bad[2] = 2;
    EXPECT_FALSE(bus::decodeHead(bad, &head));
    // encodeHead writes a length of kMaxPayload + 1 without complaint; only decodeHead rejects it.
    bus::encodeHead(bus::Head{bus::kSample, 1, bus::kMaxPayload + 1}, bad);
    EXPECT_FALSE(bus::decodeHead(bad, &head));
}

TEST(BusMessageTest, DescriptionRoundTripAndTruncation) {
    bus::Description d;
    d.vid = 0x3A9C;
    d.pid = 0x0101;
    d.interfaceClass = bus::kClassVideo;
    d.formats = {{bus::kFourccMjpg, 1920, 1080, 30}, {bus::kFourccH264, 1280, 720, 60}};
    d.extensionUnits = {4, 9};
    d.friendlyName = "Camera";
    d.serial = "SN1";
    const auto bytes = bus::encodeDescription(d);
    // Eight fixed bytes, ten per format, one per extension unit id, then one byte plus the text of
    // each string: 6 for "Camera", 3 for "SN1".
    EXPECT_EQ(bytes.size(), 8u + 2 * 10 + 2 + 1 + 6 + 1 + 3);

    bus::Description out;
    ASSERT_TRUE(bus::decodeDescription(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(out.vid, d.vid);
    EXPECT_EQ(out.pid, d.pid);
    ASSERT_EQ(out.formats.size(), 2u);
    EXPECT_EQ(out.formats[1].fourcc, bus::kFourccH264);
    EXPECT_EQ(out.formats[1].height, 720);
    EXPECT_EQ(out.extensionUnits, d.extensionUnits);
    EXPECT_EQ(out.friendlyName, d.friendlyName);
    EXPECT_EQ(out.serial, d.serial);
    // Every strict prefix, from zero bytes up, must fail to decode.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(bus::decodeDescription(bytes.data(), n, &out)) << n;
    }
}

TEST(BusMessageTest, ExtensionUnitRequests) {
    uint8_t block[bus::kBlockSize];
    for (std::size_t i = 0; i < sizeof block; ++i)
        block[i] = uint8_t(i);
    // The unit lands in byte 0 and the selector in byte 4, with the whole block behind them.
    const auto bytes = bus::encodeXuRequest({4, 21}, block);
    ASSERT_EQ(bytes.size(), bus::kXuRequestSize + bus::kBlockSize);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[4], 21);

    bus::XuRequest r;
    uint8_t out[bus::kBlockSize] = {};
    ASSERT_TRUE(bus::decodeXuRequest(bytes.data(), bytes.size(), &r, out));
    EXPECT_EQ(r.unit, 4);
    EXPECT_EQ(r.selector, 21u);
    EXPECT_EQ(0, std::memcmp(out, block, sizeof block));
    EXPECT_FALSE(bus::decodeXuRequest(bytes.data(), bus::kXuRequestSize, &r, out));  // block missing
    EXPECT_FALSE(bus::decodeXuRequest(bytes.data(), 7, &r));
}
