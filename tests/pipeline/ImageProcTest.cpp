/*
 * Tests ImageProc end to end by feeding virtual-camera buffers through a BufferSource and reading
 * frames back with ReadNextFrame, GetFrame or a registered callback. The PipelineTest fixture owns
 * the source, device status and recording property writer that each pipeline is given pointers to.
 * Its fixed call order is make(), optionally reader or sync settings, then start() and pushing
 * buffers. Some tests skip the threads and push hand-built frames into a decoder queue. Tests that
 * read g_callbacks share it with the pipeline's callback thread under its mutex.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "PipelineSupport.h"
#include "pipeline/ImageProc.h"
#include "pipeline/JpegDecoder.h"
#include "stream/SceneStreamSource.h"

using namespace pipetest;
using namespace std::chrono;

namespace {

// Stands in for the camera's property channel: it stores every id and payload it is sent and
// reports success. The pipeline calls it from its own thread, so tests lock mutex before reading
// sent.
class RecordingProperties : public PropertyWriter {
public:
    int SetProperty(uint32_t id, const uint8_t* data, uint32_t size) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({id, std::vector<uint8_t>(data, data + size)});
        return 0;
    }
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
};

// An ImageProc reading virtual-camera buffers from a BufferSource.
class PipelineTest : public ::testing::Test {
protected:
    // With withLibrary the pipeline gets a FakeVad; vad_ keeps a plain pointer to it after
    // ownership moves into ImageProc, so it is valid only while proc_ lives. Without it, setup.vad
    // stays empty and library-backed paths have nothing to call.
    void make(bool withLibrary, int32_t deviceType = VEXA_M) {
        PipelineSetup setup;
        setup.deviceType = deviceType;
        setup.source = &source_;
        setup.status = &status_;
        setup.properties = &properties_;
        if (withLibrary) {
            auto fake = std::make_unique<FakeVad>();
            vad_ = fake.get();
            setup.vad = std::move(fake);
        }
        proc_ = std::make_unique<ImageProc>(std::move(setup));
        proc_->setColourPixelFormat(3);
    }

    // The serial number is the running test's name, so each test configures its pipeline with a
    // different serial. Intrinsics and the factory measuring ranges are the same for every test.
    PipelineConfig config(uint8_t dataMode = 0, StreamMode colour = {640, 360, 30}) const {
        PipelineConfig c;
        std::snprintf(c.serialNumber, sizeof c.serialNumber, "%s",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        c.dataMode = dataMode;
        c.colourStream = colour;
        c.depthIntrinsics = {520, 0, 320, 0, 520, 240, 0, 0, 1};
        c.colourIntrinsics = {1560, 0, 960, 0, 1560, 540, 0, 0, 1};
        vcam::SceneStreamSource::factoryRanges(c.measuringRanges);
        return c;
    }

    // Configures the mode, turns streaming on, then calls Start; every test that needs frames to
    // flow goes through here.
    void start(const PipelineConfig& c) {
        proc_->SetMode(c);
        proc_->setStreaming(true);
        proc_->Start();
    }

    // Buffers numbered from 1 on, as the camera sends them.
    std::vector<uint8_t> cameraBuffer(vcam::SceneStreamSource& camera, uint32_t n,
                                      const vcam::StreamSettings& s) {
        // Starts from a 4 MiB scratch buffer and shrinks it to the byte count nextBuffer reports
        // for buffer n.
        std::vector<uint8_t> b(4u << 20);
        b.resize(camera.nextBuffer(b.data(), b.size(), n, s));
        return b;
    }

    // Reads until a read reports all bits of want (or the time runs out).
    uint32_t readUntil(uint32_t want, milliseconds timeout = milliseconds(5000)) {
        const auto end = steady_clock::now() + timeout;
        uint32_t mask = 0;
        while (steady_clock::now() < end) {
            mask = 0;
            proc_->ReadNextFrame(&mask);
            if ((mask & want) == want) return mask;
        }
        return mask;
    }

    // Destroys the pipeline before the source, status and property objects whose addresses it
    // holds.
    ~PipelineTest() override { proc_.reset(); }

    BufferSource source_;
    DeviceStatus status_;
    RecordingProperties properties_;
    FakeVad* vad_ = nullptr;
    std::unique_ptr<ImageProc> proc_;
};

}  // namespace

// Each pushed buffer must come back as one set whose depth, IR and colour frames share that
// buffer's number, with depth values from the range-0 decode table.
TEST_F(PipelineTest, SynchronisedSetsPairTheFramesOfOneBuffer) {
    make(false);
    start(config());
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.depthRange = 0;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    settings.syncByte = 9;
    // Range 0's decode table maps each raw depth code to millimetres; below, each checked depth
    // pixel must equal the table entry for the code the camera sent.
    const auto table = proc_->tofDecode().GetDepthDecodeTab(0);
    ASSERT_TRUE(table);

    // One buffer at a time, so that a loaded machine never drops one from the queues of two.
    int sets = 0;
    for (uint32_t n = 1; n <= 2; ++n) {
        source_.push(cameraBuffer(camera, n, settings));
        const auto sent = camera.lastTof();
        uint32_t mask = 0;
        // Up to 100 reads; a read with a nonzero return counts as having produced nothing.
        for (int attempt = 0; attempt < 100 && mask == 0; ++attempt) {
            mask = 0;
            if (proc_->ReadNextFrame(&mask) != 0) mask = 0;
        }
        ASSERT_EQ(mask, 0x07u);
        Frame depth, ir, colour;
        ASSERT_EQ(proc_->GetFrame(MxDepthFrame, &depth), 0);
        ASSERT_EQ(proc_->GetFrame(MxIRFrame, &ir), 0);
        ASSERT_EQ(proc_->GetFrame(MxRGBFrame, &colour), 0);
        EXPECT_EQ(depth.frameIndex, ir.frameIndex);
        EXPECT_EQ(depth.frameIndex, colour.frameIndex);
        // The virtual camera stamps the buffer number into the colour image, so this ties the
        // pixels, and not just the index field, to the set.
        EXPECT_EQ(vcam::Scene::readFrameNumber(colour.pFrameData + 1, 640, 360, 3), colour.frameIndex);
        EXPECT_EQ(int{depth.syncFlag}, 9);
        EXPECT_EQ(int{colour.width}, 640);
        EXPECT_EQ(colour.dataLen, 640u * 360u * 3u);
        const auto* d = reinterpret_cast<const uint16_t*>(depth.pFrameData);
        // Indices run from the first pixel to the last of a 640x480 depth image (640 * 480 - 1 =
        // 307199).
        for (int i : {0, 1000, 153600, 250000, 307199}) {
            EXPECT_EQ(d[i], (*table)[sent.depthCodes[i]]);
            // The top-left corner sees the wall along a ray longer than range 0 reaches: no data.
            const bool beyond = sent.depthMm[i] > 1848.0f;
            // Tolerance is 1848 / 4096 + 0.5, about 0.95. A pixel whose true distance exceeds 1848
            // must read 65535 instead.
            EXPECT_NEAR(d[i], beyond ? 65535.0f : sent.depthMm[i], 1848.0 / 4096.0 + 0.5) << i;
        }
        // Makes sure the beyond-range case above was actually exercised at pixel 0.
        EXPECT_GT(sent.depthMm[0], 1848.0f);
        EXPECT_EQ(depth.frameIndex, n);
        ++sets;
    }
    EXPECT_EQ(sets, 2);
}

// With synchronisation off, each read hands out whatever single kind of frame is ready. A
// colour-only buffer gives bit 0x04, and a ToF-only buffer gives bits 0x01 and 0x02.
TEST_F(PipelineTest, UnsynchronisedReadsTakeSingleFrames) {
    LogCapture log;
    make(false);
    start(config());
    proc_->SetSynchronizeEnabled(false);
    // The Sync thread takes the switch on its next pass; a frame it holds then is dropped.
    std::this_thread::sleep_for(milliseconds(150));
    vcam::SceneStreamSource camera;
    vcam::StreamSettings colourOnly;
    colourOnly.depthEnabled = colourOnly.irEnabled = false;
    colourOnly.colourWidth = 640;
    colourOnly.colourHeight = 360;
    source_.push(cameraBuffer(camera, 1, colourOnly));
    EXPECT_EQ(readUntil(0x04), 0x04u);
    Frame colour;
    EXPECT_EQ(proc_->GetFrame(MxRGBFrame, &colour), 0);
    EXPECT_EQ(colour.frameIndex, 1u);

    // Nothing more comes: a read times out.
    uint32_t mask = 0;
    // With no buffer pending the read fails with -1, leaves the mask at 0 and writes the failure
    // to the log.
    EXPECT_EQ(proc_->ReadNextFrame(&mask), -1);
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(log.contains("Get Frame fialed"));

    vcam::StreamSettings tofOnly;
    tofOnly.colourEnabled = false;
    source_.push(cameraBuffer(camera, 2, tofOnly));
    uint32_t seen = 0;
    // Depth and IR may come back in separate reads, so bits are collected over up to 50 reads
    // until both are seen.
    for (int i = 0; i < 50 && seen != 0x3; ++i) {
        mask = 0;
        proc_->ReadNextFrame(&mask);
        seen |= mask;
    }
    EXPECT_EQ(seen, 0x3u);
}

// A frame type is handed out only once per arrival. A second fetch returns kNotFresh with a null
// data pointer and zero length. Types 2 and 7 are rejected as invalid and logged, while 8 and
// mapped depth with the mapper off are only not fresh.
TEST_F(PipelineTest, GetFrameHandsEachTypeOutOnce) {
    LogCapture log;
    make(false);
    start(config());
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    source_.push(cameraBuffer(camera, 1, settings));
    ASSERT_EQ(readUntil(0x07), 0x07u);
    Frame f;
    EXPECT_EQ(proc_->GetFrame(MxDepthFrame, &f), 0);
    EXPECT_EQ(int{f.width}, 640);
    EXPECT_EQ(proc_->GetFrame(MxDepthFrame, &f), FrameReader::kNotFresh);
    EXPECT_EQ(f.pFrameData, nullptr);
    EXPECT_EQ(f.dataLen, 0u);
    EXPECT_EQ(proc_->GetFrame(8, &f), FrameReader::kNotFresh);
    EXPECT_EQ(proc_->GetFrame(MxMappedDepthFrame, &f), FrameReader::kNotFresh);  // mapper off
    EXPECT_EQ(proc_->GetFrame(2, &f), FrameReader::kInvalidType);
    EXPECT_EQ(proc_->GetFrame(7, &f), FrameReader::kInvalidType);
    EXPECT_TRUE(log.contains("frameType:2 is invalid"));
    EXPECT_TRUE(log.contains("frameType:7 is invalid"));
}

// Runs without buffers: a depth-queue frame typed as WDR depth is pushed by hand and announced
// with SetSingleFrameReady. The read then reports bit 0x80, and the frame is fetched only as
// MxWDRDepthFrame.
TEST_F(PipelineTest, WideDynamicRangeDepthIsReportedAsType9) {
    make(false);
    proc_->SetSynchronizeEnabled(false);
    // SetMode never runs in this test, so event names are given directly before the frame is
    // announced.
    proc_->sync().setEventNames("SN-WDR");
    FrameQueue& q = proc_->tofDecode().depthQueue();
    Frame* f = q.AllocFrame(kFrameDepth);
    f->frameType = MxWDRDepthFrame;
    f->width = 640;
    f->height = 480;
    f->dataLen = 614400;
    f->frameIndex = 3;
    q.Push(f);
    proc_->SetSingleFrameReady(1);
    uint32_t mask = 0;
    EXPECT_EQ(proc_->ReadNextFrame(&mask), 0);
    EXPECT_EQ(mask, 0x80u);
    Frame out;
    EXPECT_EQ(proc_->GetFrame(MxDepthFrame, &out), FrameReader::kNotFresh);
    EXPECT_EQ(proc_->GetFrame(MxWDRDepthFrame, &out), 0);
    EXPECT_EQ(out.frameIndex, 3u);
}

// All three mappers are on with 1920x1080 colour, so a read must report six bits (0x3F). The
// mapped frames come from FakeVad, and the delivered colour must still equal a direct decode of
// the buffer's JPEG.
TEST_F(PipelineTest, MappedFramesComeFromTheLibraryAndLeaveTheColourAsDecoded) {
    make(true);
    proc_->reader().setMapperDepthToColour(true);
    proc_->reader().setMapperColourToDepth(true);
    proc_->reader().setMapperColourToIr(true);
    start(config(0, StreamMode{1920, 1080, 30}));
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    const auto buffer = cameraBuffer(camera, 1, settings);
    source_.push(buffer);
    ASSERT_EQ(readUntil(0x3F), 0x3Fu);

    Frame colour, mappedDepth, mappedIr, mappedColour, depth;
    ASSERT_EQ(proc_->GetFrame(MxDepthFrame, &depth), 0);
    ASSERT_EQ(proc_->GetFrame(MxRGBFrame, &colour), 0);
    ASSERT_EQ(proc_->GetFrame(MxMappedDepthFrame, &mappedDepth), 0);
    ASSERT_EQ(proc_->GetFrame(MxMappedIRFrame, &mappedIr), 0);
    ASSERT_EQ(proc_->GetFrame(MxMappedRGBFrame, &mappedColour), 0);
    EXPECT_EQ(mappedDepth.frameType, MxMappedDepthFrame);
    EXPECT_EQ(int{mappedDepth.width}, 1920);  // mapped at a third of the size, scaled back up
    EXPECT_EQ(int{mappedDepth.height}, 1080);
    EXPECT_EQ(mappedDepth.dataLen, 1920u * 1080u * 2u);
    EXPECT_EQ(mappedDepth.frameIndex, depth.frameIndex);
    // FakeVad fills mapped depth with mappedDepthValue at the colour size, so any pixel must carry
    // that fill; 1000 is expected here.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(mappedDepth.pFrameData)[12345], 1000);
    EXPECT_EQ(mappedIr.frameType, MxMappedIRFrame);
    EXPECT_EQ(int{mappedIr.width}, 1920);
    EXPECT_EQ(mappedColour.frameType, MxMappedRGBFrame);
    EXPECT_EQ(int{mappedColour.width}, 640);
    EXPECT_EQ(mappedColour.dataLen, 640u * 480u * 3u);

    // The delivered colour frame is exactly the decoded JPEG.
    std::size_t at = 0;
    // Walks the buffer block by block: one type byte, a 24-bit little-endian payload length, one
    // more header byte, then the payload. It stops at the first block with type 0x31.
    while (at < buffer.size() && buffer[at] != 0x31)
        at += 5 + (buffer[at + 1] | buffer[at + 2] << 8 | buffer[at + 3] << 16);
    ASSERT_LT(at, buffer.size());
    const uint32_t length = buffer[at + 1] | buffer[at + 2] << 8 | buffer[at + 3] << 16;
    std::vector<uint8_t> reference(1920u * 1080u * 3u);
    JpegDecoder jpeg;
    // The payload is decoded to three bytes per pixel at 1920x1080 as the reference image.
    ASSERT_EQ(jpeg.decode(&buffer[at + 5], length - 4, 1920, 1080, 0, reference.data(),
                          static_cast<uint32_t>(reference.size()), 3),
              0);
    EXPECT_EQ(int{colour.width}, 1920);
    // Byte-for-byte equality shows mapping left the colour frame untouched.
    EXPECT_EQ(0, std::memcmp(colour.pFrameData, reference.data(), reference.size()));
}

// In data mode 7 a 640x480 ToF frame is logged with its size and is not mapped. Bit 0x10 never
// appears and FakeVad's map functions are never called, even with colour-to-depth mapping enabled.
TEST_F(PipelineTest, DataMode7DoesNotMapA480RowDepth) {
    LogCapture log;
    make(true);
    proc_->reader().setMapperColourToDepth(true);
    vcam::SceneStreamOptions options;
    options.tofKind = 0x23;  // 640x480
    start(config(7));
    vcam::SceneStreamSource camera(options);
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    source_.push(cameraBuffer(camera, 1, settings));
    EXPECT_EQ(readUntil(0x07) & 0x10, 0u);
    EXPECT_TRUE(log.contains("m_dataMode 7  w 640  h 480"));
    EXPECT_EQ(vad_->mapCalls.load(), 0);
}

// IR format 2 delivers one byte per pixel (640 * 480 bytes) while the frame keeps its full
// capacity of 4147200 bytes, which is 1920 * 1080 * 2. A later 16-bit IR frame of 640 * 480 * 2 =
// 614400 bytes therefore still fits.
TEST_F(PipelineTest, EightBitIrKeepsTheRecordsCapacity) {
    make(true);
    proc_->reader().setIrPixelFormat(2);
    start(config());
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourEnabled = false;
    for (uint32_t n = 1; n <= 2; ++n)
        source_.push(cameraBuffer(camera, n, settings));
    ASSERT_EQ(readUntil(0x02) & 0x02, 0x02u);
    Frame ir;
    ASSERT_EQ(proc_->GetFrame(MxIRFrame, &ir), 0);
    EXPECT_EQ(ir.pixelFormat, 2);
    EXPECT_EQ(ir.dataLen, 640u * 480u);
    EXPECT_EQ(ir.capacity, 4147200u);
    // Matches FakeVad::IrTo8Bit, which keeps each code shifted right by 4.
    EXPECT_EQ(ir.pFrameData[1000], camera.lastTof().irCodes[1000] >> 4);
    // The next 16-bit IR frame still fits its record.
    proc_->reader().setIrPixelFormat(1);
    source_.push(cameraBuffer(camera, 3, settings));
    ASSERT_EQ(readUntil(0x02) & 0x02, 0x02u);
    ASSERT_EQ(proc_->GetFrame(MxIRFrame, &ir), 0);
    EXPECT_EQ(ir.dataLen, 614400u);
}

// Rotation 0 turns the 640x480 depth frame into 480x640 through FakeVad::Rotate. Mirror 1 makes
// exactly one library Mirror call.
TEST_F(PipelineTest, RotationAndMirrorOfAFetchedFrame) {
    make(true);
    start(config());
    proc_->reader().setRotation(0);
    proc_->reader().setMirror(1);
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourEnabled = false;
    source_.push(cameraBuffer(camera, 1, settings));
    ASSERT_EQ(readUntil(0x03), 0x03u);
    Frame depth;
    ASSERT_EQ(proc_->GetFrame(MxDepthFrame, &depth), 0);
    EXPECT_EQ(int{depth.width}, 480);
    EXPECT_EQ(int{depth.height}, 640);
    EXPECT_EQ(vad_->mirrorCalls.load(), 1);
}

// With the library the call returns FakeVad's 320x240 image. Without one it returns -1.
TEST_F(PipelineTest, LibraryImageAndMissingLibrary) {
    make(true);
    Frame f;
    EXPECT_EQ(proc_->getLibraryImage(&f), 0);
    EXPECT_EQ(int{f.width}, 320);
    EXPECT_EQ(int{f.height}, 240);
    proc_.reset();
    make(false);
    EXPECT_EQ(proc_->getLibraryImage(&f), -1);
}

// Auto-exposure on a VEXA_K device sends two camera properties built from the library's 29-byte
// result.
TEST_F(PipelineTest, AutoExposureResultsGoToTheCamera) {
    make(true, VEXA_K);
    vad_->autoExposureResult[0] = 1;
    vad_->autoExposureResult[1] = 0x34;
    vad_->autoExposureResult[2] = 0x12;
    vad_->autoExposureResult[3] = 1;
    vad_->autoExposureResult[4] = 0x55;
    proc_->reader().setMapperColourToDepth(true);
    proc_->reader().setTofAec(true);
    start(config(0, StreamMode{640, 360, 30}));
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    source_.push(cameraBuffer(camera, 1, settings));
    ASSERT_EQ(readUntil(0x17), 0x17u);
    // Held for the checks because the pipeline's thread writes sent.
    std::lock_guard<std::mutex> lock(properties_.mutex);
    ASSERT_EQ(properties_.sent.size(), 2u);
    EXPECT_EQ(properties_.sent[0].first, 0x0A000001u);
    // 25 bytes starting from result byte 4, so 4 + 25 = 29 covers the rest of the result.
    EXPECT_EQ(properties_.sent[0].second.size(), 25u);
    EXPECT_EQ(properties_.sent[0].second[0], 0x55);
    EXPECT_EQ(properties_.sent[1].first, 0x0A000002u);
    // Result bytes 1 and 2, in that order.
    EXPECT_EQ(properties_.sent[1].second, (std::vector<uint8_t>{0x34, 0x12}));
}

// Reads fail with -1 once streaming is off and with -2 once the pipeline is disabled.
TEST_F(PipelineTest, DeliveryOffAndStoppedStream) {
    make(false);
    start(config());
    proc_->setStreaming(false);
    uint32_t mask = 0;
    EXPECT_EQ(proc_->ReadNextFrame(&mask), -1);
    proc_->setEnabled(false);
    EXPECT_EQ(proc_->ReadNextFrame(&mask), -2);
}

// Two pipelines configured with the same serial still get different single-frame and sync event
// names. The second pipeline has only a status object and is never started.
TEST_F(PipelineTest, TwoPipelinesWithOneSerialUseTheirOwnEvents) {
    make(false);
    PipelineSetup other;
    other.status = &status_;
    ImageProc second(std::move(other));
    PipelineConfig c = config();
    std::snprintf(c.serialNumber, sizeof c.serialNumber, "SAME");
    proc_->SetMode(c);
    second.SetMode(c);
    EXPECT_STRNE(proc_->sync().singleEventName(), second.sync().singleEventName());
    EXPECT_STRNE(proc_->sync().syncEventName(), second.sync().syncEventName());
}

namespace {
// Shared between the callback thread and the tests. complete counts sets whose three frames are
// all valid and share the depth frame's index.
struct CallbackLog {
    std::mutex mutex;
    int calls = 0;
    int complete = 0;
    uint32_t lastIndex = 0;
} g_callbacks;

// Runs on the pipeline's callback thread, so every update is made under the mutex.
void onFrames(MxCallbackFrameSet* set) {
    std::lock_guard<std::mutex> lock(g_callbacks.mutex);
    ++g_callbacks.calls;
    const uint32_t d = set->depthFrame.frameIndex;
    if (set->depthValid && set->irValid && set->rgbValid && set->irFrame.frameIndex == d &&
        set->rgbFrame.frameIndex == d)
        ++g_callbacks.complete;
    g_callbacks.lastIndex = d;
}
}  // namespace

// With a callback registered, sets go to it and a direct read returns -1. Each buffer is pushed
// only after the previous set arrived, waiting up to 300 × 10 ms for complete to reach n. Mirror 2
// must have reached the library at least once.
TEST_F(PipelineTest, CallbackReceivesTheSetsInsteadOfReads) {
    make(true);
    start(config());
    proc_->reader().setMirror(2);
    proc_->RegisterCallback(onFrames);
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    uint32_t mask = 0;
    EXPECT_EQ(proc_->ReadNextFrame(&mask), -1);
    // One buffer at a time, so that a loaded machine never drops one from the queues of two.
    for (uint32_t n = 1; n <= 2; ++n) {
        source_.push(cameraBuffer(camera, n, settings));
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> lock(g_callbacks.mutex);
                if (g_callbacks.complete >= static_cast<int>(n)) break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    std::lock_guard<std::mutex> lock(g_callbacks.mutex);
    EXPECT_GE(g_callbacks.complete, 2);
    EXPECT_GT(vad_->mirrorCalls.load(), 0);
}

// With a null callback the callback thread logs that no callback is registered exactly once over
// 200 ms. A read with streaming on still returns 0.
TEST_F(PipelineTest, CallbackThreadIdlesWithoutACallback) {
    LogCapture log;
    make(false);
    proc_->RegisterCallback(nullptr);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(log.count("not register callback"), 1u);
    uint32_t mask = 0;
    proc_->setStreaming(true);
    EXPECT_EQ(proc_->ReadNextFrame(&mask), 0);  // no callback: reads still work (nothing came)
}

// The caller's thread rebuilds the decode tables and switches synchronisation while the decoder
// and Sync threads work; the sanitizers watch.
TEST_F(PipelineTest, SettingsChangeWhileFramesFlow) {
    // Three buffers repeat every 2 ms while the loop changes range 0's maximum depth (1848 to 1888
    // in steps of 10) and cycles the depth range 0 to 2. It also turns synchronisation off at i =
    // 5 and 25 and on at i = 15 and 35. More than five of the 40 reads must still return frames.
    make(false);
    const PipelineConfig c = config();
    start(c);
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    std::vector<std::vector<uint8_t>> buffers;
    for (uint32_t n = 1; n <= 3; ++n)
        buffers.push_back(cameraBuffer(camera, n, settings));
    source_.loop(std::move(buffers));
    source_.setPace(milliseconds(2));
    int reads = 0;
    for (int i = 0; i < 40; ++i) {
        MxMeasuringRange record = c.measuringRanges[0];
        record.maxDepth[0] = static_cast<uint16_t>(1848 + 10 * (i % 5));
        proc_->tofDecode().setParameter(0, record);
        proc_->setDepthRange(static_cast<uint32_t>(i % 3));
        if (i % 10 == 5) proc_->SetSynchronizeEnabled(i % 20 != 5);
        uint32_t mask = 0;
        if (proc_->ReadNextFrame(&mask) == 0 && mask != 0) ++reads;
    }
    // Leaves synchronisation on before the pipeline is destroyed.
    proc_->SetSynchronizeEnabled(true);
    EXPECT_GT(reads, 5);
}

// calls is reset first because g_callbacks outlives earlier tests. With streaming stopped the
// callback must not run at all in 150 ms.
TEST_F(PipelineTest, StoppedStreamGivesTheCallbackNothing) {
    make(false);
    start(config());
    proc_->setStreaming(false);
    {
        std::lock_guard<std::mutex> lock(g_callbacks.mutex);
        g_callbacks.calls = 0;
    }
    proc_->RegisterCallback(onFrames);
    std::this_thread::sleep_for(milliseconds(150));
    std::lock_guard<std::mutex> lock(g_callbacks.mutex);
    EXPECT_EQ(g_callbacks.calls, 0);
}
