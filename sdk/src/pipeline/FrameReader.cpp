/*
 * Turns decoded frames into the session's current records and hands them out. A read takes frames
 * in one of two ways: one at a time from the per-type queues (prepareNoSync), or as a matched set
 * from Sync (prepareSync). It then builds mapped frames through the pre-processing library and
 * sets a fresh flag for each record it filled. GetFrame serves each fresh record once, mirroring
 * and rotating it in place, and copies only its header, so the caller's frame points into the
 * record's buffer. With a callback registered, callbackPass runs the same preparation and
 * publishes the headers through set_ instead. The records, the flags and set_ are shared under the
 * recursive mutex_.
 */
#include "FrameReader.h"

#include <cstring>
#include <thread>

#include "device/LogCustom.h"

namespace {
constexpr uint32_t kColourBytes = 6220800;  // 1920 x 1080 x 3
constexpr uint32_t kImageBytes = 4147200;   // 1920 x 1080 x 2
constexpr uint32_t kMappedColourAtDepth = 921600;
constexpr uint32_t kIr8Bytes = 307201;
constexpr uint32_t kWeightMatrixProperty = 0x0A000001;
constexpr uint32_t kGmmGainProperty = 0x0A000002;

// The library is shared by every session: one mapping at a time.
std::mutex& mappingMutex() {
    static std::mutex m;
    return m;
}

// Example: a 320 x 240 frame at 2 bytes per pixel matches only when dataLen is 153600. A zero
// width or height never matches.
bool sizeMatches(const Frame& f, uint32_t bytesPerPixel) {
    return f.width != 0 && f.height != 0 && f.dataLen == uint32_t{f.width} * f.height * bytesPerPixel;
}

// The 0xFFFF bounds keep a size storable in a frame's 16-bit width and height, and the 64-bit
// product cannot wrap. A 1920 x 1080 colour image at 3 bytes fills kColourBytes exactly.
bool fits(const VadImage& image, uint32_t bytesPerPixel, uint32_t capacity) {
    return image.width > 0 && image.height > 0 && image.width <= 0xFFFF && image.height <= 0xFFFF &&
           static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * bytesPerPixel <=
               capacity;
}

void clearFrame(Frame& f) {
    f.clear();
}
}  // namespace

// The buffer pointer is copied, not the data, so to shares from's buffer and sees whatever is next
// written into it.
void copyFrameHeader(const Frame& from, Frame& to) {
    to.frameIndex = from.frameIndex;
    to.frameType = from.frameType;
    to.pixelFormat = from.pixelFormat;
    to.syncFlag = from.syncFlag;
    to.pFrameData = from.pFrameData;
    to.dataLen = from.dataLen;
    to.capacity = from.capacity;
    to.reserved = from.reserved;
    to.depthRange = from.depthRange;
    to.width = from.width;
    to.height = from.height;
    to.contentFlags = from.contentFlags;
    to.inUse = from.inUse;
}

// Only the buffer, its pointer, the capacity and the pixel format are set; the buffer's bytes are
// left uninitialised.
void FrameReader::Record::make(uint32_t capacity) {
    buffer.reset(new uint8_t[capacity]);
    frame.pFrameData = buffer.get();
    frame.capacity = capacity;
    frame.pixelFormat = 0;
}

// Every record and scratch buffer is allocated once at its largest size, so reads never allocate.
// Colour auto exposure starts switched on only for VEXA_K devices.
FrameReader::FrameReader(const Sources& sources, int32_t deviceType)
    : src_(sources), deviceType_(deviceType), rgbAec_(deviceType == VEXA_K) {
    colour_.make(kColourBytes);
    depth_.make(kImageBytes);
    ir_.make(kImageBytes);
    mappedColour_.make(kColourBytes);
    mappedDepth_.make(kImageBytes);
    mappedIr_.make(kImageBytes);
    library_.make(kImageBytes);
    mapColourOut_.reset(new uint8_t[kMappedColourAtDepth]);
    mapDepthOut_.reset(new uint8_t[kImageBytes]);
    mapIrOut_.reset(new uint8_t[kImageBytes]);
    scaledColour_.reset(new uint8_t[kColourBytes]);
    ir8_.reset(new uint8_t[kIr8Bytes]);
}

FrameReader::~FrameReader() = default;

int FrameReader::SetSynchronizeEnabled(bool enable) {
    MX_LOG("bEnabled:%d\n", syncOn_.load() ? 1 : 0);
    syncOn_.store(enable);
    if (src_.sync != nullptr) src_.sync->SetSyncEnable(enable);
    return 0;
}

int FrameReader::ReadNextFrame(uint32_t* mask) {
    if (src_.enabled != nullptr && !src_.enabled->load()) {
        // A lost device fails its reads, each after the wait a read for a frame takes, so a
        // caller's read loop does not spin.
        std::this_thread::sleep_for(syncOn_.load() ? Sync::kSyncWait : Sync::kSingleWait);
        return -2;
    }
    // While a callback is registered, its thread consumes the frames, so a direct read returns -1
    // at once without waiting.
    if (callback_.load() != nullptr) return -1;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const int ret = syncOn_.load() ? prepareSync(nullptr) : prepareNoSync(nullptr);
    uint32_t bits = 0;
    if (freshMappedColour_) bits |= MX_FRAME_READY_MAPPED_RGB;
    if (freshMappedDepth_) bits |= MX_FRAME_READY_MAPPED_DEPTH;
    if (freshMappedIr_) bits |= MX_FRAME_READY_MAPPED_IR;
    if (freshIr_) bits |= MX_FRAME_READY_IR;
    if (freshColour_) bits |= MX_FRAME_READY_RGB;
    // A depth record that carries a WDR frame moves its mark to freshWdr_. Only
    // GetFrame(MxWDRDepthFrame) then serves it, and a plain depth request gets kNotFresh.
    if (freshDepth_) {
        if (depth_.frame.frameType == MxWDRDepthFrame) {
            freshDepth_ = false;
            freshWdr_ = true;
            bits |= MX_FRAME_READY_WDR_DEPTH;
        } else {
            bits |= MX_FRAME_READY_DEPTH;
        }
    }
    // The bits are ORed in, so any bits already in *mask are kept.
    if (mask != nullptr) *mask |= bits;
    return ret;
}

// Pops one frame, waiting up to the queue's pop timeout, and accepts it only when dataLen equals
// width x height x bytesPerPixel and fits the record. In callback mode the pooled frame itself is
// published in set_ and the callback runs while it is still held; otherwise it is copied into the
// record. Either way the frame goes back to its pool, and only a copy returns true.
bool FrameReader::takeSingle(FrameQueue* queue, uint32_t bytesPerPixel, Record& into, MxFrame* setFrame,
                             uint8_t* valid, FrameCallback callback) {
    if (queue == nullptr) return false;
    Frame* frame = queue->Pop();
    if (frame == nullptr) return false;
    bool fresh = false;
    if (sizeMatches(*frame, bytesPerPixel) && frame->dataLen <= into.frame.capacity) {
        if (callback != nullptr) {
            *setFrame = frame->toPublic();
            *valid = 1;
            callback(&set_);
            // The flags are cleared after each call, so each callback sees only the one frame
            // taken here.
            set_.depthValid = set_.irValid = set_.rgbValid = 0;
        } else {
            frame->copyTo(into.frame);
            fresh = true;
        }
    }
    queue->FreeFrame(frame);
    return fresh;
}

// Waits for Sync to signal a single frame, then takes one frame from the queue of each content bit
// in the pending mask. In callback mode takeSingle reports no copy, so this returns -1 there, and
// callbackPass ignores the result.
int FrameReader::prepareNoSync(FrameCallback callback) {
    freshDepth_ = freshIr_ = freshColour_ = false;
    Sync* sync = src_.sync;
    if (sync == nullptr || !sync->waitSingleFrame(Sync::kSingleWait)) {
        MX_LOG("Get Frame fialed\n");
        return -1;
    }
    const uint8_t mask = sync->takePendingMask();
    if (mask == 0) {
        MX_LOG("Get Frame fialed\n");
        return -1;
    }
    if (mask & kContentDepth)
        freshDepth_ = takeSingle(src_.depthQueue, 2, depth_, &set_.depthFrame, &set_.depthValid, callback);
    if (mask & kContentIR)
        freshIr_ = takeSingle(src_.irQueue, 2, ir_, &set_.irFrame, &set_.irValid, callback);
    if (mask & kContentColour)
        freshColour_ = takeSingle(src_.colourQueue, 3, colour_, &set_.rgbFrame, &set_.rgbValid, callback);
    return (freshDepth_ || freshIr_ || freshColour_) ? 0 : -1;
}

// Asks Sync for a matched set written straight into the depth, IR and colour records. It then maps
// the set, runs auto exposure, and marks or publishes what came.
int FrameReader::prepareSync(FrameCallback callback) {
    if (src_.streaming != nullptr && !src_.streaming->load()) return -1;
    // Every flag is cleared before the request, so a failed or partial set leaves marked only what
    // actually arrived.
    freshDepth_ = freshIr_ = freshColour_ = false;
    freshMappedColour_ = freshMappedDepth_ = freshMappedIr_ = false;
    set_.depthValid = set_.irValid = set_.rgbValid = 0;
    set_.mappedDepthValid = set_.mappedIrValid = set_.mappedRgbValid = 0;

    Sync::Request request;
    request.depth = &depth_.frame;
    request.ir = &ir_.frame;
    request.colour = &colour_.frame;
    // Without a set the result is still 0 with nothing fresh, so ReadNextFrame reports success
    // with no ready bits.
    if (src_.sync == nullptr || !src_.sync->getSyncFrames(request)) return 0;

    bool madeDepth = false;
    bool madeIr = false;
    bool madeColour = false;
    // Mapping needs colour and depth from the same set; IR joins only when it came too.
    if (mapDepthToColour_.load() || mapColourToDepth_.load() || mapColourToIr_.load()) {
        if (request.gotColour && request.gotDepth)
            ProcMapFrame(request.gotIr, &madeDepth, &madeIr, &madeColour);
    }
    // Auto exposure reads the mapped depth, so it runs only after this set produced one, and only
    // on VEXA_K devices.
    if (deviceType_ == VEXA_K && madeDepth && request.gotColour && (rgbAec_.load() || tofAec_.load()))
        autoExposure();

    if (request.gotDepth) {
        if (callback != nullptr) {
            set_.depthFrame = depth_.frame.toPublic();
            set_.depthValid = 1;
        } else {
            freshDepth_ = true;
        }
    }
    if (request.gotIr) {
        // The IR is narrowed only after ProcMapFrame has read it as delivered. irTo8Bit skips a
        // frame that is already Gray8.
        if (irPixelFormat_.load() == MxPixelFormatGray8) irTo8Bit(ir_.frame);
        if (callback != nullptr) {
            set_.irFrame = ir_.frame.toPublic();
            set_.irValid = 1;
        } else {
            freshIr_ = true;
        }
    }
    if (request.gotColour) {
        if (callback != nullptr) {
            set_.rgbFrame = colour_.frame.toPublic();
            set_.rgbValid = 1;
        } else {
            freshColour_ = true;
        }
    }
    if (callback != nullptr) {
        if (madeDepth) {
            set_.mappedDepthFrame = mappedDepth_.frame.toPublic();
            set_.mappedDepthValid = 1;
        }
        if (madeIr) {
            set_.mappedIrFrame = mappedIr_.frame.toPublic();
            set_.mappedIrValid = 1;
        }
        if (madeColour) {
            set_.mappedRgbFrame = mappedColour_.frame.toPublic();
            set_.mappedRgbValid = 1;
        }
        // Published frames are mirrored in place but not rotated. Their headers are published
        // again because width and height may change. The entries hold the valid flags as they were
        // set above.
        if (mirror_.load() != kOff) {
            struct Entry {
                uint8_t valid;
                Record* record;
                MxFrame* out;
            };
            const Entry entries[] = {{set_.depthValid, &depth_, &set_.depthFrame},
                                     {set_.irValid, &ir_, &set_.irFrame},
                                     {set_.rgbValid, &colour_, &set_.rgbFrame},
                                     {set_.mappedDepthValid, &mappedDepth_, &set_.mappedDepthFrame},
                                     {set_.mappedIrValid, &mappedIr_, &set_.mappedIrFrame},
                                     {set_.mappedRgbValid, &mappedColour_, &set_.mappedRgbFrame}};
            for (const Entry& e : entries) {
                if (!e.valid) continue;
                applyGeometry(e.record->frame, false);
                *e.out = e.record->frame.toPublic();
            }
        }
        // The callback runs with mutex_ held, so a GetFrame or ReadNextFrame from another thread
        // waits until it returns.
        callback(&set_);
    }
    return 0;
}

// Converts through the ir8_ scratch buffer, then copies the result over the start of the record's
// buffer. Example: a 320 x 240 frame has 76800 pixels, so dataLen falls from 153600 to 76800. A
// frame with more pixels than ir8_ holds is left as it is.
void FrameReader::irTo8Bit(Frame& ir) {
    APIVadAdiRuvuvoz* vad = src_.vad;
    const uint32_t pixels = uint32_t{ir.width} * ir.height;
    if (vad == nullptr || pixels == 0 || pixels > kIr8Bytes || ir.pixelFormat == MxPixelFormatGray8) return;
    vad->IrTo8Bit(ir.height, ir.width, ir8_.get(), reinterpret_cast<const uint16_t*>(ir.pFrameData));
    std::memcpy(ir.pFrameData, ir8_.get(), pixels);
    ir.dataLen = pixels;
    ir.pixelFormat = MxPixelFormatGray8;
}

namespace {
// Header of a mapped frame: its type and size, index and pixel format of the frame it shows, the
// stamp fields of the frame it was mapped with, and the depth range in force.
void stampMapped(Frame& out, int32_t type, const VadImage& image, const Frame& shown, const Frame& stamp,
                 uint32_t depthRange) {
    out.frameType = type;
    out.width = static_cast<uint16_t>(image.width);
    out.height = static_cast<uint16_t>(image.height);
    out.frameIndex = shown.frameIndex;
    out.pixelFormat = shown.pixelFormat;
    out.depthRange = depthRange;
    out.syncFlag = stamp.syncFlag;
    out.reserved = stamp.reserved;
    out.contentFlags = stamp.contentFlags;
    out.inUse = stamp.inUse;
}
}  // namespace

// Builds the mapped frames from the current records. A mapping that fails, or whose output does
// not fit, leaves its fresh flag and its made flag unset.
void FrameReader::ProcMapFrame(bool gotIr, bool* madeDepth, bool* madeIr, bool* madeColour) {
    APIVadAdiRuvuvoz* vad = src_.vad;
    if (vad == nullptr) return;
    // Held until return, so no other session's mapping calls interleave with these.
    std::lock_guard<std::mutex> mapping(mappingMutex());
    const Frame& depth = depth_.frame;
    const Frame& colour = colour_.frame;
    const Frame& ir = ir_.frame;

    const int32_t mode = dataMode_.load();
    // In data mode 7 a depth side of 480 stops the mapping; in any other mode a side of 360 does.
    // Nothing is marked made in either case.
    const uint16_t refused = mode == 7 ? 480 : 360;
    if (depth.width == refused || depth.height == refused) {
        MX_LOG("m_dataMode %d  w %d  h %d\n", mode, depth.width, depth.height);
        return;
    }

    int32_t factor = 1;
    // Colour with a side of 1920 is mapped at a third of its size, and colour with a side of 720
    // at half. For example, 1920 x 1080 becomes 640 x 360 and 1280 x 720 becomes 640 x 360.
    if (colour.width == 1920 || colour.height == 1920) {
        factor = 3;
    } else if (colour.width == 720 || colour.height == 720) {
        factor = 2;
    }
    // The delivered colour record stays as decoded: a scaled copy goes to the library.
    VadImage colourImage{colour.pFrameData, kVadColour24, colour.width, colour.height};
    if (factor > 1) {
        std::memcpy(scaledColour_.get(), colour.pFrameData, colour.dataLen);
        colourImage.data = scaledColour_.get();
        vad->Resize(&colourImage, colour.width / factor, colour.height / factor, 1);
        // The size the library reports is checked before it is used as an output size below.
        if (!fits(colourImage, 3, kColourBytes)) return;
    }
    VadImage depthImage{depth.pFrameData, kVadGray16, depth.width, depth.height};
    VadImage irImage{ir.pFrameData, ir.pixelFormat == MxPixelFormatGray8 ? kVadGray8 : kVadGray16, ir.width,
                     ir.height};
    // Colour mapped onto depth comes out at depth resolution. Depth and IR mapped onto colour come
    // out at the scaled colour resolution.
    VadImage colourOut{mapColourOut_.get(), kVadColour24, depth.width, depth.height};
    VadImage depthOut{mapDepthOut_.get(), kVadGray16, colourImage.width, colourImage.height};
    VadImage irOut{mapIrOut_.get(), kVadGray16, colourImage.width, colourImage.height};

    bool colourMade = false;
    bool depthMade = false;
    bool irMade = false;
    if (mapDepthToColour_.load())
        colourMade = vad->MapDepthToColour(&depthImage, &colourImage, &colourOut) == 0;
    if (mapColourToDepth_.load()) {
        // When IR arrived with this set, one combined call produces both outputs.
        if (mapColourToIr_.load() && gotIr) {
            depthMade = irMade =
                vad->MapColourToDepthAndIr(&colourImage, &depthImage, &irImage, &depthOut, &irOut) == 0;
        } else {
            depthMade = vad->MapColourToDepth(&colourImage, &depthImage, &depthOut) == 0;
        }
    } else if (mapColourToIr_.load() && gotIr) {
        irMade = vad->MapColourToIr(&colourImage, &irImage, &irOut) == 0;
    }
    // Outputs at colour resolution go back to the colour frame's size.
    if (factor > 1) {
        if (depthMade && fits(depthOut, 2, kImageBytes))
            vad->Resize(&depthOut, depthOut.width * factor, depthOut.height * factor, 1);
        if (irMade && fits(irOut, 2, kImageBytes))
            vad->Resize(&irOut, irOut.width * factor, irOut.height * factor, 1);
    }

    // fits is checked again because Resize may have changed the reported size.
    if (depthMade && fits(depthOut, 2, kImageBytes)) {
        Frame& out = mappedDepth_.frame;
        const uint32_t bytes = static_cast<uint32_t>(depthOut.width * depthOut.height * 2);
        std::memcpy(out.pFrameData, mapDepthOut_.get(), bytes);
        stampMapped(out, MxMappedDepthFrame, depthOut, depth, colour, depth.depthRange);
        out.dataLen = bytes;
        freshMappedDepth_ = true;
        *madeDepth = true;
    }
    // The size is checked against the scratch buffer the library wrote into.
    if (colourMade && fits(colourOut, 3, kMappedColourAtDepth)) {
        Frame& out = mappedColour_.frame;
        const uint32_t bytes = static_cast<uint32_t>(colourOut.width * colourOut.height * 3);
        std::memcpy(out.pFrameData, mapColourOut_.get(), bytes);
        stampMapped(out, MxMappedRGBFrame, colourOut, colour, depth, depth.depthRange);
        out.dataLen = bytes;
        freshMappedColour_ = true;
        *madeColour = true;
    }
    if (irMade && fits(irOut, 2, kImageBytes)) {
        Frame& out = mappedIr_.frame;
        const uint32_t pixels = static_cast<uint32_t>(irOut.width * irOut.height);
        // Unlike the other two outputs, mapped IR takes its stamp fields from the IR frame itself.
        stampMapped(out, MxMappedIRFrame, irOut, ir, ir, depth.depthRange);
        if (irPixelFormat_.load() == MxPixelFormatGray8) {
            // The 8-bit form is written straight from the library output into the record, one byte
            // per pixel.
            vad->IrTo8Bit(irOut.height, irOut.width, out.pFrameData,
                          reinterpret_cast<const uint16_t*>(irOut.data));
            out.dataLen = pixels;
            out.pixelFormat = MxPixelFormatGray8;
        } else {
            std::memcpy(out.pFrameData, mapIrOut_.get(), pixels * 2);
            out.dataLen = pixels * 2;
            out.pixelFormat = MxPixelFormatGray16;
        }
        freshMappedIr_ = true;
        *madeIr = true;
    }
}

// Feeds the mapped depth and the colour image to the library's exposure step and writes back what
// it reports. Mode 2 covers both, mode 1 colour only and mode 0 depth only.
void FrameReader::autoExposure() {
    APIVadAdiRuvuvoz* vad = src_.vad;
    if (vad == nullptr) return;
    const bool rgb = rgbAec_.load();
    const bool tof = tofAec_.load();
    const int32_t mode = rgb && tof ? 2 : (rgb ? 1 : 0);
    const Frame& md = mappedDepth_.frame;
    const Frame& colour = colour_.frame;
    VadImage mapped{md.pFrameData, kVadGray16, md.width, md.height};
    VadImage colourImage{colour.pFrameData, kVadColour24, colour.width, colour.height};
    uint8_t result[29] = {};
    if (vad->AutoExposure(&mapped, &colourImage, mode, 300, 1200, result) != 0) return;
    if (src_.properties == nullptr) return;
    // Byte 3 flags a new colour weight matrix in the 25 bytes that follow it. Byte 0 flags a depth
    // gain held in bytes 1 and 2.
    if (rgb && result[3] == 1) src_.properties->SetProperty(kWeightMatrixProperty, result + 4, 25);
    if (tof && result[0] == 1) src_.properties->SetProperty(kGmmGainProperty, result + 1, 2);
}

// Colour types count as 24-bit whatever their pixelFormat; every other type goes by whether its
// pixelFormat is Gray8.
int32_t FrameReader::kindOf(const Frame& frame) const {
    if (frame.frameType == MxRGBFrame || frame.frameType == MxMappedRGBFrame) return kVadColour24;
    return frame.pixelFormat == MxPixelFormatGray8 ? kVadGray8 : kVadGray16;
}

// Rotates only when asked, then mirrors for mirror values 1 to 3 through kFlip, which gives
// library codes 1, 0 and -1. kOff and any other value skip mirroring. The new size is kept only
// when it fits the buffer; for example, colour rotated from 1920 x 1080 to 1080 x 1920 needs the
// same 6220800 bytes.
void FrameReader::applyGeometry(Frame& frame, bool rotateToo) {
    APIVadAdiRuvuvoz* vad = src_.vad;
    if (vad == nullptr || frame.pFrameData == nullptr) return;
    const int32_t kind = kindOf(frame);
    const uint32_t bytesPerPixel = kind == kVadColour24 ? 3 : (kind == kVadGray8 ? 1 : 2);
    VadImage image{frame.pFrameData, kind, frame.width, frame.height};
    const int32_t rotation = rotation_.load();
    if (rotateToo && rotation != kOff) vad->Rotate(&image, rotation);
    const int32_t mirror = mirror_.load();
    if (mirror >= 1 && mirror <= 3) {
        static constexpr int32_t kFlip[] = {0, 1, 0, -1};
        vad->Mirror(&image, &image, kFlip[mirror]);
    }
    if (fits(image, bytesPerPixel, frame.capacity)) {
        frame.width = static_cast<uint16_t>(image.width);
        frame.height = static_cast<uint16_t>(image.height);
    }
}

int FrameReader::GetFrame(int32_t frameType, Frame* out) {
    if (out == nullptr) return kInvalidType;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Record* record = nullptr;
    bool* fresh = nullptr;
    // Mapped types are served only while their mapper is switched on. Type 8 is accepted but has
    // no record, so it gets kNotFresh.
    switch (frameType) {
        case MxDepthFrame:
            record = &depth_, fresh = &freshDepth_;
            break;
        case MxIRFrame:
            record = &ir_, fresh = &freshIr_;
            break;
        case MxRGBFrame:
            record = &colour_, fresh = &freshColour_;
            break;
        case MxWDRDepthFrame:
            record = &depth_, fresh = &freshWdr_;
            break;
        case MxMappedRGBFrame:
            if (mapDepthToColour_.load()) record = &mappedColour_, fresh = &freshMappedColour_;
            break;
        case MxMappedDepthFrame:
            if (mapColourToDepth_.load()) record = &mappedDepth_, fresh = &freshMappedDepth_;
            break;
        case MxMappedIRFrame:
            if (mapColourToIr_.load()) record = &mappedIr_, fresh = &freshMappedIr_;
            break;
        case 8:
            break;
        default:
            MX_LOG("frameType:%d is invalid\n", frameType);
            clearFrame(*out);
            return kInvalidType;
    }
    if (record == nullptr || !*fresh) {
        clearFrame(*out);
        return kNotFresh;
    }
    *fresh = false;
    applyGeometry(record->frame, true);
    copyFrameHeader(record->frame, *out);
    return 0;
}

// Lets the library write its image into library_'s buffer, checks the size it reports against that
// buffer, then hands out the header. Example: a 320 x 240 image gives a dataLen of 153600.
int FrameReader::getLibraryImage(Frame* out) {
    APIVadAdiRuvuvoz* vad = src_.vad;
    if (vad == nullptr || out == nullptr) return -1;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    VadImage image{library_.frame.pFrameData, kVadGray16, 0, 0};
    const int ret = vad->GetLibraryImage(&image);
    if (ret != 0) return ret;
    if (!fits(image, 2, library_.frame.capacity)) {
        MX_LOG("library image %dx%d does not fit\n", image.width, image.height);
        return -1;
    }
    library_.frame.width = static_cast<uint16_t>(image.width);
    library_.frame.height = static_cast<uint16_t>(image.height);
    library_.frame.dataLen = static_cast<uint32_t>(image.width * image.height * 2);
    copyFrameHeader(library_.frame, *out);
    return 0;
}

// Runs one pass of the callback thread. The missing-callback message is logged once per stretch
// without a callback, since idleLogged_ resets as soon as one is found. A pass returns true
// whenever it ran a prepare step, whether or not frames came.
bool FrameReader::callbackPass() {
    const FrameCallback callback = callback_.load();
    if (callback == nullptr) {
        if (!idleLogged_.exchange(true)) MX_LOG("not register callback\n");
        return false;
    }
    idleLogged_.store(false);
    // A switched-off device makes the thread idle instead of waiting on Sync.
    if (src_.enabled != nullptr && !src_.enabled->load()) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (syncOn_.load()) {
        if (src_.streaming != nullptr && !src_.streaming->load()) return false;
        prepareSync(callback);
    } else {
        prepareNoSync(callback);
    }
    return true;
}
