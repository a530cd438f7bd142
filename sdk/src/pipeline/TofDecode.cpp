/*
 * Runs a decoder thread that takes raw ToF frames from the producer and walks the blocks in each
 * one. For each block it looks up the kind's Spec, unpacks depth (through the range's decode
 * table) and IR into the current output frames, rotates them, has the library post-process them
 * and pushes filled frames to the depth and IR queues. Other threads change settings through
 * atomics, the intrinsics under intrinsicsMutex_, and the multi-range fusion as an immutable
 * set-up swapped whole under wdrMutex_. SetDataMode should come before decoding, since the
 * intrinsics and several branches read dataMode_.
 */
#include "TofDecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RawBlockKinds.h"
#include "TofUnpack.h"
#include "device/LogCustom.h"

using tofkind::Layout;
using tofkind::Packing;
using tofkind::Spec;

namespace {
// Equal to the longest block payload in the kind table (2 × 614400); merge2Byte writes both
// rearranged halves here.
constexpr uint32_t kScratchBytes = 1228800;
constexpr uint32_t kQvgaWidth = 320;
constexpr uint32_t kQvgaHeight = 240;
// 76800 samples in the QVGA block's 320x240 depth image.
constexpr uint32_t kQvgaSamples = kQvgaWidth * kQvgaHeight;

// Only 0-2 go to the library; rotation_ starts at -1, so frames stay unrotated until setRotation
// stores a value in this range.
bool isRotation(int16_t r) {
    return r >= 0 && r <= 2;
}
}  // namespace

// wdr_ gets a default set-up here, and SetWDRMode only replaces it with a non-null build, so
// wdrFusion() never yields null.
TofDecode::TofDecode(Producer* producer, APIVadAdiRuvuvoz* vad)
    : StoppableThread("TofDecode"),
      producer_(producer),
      vad_(vad),
      scratch_(new uint8_t[kScratchBytes]),
      qvgaDepth_(new uint16_t[kQvgaSamples + kQvgaWidth]),
      qvgaMask_(new uint8_t[2 * kQvgaSamples]) {
    depth_ = depthQueue_.AllocFrame(kFrameDepth);
    ir_ = irQueue_.AllocFrame(kFrameIR);
    wdr_ = std::make_shared<const WdrFusion>();
    for (Frame*& slot : rangeSlots_)
        slot = rangeSlotPool_.AllocFrame(kFrameDepth);
    MX_LOG("\n");
}

TofDecode::~TofDecode() {
    // The thread stops before the frames it writes are returned to their pools.
    StopAndJoin();
    if (depth_ != nullptr) depthQueue_.FreeFrame(depth_);
    if (ir_ != nullptr) irQueue_.FreeFrame(ir_);
    for (Frame* slot : rangeSlots_)
        if (slot != nullptr) rangeSlotPool_.FreeFrame(slot);
}

int TofDecode::SetDataMode(uint8_t dataMode, const PipelineConfig& config) {
    // Stored before the intrinsics are sent, because sendIntrinsicsLocked reads it to pick the
    // 640x360 sizes; it is kept even when the library is absent and -1 is returned.
    dataMode_.store(dataMode);
    MX_LOG("m_dataMode:%d\n", dataMode);
    if (vad_ == nullptr) return -1;
    const bool turns = config.orientation == 0 || config.orientation == 2;
    {
        std::lock_guard<std::mutex> lock(intrinsicsMutex_);
        intrinsics_ = config.depthIntrinsics;
        orientationTurns_.store(turns);
        sendIntrinsicsLocked(turns);
    }
    const PlaneCorrection& pc = config.planeCorrection;
    if (pc.valid && pc.params != nullptr) vad_->SetTofMode(pc.value, pc.params, pc.paramBytes, pc.extra);
    return 0;
}

void TofDecode::sendIntrinsics(bool turned) {
    // The relaxed read lets the per-block call return without locking in the usual case; the check
    // is repeated under the lock because SetDataMode may have sent intrinsics in between.
    if (vad_ == nullptr || intrinsicsSentTurned_.load(std::memory_order_relaxed) == turned) return;
    std::lock_guard<std::mutex> lock(intrinsicsMutex_);
    if (intrinsicsSentTurned_.load() != turned) sendIntrinsicsLocked(turned);
}

void TofDecode::sendIntrinsicsLocked(bool turned) {
    Intrinsics m = intrinsics_;
    int32_t size1;
    int32_t size2;
    const int32_t mode = dataMode_.load();
    // Example: mode 6 with turned true lowers m[2] by 60 and sends 360x640; mode 3 unturned sends
    // m unchanged with 640x480.
    if (mode >= 5 && mode <= 9) {
        // 640x360 streams: the principal point moves up by the 60 rows cut off each side.
        if (turned) {
            m[2] -= 60.0;
            size1 = 360;
            size2 = 640;
        } else {
            m[5] -= 60.0;
            size1 = 640;
            size2 = 360;
        }
    } else {
        size1 = turned ? 480 : 640;
        size2 = turned ? 640 : 480;
    }
    vad_->SetIntrinsics(0, m.data(), size1, size2);
    // Recorded after the send, so a later sendIntrinsics with the same value skips the library
    // call.
    intrinsicsSentTurned_.store(turned);
}

int TofDecode::SetFrameMode(int32_t frameType, const StreamMode&) {
    // An unknown type is only logged; post-processing is reset and 0 returned either way.
    if (frameType != kFrameDepth && frameType != kFrameIR) MX_LOG("frameType:%d is invalid.\n", frameType);
    resetPostProcessing();
    return 0;
}

void TofDecode::resetPostProcessing() {
    // Cleared while the limits are re-sent so DecodeADI and postProcFrame skip library processing
    // meanwhile; modes 11-13 send no single-range limits here.
    postProcReady_.store(false);
    const int32_t mode = dataMode_.load();
    if (mode < 11 || mode > 13) setDepthRangeOption(static_cast<int32_t>(depthRange_.load()));
    postProcReady_.store(true);
}

int TofDecode::setDepthRangeOption(int32_t value) {
    int32_t maxDepth;
    int32_t minDepth;
    // Example: value 3 sends effectiveMaxDepth(3) + rangeOffset(3) as the max and
    // effectiveMinDepth(3) + rangeOffset(3) as the min.
    if (value >= 0 && value <= 8) {
        const uint32_t r = static_cast<uint32_t>(value);
        maxDepth = tables_.effectiveMaxDepth(r) + tables_.rangeOffset(r);
        minDepth = tables_.effectiveMinDepth(r) + tables_.rangeOffset(r);
    } else if (value == 256) {
        const auto wdr = wdrFusion();
        // 256 spans the fused set-up: the max comes from the mid range when only two ranges are
        // used, else from the far range, and the min from the near range; a range outside 0-8
        // refuses the call before the library is told.
        const int32_t farRange = wdr->totalRange() == 2 ? wdr->midRange() : wdr->farRange();
        const int32_t nearRange = wdr->nearRange();
        if (farRange < 0 || farRange > 8 || nearRange < 0 || nearRange > 8) return -1;
        maxDepth = tables_.effectiveMaxDepth(farRange) + tables_.rangeOffset(farRange);
        minDepth = tables_.effectiveMinDepth(nearRange) + tables_.rangeOffset(nearRange);
    } else {
        return -1;
    }
    if (vad_ != nullptr) vad_->SetDepthRange(value, maxDepth, minDepth);
    return 0;
}

int TofDecode::SetWDRMode(MxWDROutputMode* record) {
    if (record == nullptr) return -1;
    {
        // Callers build one after another, each from the set-up the previous one installed, so no
        // update is lost; wdrMutex_ is held only for the swap so the decoder thread waits briefly.
        std::lock_guard<std::mutex> build(wdrBuild_);
        const auto limitsOf = [this](uint32_t range) {
            return WdrFusion::Limits{tables_.effectiveMaxDepth(range), tables_.effectiveMinDepth(range)};
        };
        // The build sorts a copy; the caller's record is written back only on success.
        MxWDROutputMode sorted = *record;
        auto next = WdrFusion::build(*wdrFusion(), sorted, limitsOf);
        if (!next) return -1;
        *record = sorted;
        std::lock_guard<std::mutex> lock(wdrMutex_);
        wdr_ = std::move(next);
    }
    // Sent after the new set-up is in place, since setDepthRangeOption(256) reads it through
    // wdrFusion(); its result is not returned.
    setDepthRangeOption(256);
    return 0;
}

std::shared_ptr<const WdrFusion> TofDecode::wdrFusion() const {
    // The copied shared_ptr keeps the caller's set-up alive and unchanged even if SetWDRMode swaps
    // in a new one.
    std::lock_guard<std::mutex> lock(wdrMutex_);
    return wdr_;
}

void TofDecode::Run() {
    while (isRunning()) {
        Frame* raw = nullptr;
        const int got = producer_->GetRawTofFrame(&raw);
        if (got == -1 || raw == nullptr) {
            // A failed fetch disables post-processing; the next good frame re-sends the limits
            // through resetPostProcessing before it is decoded.
            streamGap_ = true;
            postProcReady_.store(false);
            continue;
        }
        if (streamGap_) {
            resetPostProcessing();
            streamGap_ = false;
        }
        // Frames are taken lazily: with a pool empty the allocation gives null, the raw frame is
        // released undecoded and the next loop tries again.
        if (depth_ == nullptr) depth_ = depthQueue_.AllocFrame(kFrameDepth);
        if (ir_ == nullptr) ir_ = irQueue_.AllocFrame(kFrameIR);
        if (depth_ != nullptr && ir_ != nullptr) {
            // Set before each decode because MakeMultiRangeFrame_New may relabel the frame
            // MxWDRDepthFrame.
            depth_->frameType = kFrameDepth;
            const uint8_t filled = DecodeRawFrame(*raw, *depth_, *ir_);
            if (filled & kFilledDepth) {
                // These come from the raw frame and override the zero index DecodeADI writes.
                depth_->frameIndex = raw->frameIndex;
                depth_->syncFlag = raw->syncFlag;
                depth_->contentFlags = raw->contentFlags;
                depthQueue_.Push(depth_);
                producer_->SetSingleFrameReady(kContentDepth);
                // The pushed frame now belongs to the queue; the replacement may be null until
                // frames come back.
                depth_ = depthQueue_.AllocFrame(kFrameDepth);
            }
            if (filled & kFilledIr) {
                ir_->frameType = kFrameIR;
                ir_->frameIndex = raw->frameIndex;
                ir_->syncFlag = raw->syncFlag;
                ir_->contentFlags = raw->contentFlags;
                irQueue_.Push(ir_);
                producer_->SetSingleFrameReady(kContentIR);
                ir_ = irQueue_.AllocFrame(kFrameIR);
            }
        }
        producer_->ReleaseRawTofFrame(raw);
    }
}

uint8_t TofDecode::DecodeRawFrame(const Frame& raw, Frame& depth, Frame& ir) {
    uint8_t filled = 0;
    // Clamped so a dataLen larger than the buffer cannot carry the walk past it.
    const uint32_t total = std::min(raw.dataLen, raw.capacity);
    uint32_t offset = 0;
    while (raw.pFrameData != nullptr && total - offset >= rawblock::kHeadSize) {
        const uint32_t used = DecodeADI(raw.pFrameData + offset, total - offset, depth, ir, &filled);
        if (used == 0) {
            // A refused block still has a sound length word when the parser filed it: skip it.
            const uint32_t length = rawblock::readLe32(raw.pFrameData + offset + 1) & rawblock::kLengthMask;
            // A length running past the frame's end stops the walk, since no later block position
            // can be found; a block of length 0 still advances by its head.
            if (length > total - offset - rawblock::kHeadSize) break;
            offset += length + rawblock::kHeadSize;
        } else {
            offset += used;
        }
    }
    return filled;
}

uint32_t TofDecode::DecodeADI(const uint8_t* block, uint32_t available, Frame& depth, Frame& ir,
                              uint8_t* filled) {
    if (block == nullptr || available < rawblock::kHeadSize) return 0;
    const uint8_t typeId = block[0];
    const uint32_t word = rawblock::readLe32(block + 1);
    const uint32_t length = word & rawblock::kLengthMask;
    const Spec& spec = tofkind::specOf(typeId);
    // The payload must match the kind's length exactly (460800 bytes for 0x21) and fit in what
    // remains; a refused block returns 0 and DecodeRawFrame skips it by its length word.
    if (!spec.known || length != spec.length || length > available - rawblock::kHeadSize) {
        MX_LOG("typeId:0x%x dataLenth:%d is invalid.\n", typeId, length);
        return 0;
    }
    const uint32_t samples = uint32_t{spec.width} * spec.height;
    // Every kind fills 640 × height 16-bit samples, such as 614400 bytes for 480 rows, which each
    // output it writes must hold.
    const uint32_t frameBytes = samples * 2;
    if ((spec.hasDepth() && frameBytes > depth.capacity) || (spec.hasIr() && frameBytes > ir.capacity)) {
        MX_LOG("typeId:0x%x frame of %u bytes exceeds the output capacity\n", typeId, frameBytes);
        return 0;
    }

    const int32_t mode = dataMode_.load(std::memory_order_relaxed);
    uint32_t range = depthRange_.load(std::memory_order_relaxed);
    // In mode 11 a multi-range kind names its own range in the word's high byte; a high byte of 3
    // decodes with range 3's table instead of depthRange_. With WDR style 1 the library's limits
    // follow each block's range.
    if (spec.multiRange && mode == 11) {
        const uint32_t blockRange = word >> 24;
        if (blockRange > 8) {
            MX_LOG("typeId:0x%x depth range:%u is invalid.\n", typeId, blockRange);
            return 0;
        }
        range = blockRange;
        if (wdrStyle_.load(std::memory_order_relaxed) == 1) setDepthRangeOption(static_cast<int32_t>(range));
    }

    // The library's intrinsics follow the image it is given: turned or not by this kind.
    sendIntrinsics(spec.rotated && orientationTurns_.load(std::memory_order_relaxed));

    const uint8_t* payload = block + rawblock::kHeadSize;
    bool depthDone = false;
    bool irDone = false;
    if (spec.packing == Packing::Qvga) {
        decodeQvga(payload, reinterpret_cast<uint16_t*>(depth.pFrameData),
                   reinterpret_cast<uint16_t*>(ir.pFrameData));
        depthDone = irDone = true;
    } else {
        std::shared_ptr<const DepthDecodeTables::Table> table;
        if (spec.hasDepth()) {
            table = tables_.table(range);
            if (!table) {
                MX_LOG("decodeDepthTab is null.\n");
                // Only Le16 row pairs still deliver IR without a depth table; decodeParts then
                // gets a null depth output. Any other kind with depth is refused.
                const bool irStillDecoded = spec.layout == Layout::RowPairs && spec.packing == Packing::Le16;
                if (!irStillDecoded) return 0;
            }
        }
        if (spec.layout == Layout::Merged2Byte) payload = merge2Byte(payload, length);
        // False when the table was missing, so the depth frame is then neither finished nor
        // reported.
        depthDone = table != nullptr;
        irDone = spec.hasIr();
        decodeParts(spec, payload, table.get(),
                    depthDone ? reinterpret_cast<uint16_t*>(depth.pFrameData) : nullptr,
                    irDone ? reinterpret_cast<uint16_t*>(ir.pFrameData) : nullptr);
    }

    // frameIndex is zeroed here and replaced in Run; dataLen is the unrotated size until rotate
    // adjusts it.
    auto finish = [&](Frame& f, int32_t pixelFormat) {
        f.frameIndex = 0;
        f.width = spec.width;
        f.height = spec.height;
        f.dataLen = frameBytes;
        f.depthRange = range;
        f.pixelFormat = spec.gray16 ? MxPixelFormatGray16 : pixelFormat;
    };
    if (depthDone) finish(depth, MxPixelFormatDepth16);
    if (irDone) finish(ir, MxPixelFormatGray16);

    // Rotation comes before post-processing, so the library sees each image in the orientation
    // delivered to the queues.
    if (spec.rotated) {
        if (depthDone) rotate(depth, true);
        if (irDone) rotate(ir, false);
    }

    const bool ready = postProcReady_.load(std::memory_order_relaxed);
    if (spec.packing != Packing::Qvga) {
        // IR of a kind without joint processing is processed alone here; a joint kind passes its
        // IR alongside depth below.
        if (irDone && !spec.jointPostProc && vad_ != nullptr && ready) {
            VadImage image{ir.pFrameData, kVadGray16, ir.width, ir.height};
            vad_->ProcessIr(&image);
        }
        if (depthDone) {
            // Data mode 11 sends depth through the multi-range fusion; other modes process each
            // frame directly.
            if (mode == 11) {
                fuseDepth(depth, spec.jointPostProc && irDone ? &ir : nullptr);
            } else {
                postProcFrame(&depth, spec.jointPostProc && irDone ? &ir : nullptr);
            }
        } else if (irDone && spec.jointPostProc && mode != 11) {
            postProcFrame(nullptr, &ir);
        }
    }

    if (depthDone) *filled |= kFilledDepth;
    if (irDone) *filled |= kFilledIr;
    return length + rawblock::kHeadSize;
}

void TofDecode::decodeParts(const Spec& spec, const uint8_t* payload, const DepthTable* table,
                            uint16_t* depthOut, uint16_t* irOut) {
    const uint32_t width = spec.width;
    // Parts nearer the payload's end allow the kernels less read-ahead.
    const uint8_t* end = payload + spec.length;
    // Bytes behind a part that may be read ahead (never used) by the vector kernels.
    auto slackAfter = [end](const uint8_t* partEnd) { return static_cast<uint32_t>(end - partEnd); };
    switch (spec.layout) {
        case Layout::Depth:
        case Layout::Ir:
        case Layout::Halves:
        case Layout::Merged2Byte: {
            const bool whole = spec.layout == Layout::Depth || spec.layout == Layout::Ir;
            // Example for 0x41 (Split, 460800 bytes): the second stream starts 230400 bytes in and
            // split is given 76800.
            const uint32_t partBytes = whole ? spec.length : spec.length / 2;
            const uint32_t samples = width * spec.height;
            auto decode = [&](const uint8_t* part, const DepthTable* t, uint16_t* out) {
                const uint32_t slack = slackAfter(part + partBytes);
                switch (spec.packing) {
                    case Packing::Raw12:
                        tofunpack::raw12(part, samples, out, t, slack);
                        break;
                    case Packing::Be12:
                        tofunpack::be12(part, samples, out, t, slack);
                        break;
                    case Packing::Le16:
                        tofunpack::le16(part, samples, out, t);
                        break;
                    case Packing::Split:
                        tofunpack::split(part, part + partBytes / 2, partBytes / 6, out, t, slack);
                        break;
                    case Packing::Qvga:
                        break;
                }
            };
            // Depth and Ir kinds have just one non-null output (see hasDepth and hasIr), so a
            // whole payload is decoded once; Halves takes IR from the second half, without a
            // table.
            if (depthOut != nullptr) decode(payload, table, depthOut);
            if (irOut != nullptr) decode(whole ? payload : payload + partBytes, nullptr, irOut);
            break;
        }
        case Layout::Chunks480:
            // Chunk pair c holds row c of the first half in front of row c of the second half; the
            // depth chunk comes first in each pair, the IR chunk second. Rows are done while hot.
            for (uint32_t row = 0; row < spec.height; ++row) {
                // Example for 480 rows: row 0 reads p = payload and q = payload + 460800, the
                // second half's start; depth takes the first 480 bytes of each, IR the next 480.
                const uint8_t* p = payload + row * 960;
                const uint8_t* q = payload + (row + spec.height) * 960;
                if (depthOut != nullptr)
                    tofunpack::split(p, q, width / 4, depthOut + row * width, table, slackAfter(q + 480));
                if (irOut != nullptr)
                    tofunpack::split(p + 480, q + 480, width / 4, irOut + row * width, nullptr,
                                     slackAfter(q + 960));
            }
            break;
        case Layout::RowPairs:
            for (uint32_t row = 0; row < spec.height; ++row) {
                // Example for Be12 (rowBytes 960): row 1's depth row starts at 1920 and its IR row
                // at 2880.
                const uint8_t* depthRow = payload + 2 * row * spec.rowBytes;
                const uint8_t* irRow = depthRow + spec.rowBytes;
                if (spec.packing == Packing::Be12) {
                    if (depthOut != nullptr)
                        tofunpack::be12(depthRow, width, depthOut + row * width, table, slackAfter(irRow));
                    if (irOut != nullptr)
                        tofunpack::be12(irRow, width, irOut + row * width, nullptr,
                                        slackAfter(irRow + spec.rowBytes));
                } else {
                    if (depthOut != nullptr) tofunpack::le16(depthRow, width, depthOut + row * width, table);
                    if (irOut != nullptr) tofunpack::le16(irRow, width, irOut + row * width, nullptr);
                }
            }
            break;
        case Layout::QvgaDepthIr:
            break;
    }
}

const uint8_t* TofDecode::merge2Byte(const uint8_t* payload, uint32_t length) {
    // Halves A and B merged 2 bytes at a time form rows of 1920 bytes: the first 960 bytes of
    // each row go to the depth half, the last 960 to the IR half.
    const uint32_t half = length / 2;
    const uint8_t* a = payload;
    const uint8_t* b = payload + half;
    // The output is depth half then IR half, the Halves shape decodeParts reads; 0x48's 691200
    // bytes fit in kScratchBytes.
    uint8_t* depthPart = scratch_.get();
    uint8_t* irPart = depthPart + half;
    for (uint32_t m = 0; m < length; m += 4) {
        const uint32_t row = m / 1920;
        const uint32_t col = m % 1920;
        uint8_t* dst = col < 960 ? depthPart + row * 960 + col : irPart + row * 960 + (col - 960);
        const uint32_t j = m / 2;
        dst[0] = a[j];
        dst[1] = a[j + 1];
        dst[2] = b[j];
        dst[3] = b[j + 1];
    }
    return scratch_.get();
}

void TofDecode::decodeQvga(const uint8_t* payload, uint16_t* depth, uint16_t* ir) {
    uint16_t* src = qvgaDepth_.get();
    // The depth image and the 320 samples after it (the upscaling's last row reads them).
    for (uint32_t i = 0; i < kQvgaSamples + kQvgaWidth; ++i)
        src[i] = static_cast<uint16_t>(payload[2 * i] | payload[2 * i + 1] << 8);

    uint8_t* mask = qvgaMask_.get();
    // A per-pass copy of the mask, so pixels filled during a pass count as neighbours only in the
    // next pass.
    uint8_t* snapshot = mask + kQvgaSamples;
    for (uint32_t i = 0; i < kQvgaSamples; ++i)
        mask[i] = src[i] != 0;
    const int w = static_cast<int>(kQvgaWidth);
    const int neighbours[8] = {-w - 1, -w + 1, w - 1, w + 1, -w, -1, 1, w};
    for (int pass = 0; pass < 2; ++pass) {
        std::memcpy(snapshot, mask, kQvgaSamples);
        // Edge rows and columns are never filled, so every neighbour index stays inside the image.
        for (uint32_t r = 1; r + 1 < kQvgaHeight; ++r) {
            for (uint32_t c = 1; c + 1 < kQvgaWidth; ++c) {
                const int idx = static_cast<int>(r * kQvgaWidth + c);
                if (src[idx] != 0) continue;
                int count = 0;
                for (int n : neighbours) {
                    // A zero pixel takes the value of the third valid neighbour met in this order,
                    // diagonals first; with fewer than three it stays zero.
                    if (!snapshot[idx + n]) continue;
                    if (++count == 3) {
                        src[idx] = src[idx + n];
                        mask[idx] = 1;
                        break;
                    }
                }
            }
        }
    }

    for (uint32_t r = 0; r < kQvgaHeight; ++r) {
        for (uint32_t c = 0; c < kQvgaWidth; ++c) {
            const uint32_t idx = r * kQvgaWidth + c;
            const int a = src[idx];
            const int b = src[idx + 1];
            const int d = src[idx + kQvgaWidth];
            // Each source pixel becomes a 2x2 block of the 640-wide output.
            uint16_t* top = depth + (2 * r) * 640 + 2 * c;
            uint16_t* bottom = top + 640;
            // Interpolation needs the right and lower samples non-zero and within a/32 of a.
            // Example: a = 1000 (tolerance 31), b = 1020, d = 990 give 1000, 1010 over 995, 1002;
            // b = 1040 would make all four 1000.
            const int tolerance = a >> 5;
            if (a != 0 && b != 0 && d != 0 && std::abs(d - a) < tolerance && std::abs(b - a) < tolerance) {
                const int right = (a + b) >> 1;
                const int down = (a + d) >> 1;
                top[0] = static_cast<uint16_t>(a);
                top[1] = static_cast<uint16_t>(right);
                bottom[0] = static_cast<uint16_t>(down);
                bottom[1] = static_cast<uint16_t>((right + down) >> 1);
            } else {
                top[0] = top[1] = bottom[0] = bottom[1] = static_cast<uint16_t>(a);
            }
        }
    }
    // The IR image follows the 153600 depth bytes and is copied unchanged.
    std::memcpy(ir, payload + 2 * kQvgaSamples, 640 * 480 * 2);
}

void TofDecode::rotate(Frame& frame, bool logSize) {
    const int16_t rotation = rotation_.load(std::memory_order_relaxed);
    if (vad_ == nullptr || !isRotation(rotation)) return;
    VadImage image{frame.pFrameData, kVadGray16, frame.width, frame.height};
    vad_->Rotate(&image, rotation);
    // The library reports the new size in image; a size not positive or too big for the frame
    // leaves width and height as they were.
    if (image.width <= 0 || image.height <= 0 ||
        static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 2 > frame.capacity) {
        MX_LOG("rotation gave %dx%d, frame kept unrotated\n", image.width, image.height);
        return;
    }
    frame.width = static_cast<uint16_t>(image.width);
    frame.height = static_cast<uint16_t>(image.height);
    frame.dataLen = uint32_t{frame.width} * frame.height * 2;
    // Only depth calls log, and only when the rotated width changes, so a steady stream logs once.
    if (logSize && image.width != lastRotatedWidth_) {
        lastRotatedWidth_ = image.width;
        MX_LOG("m_rotatetype:%d w:%d h:%d\n", rotation, image.width, image.height);
    }
}

int TofDecode::postProcFrame(Frame* depth, Frame* ir) {
    // -1 without the library or while limits are being reset; a skipped depth still returns 0.
    if (vad_ == nullptr || !postProcReady_.load(std::memory_order_relaxed)) return -1;
    if (ir != nullptr) {
        VadImage image{ir->pFrameData, kVadGray16, ir->width, ir->height};
        vad_->ProcessIr(&image);
    }
    if (depth != nullptr) {
        const int32_t mode = dataMode_.load(std::memory_order_relaxed);
        const uint16_t side = mode == 7 ? 360 : 480;
        // Processed only if one side is 480, or 360 in mode 7, so both 640x480 and a turned
        // 480x640 pass.
        if (depth->width != side && depth->height != side) {
            MX_LOG("m_dataMode %d  w %d  h %d\n", mode, depth->width, depth->height);
        } else {
            VadImage image{depth->pFrameData, kVadGray16, depth->width, depth->height};
            vad_->ProcessDepth(&image);
        }
    }
    return 0;
}

void TofDecode::fuseDepth(Frame& depth, Frame* jointIr) {
    // The first kWarmUpFrames depth frames count towards warm-up and, with style 0, leave unfused;
    // the counter stops at the limit.
    const bool warm = warmUp_ >= kWarmUpFrames;
    if (!warm) ++warmUp_;
    // A non-zero WDR style processes each range's frame alone, warm-up or not.
    if (wdrStyle_.load(std::memory_order_relaxed) != 0) {
        // Every range's frame on its own, post-processed as outside data mode 11.
        postProcFrame(&depth, jointIr);
        return;
    }
    if (!warm) return;
    const auto fusion = wdrFusion();
    int slot = -1;
    const auto range = static_cast<int64_t>(depth.depthRange);
    // Example: near 2, mid 5, far 7 with three ranges puts a range-5 frame in slot 1; with
    // totalRange 2 a range-7 frame takes no slot.
    if (range == fusion->nearRange())
        slot = 0;
    else if (range == fusion->midRange())
        slot = 1;
    else if (fusion->totalRange() == 3 && range == fusion->farRange())
        slot = 2;
    if (slot < 0) return;  // a range the fusion does not use leaves as decoded
    Frame& kept = *rangeSlots_[slot];
    // A frame larger than its slot is left unfused.
    if (depth.dataLen > kept.capacity) return;
    depth.copyTo(kept);
    MakeMultiRangeFrame_New(depth, *fusion);
}

void TofDecode::MakeMultiRangeFrame_New(Frame& depth, const WdrFusion& fusion) {
    // A slot not filled yet is all zero: missing data to the class rules.
    const uint32_t samples = std::min(depth.dataLen, depth.capacity) / 2;
    auto pixels = [](const Frame* f) { return reinterpret_cast<const uint16_t*>(f->pFrameData); };
    fusion.fuse(pixels(rangeSlots_[0]), pixels(rangeSlots_[1]), pixels(rangeSlots_[2]),
                reinterpret_cast<uint16_t*>(depth.pFrameData), samples);
    // The fused frame is relabelled and processed without IR.
    depth.frameType = MxWDRDepthFrame;
    postProcFrame(&depth, nullptr);
}
