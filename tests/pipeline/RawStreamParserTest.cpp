/*
 * Feeds hand-built byte buffers to the raw stream parser and checks what it files into the raw ToF
 * and colour queues, the device status record and the log. Each buffer is a run of blocks, each a
 * type id, a 32-bit length and a payload. The parser copies accepted ToF blocks, head included,
 * into one raw ToF frame per buffer and keeps one colour block in one raw colour frame. The
 * fixture owns both queues, the switches and the status the parser writes to, so tests read
 * results from them and must give popped frames back. The last test pushes random and mutated
 * buffers on through both decoders.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "PipelineSupport.h"
#include "pipeline/RawBlockKinds.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/RgbDecode.h"
#include "pipeline/TofDecode.h"
#include "stream/SceneStreamSource.h"

using namespace pipetest;

namespace {

class ParserTest : public ::testing::Test {
protected:
    int parse(const std::vector<uint8_t>& buffer) {
        return parser_.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
    }
    // The raw frames pushed so far are popped (and given back by the holder).
    struct Held {
        FrameQueue* queue;
        Frame* frame;
        ~Held() {
            if (frame != nullptr) queue->FreeFrame(frame);
        }
    };
    // Popping only when the queue is non-empty yields null instead of blocking. A temporary Held
    // frees its frame at the end of the full expression, so popTof().frame is only valid within
    // that statement.
    Held popTof() { return Held{&rawTof_, rawTof_.size() ? rawTof_.Pop() : nullptr}; }
    Held popColour() { return Held{&rawColour_, rawColour_.size() ? rawColour_.Pop() : nullptr}; }

    void useDeviceType(int32_t type) { parser_.setDeviceType(type); }

    // Five frames each. At rest the parser keeps one raw ToF frame in hand, which is why the last
    // test expects four free.
    FrameQueue rawTof_{kFrameRawTof, 5};
    FrameQueue rawColour_{kFrameRawColour, 5};
    StreamSwitches switches_;
    DeviceStatus status_;
    // Declared after the queues, switches and status it is given, so those are built before it.
    RawStreamParser parser_{rawTof_, rawColour_, switches_, &status_, VEXA_M};
};

// The parser takes this byte as the raw frame's syncFlag and stores no block for it. Two
// 460805-byte blocks plus a sync block still give 921610 bytes.
std::vector<uint8_t> syncBlock(uint8_t value) {
    return block(0x24, std::vector<uint8_t>{value});
}

}  // namespace

TEST_F(ParserTest, SwitchedOffDepthGivesNoFrameButCountsTheBuffer) {
    switches_.depth.store(0);
    // 460800 is an accepted 0x21 length. With depth on, the same block gives a frame of 460805
    // bytes.
    EXPECT_EQ(parse(block(0x21, 460800)), 0);
    EXPECT_EQ(rawTof_.size(), 0u);
    EXPECT_EQ(parser_.bufferCounter(), 1u);
}

TEST_F(ParserTest, ToFBlocksOfOneBufferShareOneRawFrame) {
    ASSERT_EQ(parse(concat({block(0x21, 460800, 1), block(0x22, 460800, 2), syncBlock(7)})), 0);
    Held raw = popTof();
    ASSERT_NE(raw.frame, nullptr);
    // Each block is stored with its 5-byte head: 2 x (5 + 460800) = 921610. The second block
    // therefore starts at offset 460805.
    EXPECT_EQ(raw.frame->dataLen, 921610u);
    // 0x1 comes from the 0x21 block and 0x2 from the 0x22 block. A colour block in the same buffer
    // adds 0x4, as later tests show.
    EXPECT_EQ(raw.frame->contentFlags, 0x3u);
    EXPECT_EQ(int{raw.frame->syncFlag}, 7);
    EXPECT_EQ(raw.frame->frameIndex, 1u);
    EXPECT_EQ(raw.frame->pFrameData[0], 0x21);
    EXPECT_EQ(raw.frame->pFrameData[460805], 0x22);
}

TEST_F(ParserTest, RowInterleavedDepthAndIrAreFiledAsHalves) {
    struct Case {
        uint8_t typeId;
        uint32_t rows;
        uint8_t stored;
    };
    // Each 1920-byte row is 960 bytes of depth followed by 960 bytes of IR. The parser regroups
    // them as all depth halves, then all IR halves, under a new kind id.
    for (const Case c : {Case{0x44, 480, rawblock::kHalves480}, Case{0x49, 360, rawblock::kHalves360}}) {
        std::vector<uint8_t> payload(c.rows * 1920);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i * 7 + i / 1920);
        ASSERT_EQ(parse(block(c.typeId, payload)), 0);
        Held raw = popTof();
        ASSERT_NE(raw.frame, nullptr);
        const uint8_t* stored = raw.frame->pFrameData;
        EXPECT_EQ(stored[0], c.stored);
        EXPECT_EQ(rawblock::readLe32(stored + 1), c.rows * 1920);
        const uint8_t* p = stored + 5;
        // For 480 rows this is 460800, the offset where the IR halves begin.
        const uint32_t half = c.rows * 960;
        EXPECT_EQ(0, std::memcmp(p, payload.data(), 960));               // depth half of row 0
        EXPECT_EQ(p[half], payload[960]);                                // IR half of row 0
        EXPECT_EQ(0, std::memcmp(p + 960, payload.data() + 1920, 960));  // depth half of row 1
        EXPECT_EQ(0, std::memcmp(p + half + 960, payload.data() + 2880, 960));
        EXPECT_EQ(raw.frame->contentFlags, 0x3u);
    }
    // The depth-only forms keep their payload under the split kinds' ids.
    ASSERT_EQ(parse(block(0x44, 460800)), 0);
    // 460800 is 480 x 960 and 345600 is 360 x 960: one half-row per row, filed as 0x41 and 0x46.
    EXPECT_EQ(popTof().frame->pFrameData[0], 0x41);
    ASSERT_EQ(parse(block(0x49, 345600)), 0);
    EXPECT_EQ(popTof().frame->pFrameData[0], 0x46);
    // Other lengths are skipped without error.
    EXPECT_EQ(parse(block(0x44, 1000)), 0);
    // 1000 bytes fits neither form, so nothing is queued and the buffer still returns 0.
    EXPECT_EQ(rawTof_.size(), 0u);
}

TEST_F(ParserTest, LengthRulesOfTheTypedKinds) {
    struct Case {
        std::vector<uint8_t> buffer;
        int result;
        const char* line;
    };
    // A null line means success with no log check. 0x26 accepts only 0 or 4096 bytes. A 0x24 block
    // must hold exactly one byte, and the logged 7 is the whole buffer (5 + 2). The four-byte
    // buffer is shorter than the 5-byte head.
    const std::vector<Case> cases = {
        {block(0x26, 4096), 0, nullptr},
        {block(0x26, 0), 0, nullptr},
        {block(0x26, 3000), -1, "typeId:0x26 lenth:3000"},
        {block(0x26, 10240), -1, "typeId:0x26 lenth:10240"},
        {block(0x27, 460800), -1, "typeId:0x27 lenth:460800"},
        {block(0x24, 2), -1, "imu bufferSize:7 typeId:0x24 lenth:2"},
        {std::vector<uint8_t>{0x21, 0, 0, 0}, -1, "RAWDATAHEADER:5   <"},
        {block(0x7E, 10), -1, "typeId:0x7e is unknown"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(parse(c.buffer), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << c.line << "\n" << log.text();
        }
        // Even the accepted 0x26 blocks leave the ToF queue empty.
        EXPECT_EQ(rawTof_.size(), 0u);
    }
}

TEST_F(ParserTest, OverlongBlockStopsButKeepsWhatCameBefore) {
    LogCapture log;
    auto tail = block(0x22, 460800);
    tail.resize(100);
    // The tail's head claims 460800 bytes, but only 95 follow it (100 - 5), so parsing stops with
    // -1. Blocks read before it are still delivered.
    EXPECT_EQ(parse(concat({block(0x21, 460800), block(0x25, 50, 0xAA), tail})), -1);
    EXPECT_TRUE(log.contains("dataLenth.lenth:460800   unUsed:95   >"));
    EXPECT_EQ(popTof().frame->dataLen, 460805u);
    Held colour = popColour();
    ASSERT_NE(colour.frame, nullptr);
    // 5 + 50 for the 0x25 block. Its flags 0x5 are the 0x1 of this buffer's 0x21 block plus the
    // colour bit 0x4.
    EXPECT_EQ(colour.frame->dataLen, 55u);
    EXPECT_EQ(colour.frame->contentFlags, 0x5u);
}

TEST_F(ParserTest, BlocksThatOverflowTheRawFrameAreRefused) {
    LogCapture log;
    const auto both = block(0x23, 921600);
    // Each 0x23 block takes 921605 bytes with its head. The second one is refused and logged, yet
    // the buffer returns 0 and the colour block after it is still kept.
    EXPECT_EQ(parse(concat({both, both, block(0x33, 10, 0xFF)})), 0);
    EXPECT_TRUE(log.contains("typeId:0x23 lenth:921600 does not fit the raw frame"));
    EXPECT_EQ(popTof().frame->dataLen, 921605u);
    EXPECT_NE(popColour().frame, nullptr);
}

TEST_F(ParserTest, LastColourBlockOfABufferWins) {
    // The later 0x32 block replaces the 0x31 block, leaving 5 + 20 = 25 bytes that start with
    // 0x32.
    EXPECT_EQ(parse(concat({block(0x31, 10, 1), block(0x32, 20, 2)})), 0);
    Held colour = popColour();
    ASSERT_NE(colour.frame, nullptr);
    EXPECT_EQ(colour.frame->dataLen, 25u);
    EXPECT_EQ(colour.frame->pFrameData[0], 0x32);
    EXPECT_EQ(rawTof_.size(), 0u);
    // With colour off, colour blocks are dropped without error.
    switches_.colour.store(0);
    EXPECT_EQ(parse(block(0x31, 10)), 0);
    EXPECT_EQ(rawColour_.size(), 0u);
}

TEST_F(ParserTest, ColourBlockLargerThanTheRawFrameIsRefused) {
    LogCapture log;
    // A 2073600-byte colour payload is refused, but the buffer does not fail.
    EXPECT_EQ(parse(block(0x25, 2073600)), 0);
    EXPECT_TRUE(log.contains("does not fit the raw colour frame"));
    EXPECT_EQ(rawColour_.size(), 0u);
}

TEST_F(ParserTest, FirstCleanBufferDecidesDeviceSyncOnce) {
    LogCapture log;
    // DeviceSync starts true, and the first buffer that parses without fault settles it. This one
    // has no status block, so it turns false. The later VEXA_K status block, which on its own
    // keeps it true (next test), no longer changes it, and the log line appears once.
    EXPECT_TRUE(status_.deviceSync());
    EXPECT_EQ(parse(block(0x21, 460800)), 0);
    EXPECT_FALSE(status_.deviceSync());
    useDeviceType(VEXA_K);
    EXPECT_EQ(parse(statusBlock(std::vector<uint8_t>(22, 3))), 0);
    EXPECT_FALSE(status_.deviceSync());
    EXPECT_EQ(log.count("set DeviceSync false only once"), 1u);
}

TEST_F(ParserTest, StatusBlocksByDeviceType) {
    useDeviceType(VEXA_K);
    // VEXA_K takes a 22-byte payload, copied into the record from index 0, with the rest cleared.
    // 20 bytes are skipped with 0, and 25 bytes fail the buffer.
    std::vector<uint8_t> payload(22);
    for (int i = 0; i < 22; ++i)
        payload[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(parse(statusBlock(payload)), 0);
    EXPECT_TRUE(status_.deviceSync());
    DeviceStatus::Record r = status_.snapshot();
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[21], 22);
    EXPECT_EQ(r[27], 22);
    EXPECT_EQ(r[32], 0);  // the whole record was rebuilt

    EXPECT_EQ(parse(statusBlock(std::vector<uint8_t>(20, 9))), 0);  // skipped
    EXPECT_EQ(status_.snapshot()[0], 1);
    EXPECT_EQ(parse(statusBlock(std::vector<uint8_t>(25, 9))), -1);

    // For VEXA_N, byte 20 is a count c, and the payload must be exactly 2c + 21 bytes. Fewer bytes
    // than the head, or a count that disagrees, fail with -1.
    useDeviceType(VEXA_N);
    std::vector<uint8_t> n(27, 4);
    n[20] = 3;  // 2 * 3 + 21 = 27
    EXPECT_EQ(parse(statusBlock(n)), 0);
    EXPECT_EQ(status_.snapshot()[0], 4);
    EXPECT_EQ(parse(statusBlock(std::vector<uint8_t>(10, 4))), -1);
    n[20] = 4;
    EXPECT_EQ(parse(statusBlock(n)), -1);

    // VEXA_P accepts the 30-byte block but leaves the record as VEXA_N set it, so the first byte
    // is still 4.
    useDeviceType(VEXA_P);
    EXPECT_EQ(parse(statusBlock(std::vector<uint8_t>(30, 5))), 0);
    EXPECT_EQ(status_.snapshot()[0], 4);
}

// Found by fuzzing: a status block whose length fits the buffer but whose content the device type
// refuses used to end the parsing, losing every ToF and colour block behind it. It is logged and
// skipped; the buffer still reports the fault, and does not settle DeviceSync.
TEST_F(ParserTest, UnreadableStatusBlockIsSkippedAndTheRestParsed) {
    std::vector<uint8_t> countMismatch(27, 4);
    countMismatch[20] = 4;  // 2 * 4 + 21 = 29, not 27
    struct Case {
        const char* what;
        int32_t deviceType;
        std::vector<uint8_t> status;
    };
    const Case cases[] = {
        {"VEXA_K, 25 bytes", VEXA_K, std::vector<uint8_t>(25, 9)},
        {"VEXA_N, shorter than its head", VEXA_N, std::vector<uint8_t>(10, 9)},
        {"VEXA_N, count byte disagrees", VEXA_N, countMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        DeviceStatus status;
        // Each case gets a fresh parser and status, so DeviceSync starts true and no earlier
        // buffer has settled it.
        RawStreamParser parser(rawTof_, rawColour_, switches_, &status, c.deviceType);
        const DeviceStatus::Record before = status.snapshot();
        // The bad status block sits between the two ToF blocks. The second ToF block, the colour
        // block and the sync byte only arrive if parsing goes on past it.
        const std::vector<uint8_t> buffer =
            concat({block(0x21, 460800, 1), statusBlock(c.status), block(0x22, 460800, 2),
                    block(0x33, 100, 3), syncBlock(6)});
        EXPECT_EQ(parser.Parse(buffer.data(), static_cast<uint32_t>(buffer.size())), -1);
        EXPECT_TRUE(log.contains("status block skipped"));
        EXPECT_EQ(status.snapshot(), before);
        EXPECT_TRUE(status.deviceSync()) << "a buffer with a bad block does not decide DeviceSync";

        Held raw = popTof();
        ASSERT_NE(raw.frame, nullptr);
        EXPECT_EQ(raw.frame->dataLen, 921610u);
        EXPECT_EQ(raw.frame->pFrameData[460805], 0x22);
        // 0x7 covers both ToF blocks plus the colour block of the same buffer.
        EXPECT_EQ(raw.frame->contentFlags, 0x7u);
        EXPECT_EQ(int{raw.frame->syncFlag}, 6);
        Held colour = popColour();
        ASSERT_NE(colour.frame, nullptr);
        // 5 + 100 for the 0x33 block.
        EXPECT_EQ(colour.frame->dataLen, 105u);
    }
}

// Random and mutated buffers through the parser and both decoders: no fault, frames within
// their buffers, every frame given back.
TEST_F(ParserTest, RandomAndMutatedBuffers) {
    FakeVad vad;
    // The decoders are driven by direct calls below, so this producer never supplies or takes
    // frames.
    struct : Producer {
        void SetSingleFrameReady(uint8_t) override {}
        int GetRawTofFrame(Frame** f) override { return *f = nullptr, -1; }
        int GetRawRgbFrame(Frame** f) override { return *f = nullptr, -1; }
        void ReleaseRawTofFrame(Frame*) override {}
        void ReleaseRawRgbFrame(Frame*) override {}
    } producer;
    TofDecode tof(&producer, nullptr);
    MxMeasuringRange ranges[3];
    vcam::SceneStreamSource::factoryRanges(ranges);
    // All three range groups get the virtual camera's factory ranges before any decode.
    for (int g = 0; g < 3; ++g)
        tof.setParameter(g, ranges[g]);
    RgbDecode rgb(&producer, &vad);
    rgb.SetMode(StreamMode{640, 360, 30}, Intrinsics{}, -1);
    rgb.setColourPixelFormat(3);
    // The depth and IR outputs are reused across all rounds. The colour output comes from the
    // decoder's own queue and is given back at the end.
    FramePool outputs(kFrameDepth, 2);
    Frame* depth = outputs.AllocFrame(kFrameDepth);
    Frame* ir = outputs.AllocFrame(kFrameDepth);
    Frame* colour = rgb.colourQueue().AllocFrame(kFrameColour);
    // VEXA_K, so the seeds' 22-byte status payloads are accepted.
    useDeviceType(VEXA_K);

    // Seeds: valid buffers of several kinds from the virtual camera.
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t kind : {0x23, 0x48, 0x63, 0x4F}) {
        vcam::SceneStreamOptions options;
        options.tofKind = kind;
        options.colourKind = 0x33;
        vcam::SceneStreamSource camera(options);
        vcam::StreamSettings settings;
        settings.statusPayload.assign(22, 1);
        // A 3 MiB scratch buffer, cut to the byte count nextBuffer returns.
        std::vector<uint8_t> b(3u << 20);
        b.resize(camera.nextBuffer(b.data(), b.size(), 1, settings));
        seeds.push_back(std::move(b));
    }

    // The fixed seed makes the 120 rounds repeat identically.
    std::mt19937 rng(12345);
    // Applies 1 to 8 edits at random positions. A truncation to zero length ends the edits early.
    auto mutate = [&rng](std::vector<uint8_t> b) {
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4) {
                case 0:
                    b[at] = static_cast<uint8_t>(rng());
                    break;  // any byte, type ids included
                case 1:
                    b.resize(at);
                    break;  // truncated
                case 2:
                    b[at] ^= 0x80;
                    break;
                case 3:
                    b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
                    break;
            }
        }
        return b;
    };

    ScopedTempCwd cwd;  // unusable colour blocks are dumped into the current directory
    LogCapture log;
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> buffer;
        // Every fourth round is pure noise of up to 4095 bytes. The other rounds mutate a seed.
        if (round % 4 == 0) {
            buffer.resize(rng() % 4096);
            for (auto& byte : buffer)
                byte = static_cast<uint8_t>(rng());
        } else {
            buffer = mutate(seeds[rng() % seeds.size()]);
        }
        // The result is ignored. Only the length bounds below and the absence of a crash are
        // checked.
        parse(buffer);
        while (rawTof_.size() > 0) {
            Frame* raw = rawTof_.Pop();
            ASSERT_LE(raw->dataLen, raw->capacity);
            tof.DecodeRawFrame(*raw, *depth, *ir);
            EXPECT_LE(depth->dataLen, depth->capacity);
            rawTof_.FreeFrame(raw);
        }
        while (rawColour_.size() > 0) {
            Frame* raw = rawColour_.Pop();
            ASSERT_LE(raw->dataLen, raw->capacity);
            rgb.DecodeRGB(raw->pFrameData, raw->dataLen, *colour);
            // Post-processing runs only when decoding produced bytes.
            if (colour->dataLen > 0) rgb.postDecode(*colour, 3);
            EXPECT_LE(colour->dataLen, colour->capacity);
            rawColour_.FreeFrame(raw);
        }
    }
    rgb.colourQueue().FreeFrame(colour);
    // Four of the five raw ToF frames being free shows that every popped frame was returned.
    EXPECT_EQ(rawTof_.pool()->freeCount(), 4u);  // the parser holds one
}
