#include <memory>

#include "FuzzEntries.h"
#include "morvex_api.h"
#include "pipeline/DeviceStatus.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/TofDecode.h"
#include "stream/SceneStreamSource.h"
#include "support/IdleProducer.h"

namespace morvexfuzz {
namespace {

// The parser and the ToF decoder of one session, made once: pools are large.
struct Pipeline {
    Pipeline() {
        MxMeasuringRange ranges[3];
        vcam::SceneStreamSource::factoryRanges(ranges);
        for (int g = 0; g < 3; ++g)
            tof.setParameter(g, ranges[g]);
    }
    IdleProducer producer;
    TofDecode tof{&producer, nullptr};
    FrameQueue rawTof{kFrameRawTof, 3};
    FrameQueue rawColour{kFrameRawColour, 3};
    StreamSwitches switches;
    DeviceStatus status;
    RawStreamParser parser{rawTof, rawColour, switches, &status, VEXA_N};
    FramePool depthPool{kFrameDepth, 1};
    FramePool irPool{kFrameIR, 1};
};

void checkFrame(const Frame& f, const char* what) {
    check(f.dataLen <= f.capacity, what);
    if (f.dataLen != 0) check(uint32_t{f.width} * f.height * 2 == f.dataLen, what);
}

}  // namespace

// Byte 0: the device type (its status block rule), byte 1: the data mode, byte 2: the depth
// range, byte 3: the stream switches; the rest is one raw buffer.
int rawStream(const uint8_t* data, std::size_t size) {
    // Made once and never destroyed: its frames log when they go, and the log may be gone at exit.
    static Pipeline& p = *new Pipeline;
    if (size < 4) return 0;
    static const int32_t kTypes[] = {VEXA_N, VEXA_K, VEXA_M};
    p.parser.setDeviceType(kTypes[data[0] % 3]);
    p.tof.SetDataMode(data[1] % 2 == 0 ? 0 : 11, PipelineConfig{});
    p.tof.setDepthRange(data[2] % 9);
    p.switches.depth.store(data[3] & 1);
    p.switches.ir.store((data[3] >> 1) & 1);
    p.switches.colour.store((data[3] >> 2) & 1);
    p.switches.sync.store((data[3] >> 3) & 1);
    p.parser.Parse(data + 4, static_cast<uint32_t>(size - 4));

    while (p.rawColour.size() > 0) {
        Frame* raw = p.rawColour.Pop();
        if (raw == nullptr) break;
        check(raw->dataLen <= raw->capacity, "raw colour frame within its buffer");
        p.rawColour.FreeFrame(raw);
    }
    while (p.rawTof.size() > 0) {
        Frame* raw = p.rawTof.Pop();
        if (raw == nullptr) break;
        check(raw->dataLen <= raw->capacity, "raw ToF frame within its buffer");
        Frame* depth = p.depthPool.AllocFrame(kFrameDepth);
        Frame* ir = p.irPool.AllocFrame(kFrameIR);
        const uint8_t filled = p.tof.DecodeRawFrame(*raw, *depth, *ir);
        if (filled & TofDecode::kFilledDepth) checkFrame(*depth, "depth frame within its buffer");
        if (filled & TofDecode::kFilledIr) checkFrame(*ir, "IR frame within its buffer");
        p.depthPool.FreeFrame(depth);
        p.irPool.FreeFrame(ir);
        p.rawTof.FreeFrame(raw);
    }
    return 0;
}

}  // namespace morvexfuzz
