// HTP, offsets, the cameras' calibration (groups 14 to 16), the lens (group 21) and the
// plane-correction block transfer (group 22) of TransportProtocol.
#include "TransportProtocol.h"

#include <algorithm>
#include <cstring>

#include "ProtocolLog.h"
#include "TransportParts.h"
#include "host/ByteOrder.h"

using namespace transport_parts;

// --- groups 14 and 15: HTP and offsets ------------------------------------------------------------

int TransportProtocol::SetHTP(const HtpRecord* record) {
    if (record == nullptr) return NullArgument("SetHTP");
    // The payload is the whole 37-byte record, selector byte included.
    return codec_.Set(Command::HTP, reinterpret_cast<const uint8_t*>(record), sizeof *record);
}

int TransportProtocol::GetHTP(HtpRecord* record) {
    if (record == nullptr) return NullArgument("GetHTP");
    Args args;
    args.selector0 = record->selector;
    // A transport whose reads carry bytes sends the whole record.
    args.select = reinterpret_cast<const uint8_t*>(record);
    args.selectSize = sizeof *record;
    uint8_t r[kBlock];
    const int rc = codec_.Get(Command::HTP, r, sizeof r, args);
    // On success the first 37 reply bytes replace the whole record, selector included; on failure
    // the record is left as it was.
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

namespace {
// Each offset transfer carries half of the 96 data bytes in a 54-byte block: four head bytes, 48
// data bytes at 4 to 51, and two bytes at 52 to 53.
constexpr std::size_t kOffsetPart = 48;
constexpr std::size_t kOffsetBlock = 54;
}  // namespace

int TransportProtocol::SetOffSet(const OffsetRecord* record) {
    if (record == nullptr) return NullArgument("SetOffSet");
    for (int part = 0; part < 2; ++part) {
        // The head bytes are the two selectors, the part number and a zero. Part 0 carries data
        // bytes 0 to 47 and leaves bytes 52-53 zero; part 1 carries data bytes 48 to 95 plus
        // finalValue at 52.
        uint8_t payload[kOffsetBlock] = {record->selector0, record->selector1, uint8_t(part), 0};
        std::memcpy(payload + 4, record->data + part * kOffsetPart, kOffsetPart);
        if (part == 1) wire::put16(payload + 52, record->finalValue);
        CommandCodec::SetArgs args;
        args.part = part;  // the row has no sub-command: the part only tells the first transfer
        const int rc = codec_.Set(Command::OffSet, payload, sizeof payload, args);
        // A failing part stops the set; if part 1 fails, part 0 has already been sent.
        if (rc != 0) return rc;
    }
    return 0;
}

int TransportProtocol::GetOffSet(OffsetRecord* record) {
    if (record == nullptr) return NullArgument("GetOffSet");
    uint8_t data[2 * kOffsetPart];
    uint16_t finalValue = 0;
    for (int part = 0; part < 2; ++part) {
        Args args;
        args.part = part;
        // The record's selector1 goes out as selector 2 of the read, beside the part number.
        args.selector0 = record->selector0;
        args.selector2 = record->selector1;
        uint8_t r[kBlock];
        const int rc = codec_.Get(Command::OffSet, r, sizeof r, args);
        if (rc != 0) return rc;
        // Each reply has the same layout as a set's payload: data at byte 4 and, in part 1,
        // finalValue at byte 52.
        std::memcpy(data + part * kOffsetPart, r + 4, kOffsetPart);
        if (part == 1) finalValue = wire::get16(r + 52);
    }
    // The record is written only after both parts succeed, so a failed read leaves it unchanged,
    // selectors included.
    std::memcpy(record->data, data, sizeof data);
    record->finalValue = finalValue;
    return 0;
}

// --- group 16: calibration --------------------------------------------------------------------

namespace {
// The row of a sensor's intrinsics or distortion; false for another sensor number.
bool lensRow(int32_t lens, Command depth, Command colour, Command* row) {
    // row is written only for a known sensor number, so callers must not read it when this returns
    // false.
    if (lens == kLensDepth) *row = depth;
    if (lens == kLensColour) *row = colour;
    return lens == kLensDepth || lens == kLensColour;
}
}  // namespace

void TransportProtocol::LogMatrix(const char* name, int32_t lens, const double* m) {
    MX_LOG_AS(Method(name).c_str(),
              "lens:%d %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f\n", lens, m[0], m[1],
              m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// Split values: the first transfer carries elements 0-3, the second the rest; nine-element
// matrices leave eight zero bytes at the end of the first.
int TransportProtocol::SetSplit(Command command, const double* values, int valueCount) {
    const CommandRow& row = commandRow(command);
    for (int part = 0; part < row.parts; ++part) {
        uint8_t payload[kBlock] = {};
        const int first = part * kSplitElements;
        // The count formula covers rows of one or two parts. A single part takes all valueCount
        // values. With two parts, part 0 takes kSplitElements values and part 1 takes the rest,
        // starting at element kSplitElements.
        const int n =
            row.parts == 1 ? valueCount : (part == 0 ? kSplitElements : valueCount - kSplitElements);
        for (int i = 0; i < n; ++i)
            wire::putValue(payload + 8 * i, values[first + i]);
        CommandCodec::SetArgs args;
        args.part = part;
        // The length sent is one less than the row's set length. A failed part stops the loop
        // after any earlier parts were sent.
        const int rc = codec_.Set(command, payload, row.setLength - 1u, args);
        if (rc != 0) return rc;
    }
    return 0;
}

int TransportProtocol::GetSplit(Command command, double* values, int valueCount) {
    const CommandRow& row = commandRow(command);
    // Values gather in a nine-slot scratch array, so valueCount must not exceed 9. The caller's
    // array is written only once every part has been read.
    double read[9] = {};
    for (int part = 0; part < row.parts; ++part) {
        Args args;
        args.part = part;
        uint8_t r[kBlock];
        const int rc = codec_.Get(command, r, sizeof r, args);
        if (rc != 0) return rc;
        const int first = part * kSplitElements;
        const int n =
            row.parts == 1 ? valueCount : (part == 0 ? kSplitElements : valueCount - kSplitElements);
        for (int i = 0; i < n; ++i)
            read[first + i] = wire::getValue<double>(r + 1 + 8 * i);
    }
    std::copy(read, read + valueCount, values);
    return 0;
}

int TransportProtocol::SetCameraIntrinsic(int32_t lens, const Matrix3x3* matrix) {
    Command row;
    // The sensor number is checked before the pointer, so an unknown number gives -1 even with a
    // null matrix.
    if (!lensRow(lens, Command::IntrinsicDepth, Command::IntrinsicColour, &row)) {
        MX_LOG_AS(Method("SetCameraIntrinsic").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (matrix == nullptr) return NullArgument("SetCameraIntrinsic");
    LogMatrix("SetCameraIntrinsic", lens, matrix->m);
    return SetSplit(row, matrix->m, 9);
}

int TransportProtocol::GetCameraIntrinsic(int32_t lens, Matrix3x3* matrix) {
    Command row;
    if (!lensRow(lens, Command::IntrinsicDepth, Command::IntrinsicColour, &row)) {
        MX_LOG_AS(Method("GetCameraIntrinsic").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (matrix == nullptr) return NullArgument("GetCameraIntrinsic");
    return GetSplit(row, matrix->m, 9);
}

int TransportProtocol::SetCameraDistortion(int32_t lens, const DistortionCoefficients* coefficients) {
    Command row;
    if (!lensRow(lens, Command::DistortionDepth, Command::DistortionColour, &row)) {
        MX_LOG_AS(Method("SetCameraDistortion").c_str(), "cameraType:%d is invaild\n", lens);
        MX_LOG_AS(Method("SetCameraDistortion").c_str(), "is failed.\n");
        return -1;
    }
    if (coefficients == nullptr) return NullArgument("SetCameraDistortion");
    return SetSplit(row, coefficients->c, 8);
}

int TransportProtocol::GetCameraDistortion(int32_t lens, DistortionCoefficients* coefficients) {
    Command row;
    if (!lensRow(lens, Command::DistortionDepth, Command::DistortionColour, &row)) {
        MX_LOG_AS(Method("GetCameraDistortion").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (coefficients == nullptr) return NullArgument("GetCameraDistortion");
    return GetSplit(row, coefficients->c, 8);
}

int TransportProtocol::SetCameraRotation(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraRotation");
    // The rotation, E and F logs name sensor kLensDepth, since these matrices carry no sensor
    // number of their own.
    LogMatrix("SetCameraRotation", kLensDepth, matrix->m);
    return SetSplit(Command::Rotation, matrix->m, 9);
}

int TransportProtocol::GetCameraRotation(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraRotation");
    const int rc = GetSplit(Command::Rotation, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraRotation", kLensDepth, matrix->m);
    return rc;
}

int TransportProtocol::SetCameraTransfer(const TransferVector* vector) {
    if (vector == nullptr) return NullArgument("SetCameraTransfer");
    MX_LOG_AS(Method("SetCameraTransfer").c_str(), "Transfer:%08.6f %08.6f %08.6f\n", vector->t[0],
              vector->t[1], vector->t[2]);
    return SetSplit(Command::Transfer, vector->t, 3);
}

int TransportProtocol::GetCameraTransfer(TransferVector* vector) {
    if (vector == nullptr) return NullArgument("GetCameraTransfer");
    return GetSplit(Command::Transfer, vector->t, 3);
}

int TransportProtocol::SetCameraE(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraE");
    LogMatrix("SetCameraE", kLensDepth, matrix->m);
    return SetSplit(Command::CameraE, matrix->m, 9);
}

int TransportProtocol::GetCameraE(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraE");
    const int rc = GetSplit(Command::CameraE, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraE", kLensDepth, matrix->m);
    return rc;
}

int TransportProtocol::SetCameraF(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraF");
    LogMatrix("SetCameraF", kLensDepth, matrix->m);
    return SetSplit(Command::CameraF, matrix->m, 9);
}

int TransportProtocol::GetCameraF(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraF");
    const int rc = GetSplit(Command::CameraF, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraF", kLensDepth, matrix->m);
    return rc;
}

// --- group 21: lens -------------------------------------------------------------------------------

int TransportProtocol::SetLens(LensRecord* record) {
    if (record == nullptr) return NullArgument("SetLens");
    // A height of 480 is changed to 360 in the caller's record itself, before it is logged and
    // sent.
    if (record->height == 480) record->height = 360;
    const uint16_t width = record->width;
    const uint16_t height = record->height;
    MX_LOG_AS(Method("SetLens").c_str(), "info LensConfig(type:%d state:%d fps:%d h:%d w:%d encodeType:%d)\n",
              record->type, record->state, record->fps, height, width, record->encodeType);
    // The payload mirrors LensRecord's eight bytes: type, state, width at 2 and height at 4 (both
    // little-endian), fps, then encode type.
    uint8_t payload[sizeof *record] = {record->type, record->state};
    wire::put16(payload + 2, width);
    wire::put16(payload + 4, height);
    payload[6] = record->fps;
    payload[7] = record->encodeType;
    return codec_.Set(Command::Lens, payload, sizeof payload);
}

int TransportProtocol::GetLens(LensRecord* record) {
    if (record == nullptr) return NullArgument("GetLens");
    // type picks the entry to read and goes out as the part, so only 0 to 15 are accepted.
    if (record->type >= 0x10) {
        MX_LOG_AS(Method("GetLens").c_str(), "type:%d is invalid.\n", record->type);
        return -1;
    }
    Args args;
    args.part = record->type;
    uint8_t r[kBlock];
    const int rc = codec_.Get(Command::Lens, r, sizeof r, args);
    if (rc != 0) return rc;
    // Every field, type included, is overwritten from the reply.
    record->type = r[0];
    record->state = r[1];
    record->width = wire::get16(r + 2);
    record->height = wire::get16(r + 4);
    record->fps = r[6];
    record->encodeType = r[7];
    return 0;
}

// --- group 22: plane correction block transfer ------------------------------------------------------

namespace {
// Plane-correction data moves 56 bytes per block, after a four-byte index.
constexpr std::size_t kPlaneChunk = 56;
}

int TransportProtocol::SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) {
    const std::string method = Method("SetPlaneCorrectionParam");
    // An empty or oversized table returns 1 rather than a negative code, and nothing is sent.
    if (count == 0 || count > kMaxPlaneWords) {
        MX_LOG_AS(method.c_str(), "length:%u\n", count);
        return 1;
    }
    if (words == nullptr) return NullArgument("SetPlaneCorrectionParam");
    const uint32_t total = 4 * count;
    // This is one block more than the number of whole chunks. For example, 30 words = 120 bytes
    // give 3 blocks of 56, 56 and 8 bytes. 28 words = 112 bytes also give 3 blocks, and the third
    // finds nothing left and stops.
    const uint32_t blocks = total / kPlaneChunk + 1;
    MX_LOG_AS(method.c_str(), "length:%u  split_num %u\n", count, blocks);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    CommandCodec::SetArgs quiet;
    quiet.quiet = true;

    // The header block has index bytes 0-3 zero, byte 4 set to 1, the byte total at 9 to 12 and
    // the value at 13 to 14.
    uint8_t header[kBlock] = {};
    header[4] = 1;
    wire::put32(header + 9, total);
    wire::put16(header + 13, value);
    // The header goes first; if it fails, no data block is sent.
    int rc = codec_.Set(Command::PlaneCorrection, header, sizeof header, quiet);
    if (rc != 0) {
        MX_LOG_AS(method.c_str(), "is failed. index %d\n", 0);
        return rc;
    }
    for (uint32_t index = 1; index <= blocks; ++index) {
        const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
        const std::size_t n = std::min<std::size_t>(kPlaneChunk, total - offset);
        // This is reached only on the extra block, when the total is a multiple of 56.
        if (n == 0) break;
        uint8_t block[kBlock] = {};
        // Data blocks carry their 1-based index at bytes 0-3 and up to 56 table bytes from byte 4;
        // the rest stays zero.
        wire::put32(block, index);
        std::memcpy(block + 4, bytes + offset, n);
        rc = codec_.Set(Command::PlaneCorrection, block, sizeof block, quiet);
        // A failed block stops the transfer after the header and all earlier blocks have been
        // sent.
        if (rc != 0) {
            MX_LOG_AS(method.c_str(), "is failed. index %u\n", index);
            return rc;
        }
    }
    return 0;
}

int TransportProtocol::GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity,
                                               int32_t* count) {
    const std::string method = Method("GetPlaneCorrectionParam");
    // words may be null only when capacity is 0 or less, which makes the call a size query.
    if (value == nullptr || count == nullptr || (words == nullptr && capacity > 0))
        return NullArgument("GetPlaneCorrectionParam");
    Args args;
    args.quiet = true;
    // The first read selects with an all-zero block. Its reply must have byte 0 equal to 0, and it
    // gives the byte total at 9 to 12 and the value at 13 to 14.
    const uint8_t zeros[kBlock] = {};
    args.select = zeros;
    args.selectSize = sizeof zeros;
    uint8_t r[kBlock];
    int rc = codec_.Get(Command::PlaneCorrection, r, sizeof r, args);
    if (rc != 0 || r[0] != 0) {
        MX_LOG_AS(method.c_str(), "is failed. index %d\n", 0);
        return rc != 0 ? rc : -1;
    }
    const uint32_t total = wire::get32(r + 9);
    if (total < 4 || total > kMaxPlaneTotal) {
        // Nothing is filled: a success here would hand the caller an empty table as the camera's.
        MX_LOG_AS(method.c_str(), "length:%u\n", total / 4);
        return -1;
    }
    *count = int32_t(total / 4);
    // When the table needs more words than capacity, only *count is written and 0 is returned.
    // *value stays as it was, so the caller can retry with room for count words.
    if (capacity < *count) return 0;
    *value = wire::get16(r + 13);
    // Whole words only: the caller's buffer holds count words.
    const std::size_t room = std::size_t(*count) * 4;
    auto* out = reinterpret_cast<uint8_t*>(words);
    // The block count and chunking match SetPlaneCorrectionParam.
    const uint32_t blocks = total / kPlaneChunk + 1;
    for (uint32_t index = 1; index <= blocks; ++index) {
        const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
        const std::size_t n = std::min<std::size_t>(kPlaneChunk, total - offset);
        if (n == 0) break;
        uint8_t request[kBlock] = {};
        // Each read selects its block with the 1-based index at request bytes 5 to 8. selectSize
        // keeps the full-block size set before the loop.
        wire::put32(request + 5, index);
        args.select = request;
        rc = codec_.Get(Command::PlaneCorrection, r, sizeof r, args);
        // The reply must echo the index's low byte in byte 0, otherwise the call gives -1. Earlier
        // blocks have already been copied into words, and *count and *value are already set.
        if (rc != 0 || r[0] != uint8_t(index)) {
            MX_LOG_AS(method.c_str(), "is failed. index %u\n", index);
            return rc != 0 ? rc : -1;
        }
        // Copying stops at count whole words. For example, a total of 10 bytes gives count 2, and
        // block 1 copies only 8 of its 10 bytes.
        if (offset < room) std::memcpy(out + offset, r + 4, std::min(n, room - offset));
    }
    return 0;
}
