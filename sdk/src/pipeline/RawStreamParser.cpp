/*
 * Splits one raw buffer into its blocks and files them. ToF blocks are appended to the current raw
 * ToF frame, the last colour block is copied into the raw colour frame, and status payloads go to
 * DeviceStatus. The sync byte and content bits are stamped onto whatever is pushed. Parse owns the
 * two frames between calls and replaces each with a fresh one from its queue after pushing it. The
 * depth, IR and sync switches are read once per buffer, and the colour switch once per colour
 * block.
 */
#include "RawStreamParser.h"

#include <cstring>

#include "RawBlockKinds.h"
#include "device/LogCustom.h"

using namespace rawblock;

namespace {
// A 0x44/0x49 row holds kHalfRow depth bytes followed by kHalfRow IR bytes, 1920 bytes in all.
constexpr uint32_t kHalfRow = 960;  // one 640-sample row of 12-bit samples
}

RawStreamParser::RawStreamParser(FrameQueue& rawTof, FrameQueue& rawColour, const StreamSwitches& switches,
                                 DeviceStatus* status, int32_t deviceType)
    : rawTofQueue_(rawTof),
      rawColourQueue_(rawColour),
      switches_(switches),
      status_(status),
      deviceType_(deviceType) {
    // Both frames are taken up front; if either is null, Parse and takeColour retry the allocation
    // later.
    rawTof_ = rawTofQueue_.AllocFrame(kFrameRawTof);
    rawColour_ = rawColourQueue_.AllocFrame(kFrameRawColour);
}

RawStreamParser::~RawStreamParser() {
    if (rawTof_ != nullptr) rawTofQueue_.FreeFrame(rawTof_);
    if (rawColour_ != nullptr) rawColourQueue_.FreeFrame(rawColour_);
}

uint8_t* RawStreamParser::tofWriteTarget(uint8_t typeId, uint32_t blockBytes) {
    // Written as a subtraction so it cannot wrap: written_ never exceeds capacity, while written_
    // + blockBytes could overflow.
    if (blockBytes > rawTof_->capacity - written_) {
        MX_LOG("typeId:0x%x lenth:%u does not fit the raw frame, used:%u capacity:%u\n", typeId,
               blockBytes - kHeadSize, written_, rawTof_->capacity);
        return nullptr;
    }
    return rawTof_->pFrameData + written_;
}

bool RawStreamParser::takeTof(const uint8_t* block, uint32_t payloadLength, uint8_t storedType,
                              uint8_t content) {
    uint8_t* out = tofWriteTarget(block[0], payloadLength + kHeadSize);
    if (out == nullptr) return false;
    std::memcpy(out, block, payloadLength + kHeadSize);
    // The typeId is replaced by the stored kind, which for depth-only 0x44/0x49 blocks is
    // 0x41/0x46.
    out[0] = storedType;
    written_ += payloadLength + kHeadSize;
    contentFlags_ |= content;
    return true;
}

bool RawStreamParser::takeRowHalves(const uint8_t* block, uint32_t payloadLength, uint8_t storedType,
                                    uint32_t rows) {
    // The stored block keeps its payload length, since only the byte order inside it changes.
    uint8_t* out = tofWriteTarget(block[0], payloadLength + kHeadSize);
    if (out == nullptr) return false;
    std::memcpy(out, block, kHeadSize);
    out[0] = storedType;
    const uint8_t* in = block + kHeadSize;
    uint8_t* depth = out + kHeadSize;
    // Example with rows 480: the 921,600-byte payload becomes 460,800 depth bytes followed by
    // 460,800 IR bytes, and the IR half of row r goes to ir + r*960.
    uint8_t* ir = depth + rows * kHalfRow;
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(depth + r * kHalfRow, in + 2 * r * kHalfRow, kHalfRow);
        std::memcpy(ir + r * kHalfRow, in + 2 * r * kHalfRow + kHalfRow, kHalfRow);
    }
    written_ += payloadLength + kHeadSize;
    contentFlags_ |= 0x3;
    return true;
}

void RawStreamParser::takeColour(const uint8_t* block, uint32_t payloadLength) {
    if (switches_.colour.load(std::memory_order_relaxed) == 0) return;
    if (rawColour_ == nullptr) rawColour_ = rawColourQueue_.AllocFrame(kFrameRawColour);
    if (rawColour_ == nullptr) return;
    if (payloadLength + kHeadSize > rawColour_->capacity) {
        MX_LOG("typeId:0x%x lenth:%u does not fit the raw colour frame, capacity:%u\n", block[0],
               payloadLength, rawColour_->capacity);
        return;
    }
    // Each colour block overwrites the frame from its start, so only the last one in a buffer is
    // kept.
    std::memcpy(rawColour_->pFrameData, block, payloadLength + kHeadSize);
    rawColour_->dataLen = payloadLength + kHeadSize;
    contentFlags_ |= 0x4;
}

bool RawStreamParser::takeStatus(const uint8_t* payload, uint32_t length) {
    const int32_t type = deviceType_.load(std::memory_order_relaxed);
    bool accepted = false;
    if (type == VEXA_N) {
        // Example for VEXA_N: payload[20] = 3 needs exactly 27 bytes; any other length is reported
        // as malformed.
        if (length < 21 || length != 2u * payload[20] + 21u) return false;
        accepted = true;
    } else if (type == VEXA_K) {
        if (length <= 21) return true;  // skipped
        if (length != 22 && length != 28) return false;
        accepted = true;
    }
    // Only accepted VEXA_N and VEXA_K payloads are published; other device types accept the block
    // without publishing it.
    if (accepted && status_ != nullptr) status_->publish(payload, length, type == VEXA_K);
    return true;
}

int RawStreamParser::Parse(const uint8_t* buffer, uint32_t length) {
    if (rawTof_ == nullptr) rawTof_ = rawTofQueue_.AllocFrame(kFrameRawTof);
    if (rawTof_ == nullptr) {
        MX_LOG("mPtrRawTof:%p is NULL.\n", static_cast<void*>(rawTof_));
        return -1;
    }
    // Counting starts at 1, so the first buffer is stamped frameIndex 1.
    const uint32_t counter = bufferCounter_.fetch_add(1) + 1;
    syncByte_ = 0;
    contentFlags_ = 0;
    written_ = 0;
    if (rawColour_ != nullptr) rawColour_->dataLen = 0;

    const bool depthOn = switches_.depth.load(std::memory_order_relaxed) != 0;
    const bool irOn = switches_.ir.load(std::memory_order_relaxed) != 0;
    const bool syncOn = switches_.sync.load(std::memory_order_relaxed) != 0;

    bool error = false;      // parsing stops
    bool malformed = false;  // a block was skipped; the rest of the buffer is still parsed
    // A null buffer parses as empty, so nothing is pushed and 0 is returned.
    uint32_t remaining = buffer != nullptr ? length : 0;
    while (remaining > 0 && !error) {
        if (remaining < kHeadSize) {
            MX_LOG("bufferSize:%d  unUsed:%d   RAWDATAHEADER:%d   <\n", length, remaining, kHeadSize);
            error = true;
            break;
        }
        const uint8_t* block = buffer + (length - remaining);
        const uint8_t typeId = block[0];
        uint32_t blockLength;
        uint32_t headSize;
        if (typeId == kStatus) {
            blockLength = readLe16(block + 1);
            headSize = kStatusHeadSize;
        } else {
            // Only the low 24 bits count: the bytes 00 08 07 FF give 0x070800 = 460,800.
            blockLength = readLe32(block + 1) & kLengthMask;
            headSize = kHeadSize;
        }
        remaining -= headSize;
        // A length that runs past the buffer leaves no position to trust for the next block, so
        // parsing stops here.
        if (blockLength > remaining) {
            MX_LOG("bufferSize:%d typeId:%d dataLenth.lenth:%d   unUsed:%d   >\n", length, typeId,
                   blockLength, remaining);
            error = true;
            break;
        }

        const Kind& kind = kindOf(typeId);
        bool lengthError = false;
        switch (kind.category) {
            case Category::Tof: {
                if (blockLength != kind.length) {
                    lengthError = true;
                    break;
                }
                bool taken = false;
                switch (kind.takenBy) {
                    case Switch::Depth:
                        taken = depthOn;
                        break;
                    case Switch::Ir:
                        taken = irOn;
                        break;
                    case Switch::DepthOrIr:
                        taken = depthOn || irOn;
                        break;
                    case Switch::Always:
                        taken = true;
                        break;
                    case Switch::None:
                        break;
                }
                // A block whose switch is off is still stepped over; it is only not stored.
                if (taken) takeTof(block, blockLength, typeId, kind.content);
                break;
            }
            case Category::Tof44:
                // Any other 0x44 length is stepped over without being stored or flagged.
                if (blockLength == 460800) {
                    takeTof(block, blockLength, 0x41, 0x1);
                } else if (blockLength == 921600) {
                    takeRowHalves(block, blockLength, kHalves480, 480);
                }
                break;
            case Category::Tof49:
                if (blockLength == 345600) {
                    takeTof(block, blockLength, 0x46, 0x1);
                } else if (blockLength == 691200) {
                    takeRowHalves(block, blockLength, kHalves360, 360);
                }
                break;
            case Category::SyncByte:
                if (blockLength != 1) {
                    MX_LOG("imu bufferSize:%d typeId:0x%x lenth:%d unUsed:%d\n", length, typeId, blockLength,
                           remaining);
                    error = true;
                } else if (syncOn) {
                    syncByte_ = block[headSize];
                }
                break;
            case Category::Colour:
                takeColour(block, blockLength);
                break;
            case Category::Imu:
                // Accepted lengths are 0, 2048, 4096, 6144 and 8192; the payload itself is not
                // stored.
                lengthError = blockLength % 2048 != 0 || blockLength > 8192;
                break;
            case Category::Status:
                // Its length word is sound (it fits the buffer), so the blocks behind it can still
                // be found: only this block is lost.
                if (!takeStatus(block + headSize, blockLength)) {
                    MX_LOG("bufferSize:%d typeId:0x%x lenth:%d unUsed:%d status block skipped\n", length,
                           typeId, blockLength, remaining);
                    malformed = true;
                }
                break;
            case Category::Unknown:
                MX_LOG("typeId:0x%x is unknown, bufferSize:%d unUsed:%d\n", typeId, length, remaining);
                // An unknown typeId stops parsing, but the blocks already filed are still pushed
                // below.
                error = true;
                break;
        }
        if (lengthError) {
            MX_LOG("bufferSize:%d typeId:0x%x lenth:%d unUsed:%d\n", length, typeId, blockLength, remaining);
            error = true;
        }
        // remaining already lost the head above, so this steps to the next block's typeId.
        remaining -= blockLength;
    }

    // The device status settles only after a buffer that parsed with no error and no skipped
    // block.
    if (!error && !malformed && status_ != nullptr) status_->settleFirstBuffer();

    // Frames are pushed even after an error and hold whatever was filed before it.
    if (rawColour_ != nullptr && rawColour_->dataLen != 0) {
        rawColour_->frameIndex = counter;
        rawColour_->syncFlag = syncByte_;
        rawColour_->contentFlags = contentFlags_;
        rawColourQueue_.Push(rawColour_);
        rawColour_ = rawColourQueue_.AllocFrame(kFrameRawColour);
    }
    if (written_ > 0) {
        rawTof_->dataLen = written_;
        rawTof_->frameIndex = counter;
        rawTof_->syncFlag = syncByte_;
        rawTof_->contentFlags = contentFlags_;
        rawTofQueue_.Push(rawTof_);
        // The next frame comes from the pool now; if it is null, the next Parse tries again or
        // returns -1.
        rawTof_ = rawTofQueue_.AllocFrame(kFrameRawTof);
    }
    return error || malformed ? -1 : 0;
}
