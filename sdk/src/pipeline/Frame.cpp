/*
 * Copies and converts frame records and gives each internal frame type its buffer size and pixel
 * format; copyTo() never moves a buffer pointer or capacity, and toPublic() hands out the frame's
 * own buffer pointer rather than a copy.
 */
#include "Frame.h"

#include <cstring>

// storage_ and owner_ are left alone, so a pooled frame keeps its allocation though pFrameData
// becomes null.
void Frame::clear() {
    frameIndex = 0;
    frameType = 0;
    pixelFormat = 0;
    syncFlag = 0;
    pFrameData = nullptr;
    dataLen = 0;
    capacity = 0;
    reserved = 0.0f;
    depthRange = 0;
    width = 0;
    height = 0;
    contentFlags = 0;
    inUse = 0;
}

void Frame::copyTo(Frame& dest) const {
    // With dataLen 0 or either buffer missing, only the header is copied.
    if (dataLen > 0 && pFrameData != nullptr && dest.pFrameData != nullptr) {
        std::memcpy(dest.pFrameData, pFrameData, dataLen);
    }
    dest.frameType = frameType;
    dest.pixelFormat = pixelFormat;
    dest.syncFlag = syncFlag;
    dest.dataLen = dataLen;
    dest.reserved = reserved;
    dest.frameIndex = frameIndex;
    dest.depthRange = depthRange;
    dest.width = width;
    dest.height = height;
    dest.contentFlags = contentFlags;
    dest.inUse = inUse;
}

MxFrame Frame::toPublic() const {
    MxFrame out{};
    out.frameIndex = frameIndex;
    out.frameType = frameType;
    out.pixelFormat = pixelFormat;
    out.syncFlag = syncFlag;
    out.pFrameData = pFrameData;
    out.dataLen = dataLen;
    out.reserved = reserved;
    out.depthRange = depthRange;
    out.width = width;
    out.height = height;
    return out;
}

// Depth needs 640 × 480 × 2 = 614400 bytes and colour 1920 × 1080 × 3 = 6220800; an unknown type
// gets capacity 0 and valid false.
FrameTypeInfo frameTypeInfo(int32_t frameType) {
    switch (frameType) {
        case kFrameDepth:
            return {640u * 480u * 2u, MxPixelFormatDepth16, true};
        case kFrameIR:
            return {640u * 480u * 2u, MxPixelFormatGray16, true};
        case kFrameColour:
            return {1920u * 1080u * 3u, MxPixelFormatRGB888, true};
        case kFrameRawTof:
            return {1228800u + 5u, kPixelFormatRaw, true};
        case kFrameRawColour:
            return {2073600u, kPixelFormatRaw, true};
        default:
            return {0, kPixelFormatRaw, false};
    }
}
