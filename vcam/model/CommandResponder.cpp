/*
 * Implements the camera side of the extension-unit commands: handleCommandWrite and
 * handleCommandRead dispatch by group to handlers that store into or answer from CameraState,
 * returning false where the camera refuses. Many reads answer what an earlier write selected. The
 * three bytes written to group 3 steer groups 2, 6, 14, 15 and 16, while groups 4, 19, 20, 21, 22,
 * 25 and 26 keep a selection set by a write to their own group. Every read starts from a zeroed
 * block, and multi-byte values are little-endian throughout.
 */
#include "CommandResponder.h"

#include <algorithm>
#include <cstring>

namespace vcam {

namespace {

// Low byte first: {0x80, 0x02} gives 640.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void setLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void setLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Copies exactly N bytes, so the caller's offset plus N must stay inside the block: take(s.wdr,
// &b[1]) reads b[1] to b[7].
template <std::size_t N>
void take(std::array<uint8_t, N>& to, const uint8_t* from) {
    std::copy(from, from + N, to.begin());
}
template <std::size_t N>
void give(uint8_t* to, const std::array<uint8_t, N>& from) {
    std::copy(from.begin(), from.end(), to);
}

// Text of an identity write: up to the first zero of the 63 bytes after the sub-command.
std::string textOf(const CommandBlock& block) {
    // strnlen stops at the block's end, so a text with no zero byte takes all 63 bytes rather than
    // running past the block.
    const auto* begin = reinterpret_cast<const char*>(block.data() + 1);
    return std::string(begin, strnlen(begin, kCommandBlock - 1));
}

// A range byte of the multi-range record: one of the nine ranges, or negative (no range).
bool rangeByteKnown(uint8_t b) {
    // Read as signed: 0 to 8 and 0x80 to 0xFF pass, 9 to 127 do not; 0xFF is -1 and passes, while
    // 9 is refused.
    return static_cast<int8_t>(b) <= 8;
}

// Group 2: settings addressed by sub-command; reads follow the announcement's byte 1.
bool writeSettings(CameraState& s, const CommandBlock& b) {
    switch (b[0]) {
        case 1:
            s.thresholdTimes10 = le16(&b[1]);
            return true;
        case 3:
            s.confidenceBit = b[1];
            return true;
        case 4:
            s.confidenceWhich = b[1];
            return true;
        case 8:
            s.slaveMode = b[1];
            return true;
        case 9:
            s.antiInterference = b[1];
            return true;
        case 10:
            // Total range, then three pairs of range and count. The camera fuses at most three
            // ranges of the nine it has; anything else is refused and the old record kept (a
            // total it echoed would make a status block no host can read).
            if (b[1] > 3 || !rangeByteKnown(b[2]) || !rangeByteKnown(b[4]) || !rangeByteKnown(b[6]))
                return false;
            take(s.wdr, &b[1]);
            return true;
        // b[1] picks one of the ten flags; any nonzero b[2] is stored as 1, which keeps the
        // packing in readSettings to one bit per flag.
        case 15:
            if (b[1] >= s.measuringFlags.size()) return false;
            s.measuringFlags[b[1]] = b[2] != 0 ? 1 : 0;
            return true;
        default:
            return false;
    }
}

bool readSettings(const CameraState& s, CommandBlock& r) {
    // The sub-command answered comes from the last group 3 write, not from this read; 8 and 9 can
    // be written but have no read here and answer false.
    const uint8_t sub = s.announcement[1];
    r[0] = sub;
    switch (sub) {
        case 1:
            setLe16(&r[1], s.thresholdTimes10);
            return true;
        case 3:
            r[1] = s.confidenceBit;
            return true;
        case 4:
            r[1] = s.confidenceWhich;
            return true;
        case 10:
            give(&r[1], s.wdr);
            return true;
        case 15:
            // Ten flags in three bytes: flag 0 in r[1], flags 1 to 8 as bits 0 to 7 of r[2], flag
            // 9 in r[3]; with flags 1 and 3 set, r[2] is 5.
            r[1] = s.measuringFlags[0];
            for (int i = 0; i < 8; ++i)
                r[2] |= uint8_t(s.measuringFlags[1 + i] << i);
            r[3] = s.measuringFlags[9];
            return true;
        default:
            return false;
    }
}

// Group 4: {1, n, n address/value pairs} writes; {0, n, n addresses} selects the read.
bool writeRegisters(CameraState& s, const CommandBlock& b) {
    const std::size_t n = b[1];
    // 15 pairs of four bytes end at b[61], and 31 addresses of two bytes end at b[63], both inside
    // the block; a repeated address keeps its last value.
    if (b[0] == 1 && n <= 15) {
        for (std::size_t i = 0; i < n; ++i)
            s.registers[le16(&b[2 + 4 * i])] = le16(&b[4 + 4 * i]);
        return true;
    }
    if (b[0] == 0 && n <= 31) {
        // Keeps the raw address bytes; readRegisters recovers the count as half their size.
        s.registerSelection.assign(b.begin() + 2, b.begin() + 2 + 2 * long(n));
        return true;
    }
    return false;
}

bool readRegisters(CameraState& s, CommandBlock& r) {
    const std::size_t n = s.registerSelection.size() / 2;
    r[0] = 0;
    r[1] = uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        // An address never written answers 0; before any selection n is 0 and the answer is just
        // {0, 0}.
        const auto it = s.registers.find(le16(&s.registerSelection[2 * i]));
        setLe16(&r[2 + 2 * i], it != s.registers.end() ? it->second : 0);
    }
    return true;
}

// Group 5: IR S2 (sub-command 0 or 16), GMM gain (1 or 17), GMM record (2).
bool writeGmm(CameraState& s, const CommandBlock& b) {
    switch (b[0]) {
        case 0:
        case 16:
            s.irS2Enable = b[1];
            // Sub-command 16 stores the same enable but marks selector 1, which readGmm echoes in
            // r[27].
            s.irS2Selector = b[0] == 16 ? 1 : 0;
            return true;
        case 1:
        case 17:
            s.gmmGain = le16(&b[1]);
            s.gmmGainOption = b[0] == 17 ? 1 : 0;
            return true;
        case 2:
            take(s.gmm, &b[1]);
            return true;
        default:
            return false;
    }
}

bool readGmm(const CameraState& s, CommandBlock& r) {
    // Answer layout: r[0] enable, r[1..2] gain, r[3..26] the 24-byte record, r[27] selector.
    r[0] = s.irS2Enable;
    setLe16(&r[1], s.gmmGain);
    give(&r[3], s.gmm);
    r[27] = s.irS2Selector;
    return true;
}

// Group 15: {selector 0, selector 1, part, 0, data}: parts 0 and 1 carry 48 offset bytes each
// (the second also the final value), part 2 a range offset of range group selector 0.
bool writeOffsets(CameraState& s, const CommandBlock& b) {
    // Part 2 is keyed by range group b[0] (0 to 2) alone and takes 18 bytes from b[4].
    const uint8_t part = b[2];
    if (part == 2) {
        if (b[0] > 2) return false;
        take(s.rangeOffsets[b[0]], &b[4]);
        return true;
    }
    if (part > 1) return false;
    // A first write creates the record zero-filled. Part 0 fills record bytes 0-47 from b[4..51];
    // part 1 fills bytes 48-95 and puts the final value from b[52..53] into bytes 96-97.
    auto& record = s.offsets[{b[0], b[1]}];
    std::copy(&b[4], &b[52], record.begin() + 48 * part);
    if (part == 1) std::copy(&b[52], &b[54], record.begin() + 96);
    return true;
}

bool readOffsets(CameraState& s, CommandBlock& r) {
    // The announcement order is {selector 0, part, selector 1}, not the write's {selector 0,
    // selector 1, part}: announcement {1, 1, 0} reads part 1 of record (1, 0).
    const uint8_t sel0 = s.announcement[0];
    const uint8_t part = s.announcement[1];
    const uint8_t sel1 = s.announcement[2];
    if (part == 2) {
        r[0] = sel0;
        r[2] = 2;
        const auto it = s.rangeOffsets.find(sel0);
        if (it != s.rangeOffsets.end()) give(&r[4], it->second);
        return true;
    }
    if (part > 1) return false;
    r[0] = sel0;
    r[1] = sel1;
    r[2] = part;
    const auto it = s.offsets.find({sel0, sel1});
    // A record never written still answers true, with its header and zero data.
    if (it == s.offsets.end()) return true;
    std::copy(it->second.begin() + 48 * part, it->second.begin() + 48 * (part + 1), &r[4]);
    if (part == 1) std::copy(it->second.begin() + 96, it->second.end(), &r[52]);
    return true;
}

// Group 19: {1, PCBA text}, {2, serial}; {17..21} selects PCBA, serial, firmware version,
// hardware version or flash type for the read.
bool writeIdentity(CameraState& s, const CommandBlock& b) {
    switch (b[0]) {
        case 1:
            s.pcba = textOf(b);
            return true;
        case 2:
            s.serial = textOf(b);
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            s.identitySelection = b[0];
            return true;
        default:
            return false;
    }
}

bool readIdentity(const CameraState& s, CommandBlock& r) {
    const std::string* text = nullptr;
    switch (s.identitySelection) {
        case 17:
            text = &s.pcba;
            break;
        case 18:
            text = &s.serial;
            break;
        case 19:
            text = &s.firmwareVersion;
            break;
        case 20:
            text = &s.hardwareVersion;
            break;
        case 21:
            text = &s.flashType;
            break;
        default:
            // Until a selecting write, identitySelection is 0 and the read is refused.
            return false;
    }
    r[0] = s.identitySelection;
    // At most 63 text bytes follow the sub-command; the zeroed block ends a shorter text, and an
    // empty flashType answers only the sub-command byte.
    std::copy_n(text->begin(), std::min<std::size_t>(text->size(), kCommandBlock - 1), &r[1]);
    return true;
}

// Group 20: accelerometer (1 sensitivity, 2 offset, 3 offset temperatures) and gyroscope (17,
// 18, 19) records, 0x41 the IMU data mode; {0x21, sub-command, record byte 1} selects the read.
bool writeImu(CameraState& s, const CommandBlock& b) {
    switch (b[0]) {
        case 1:
            take(s.accSensitivity, &b[1]);
            return true;
        case 2:
            // The offset record is keyed by b[2], which is also its byte 1 as copied from b[1], so
            // a 0x21 selection by record byte 1 finds it.
            take(s.accOffset[b[2]], &b[1]);
            return true;
        case 3:
            take(s.accOffsetTemp, &b[1]);
            return true;
        case 17:
            take(s.gyroSensitivity, &b[1]);
            return true;
        case 18:
            take(s.gyroOffset[b[2]], &b[1]);
            return true;
        case 19:
            take(s.gyroOffsetTemp, &b[1]);
            return true;
        case 0x41:
            s.imuDataMode = b[1];
            return true;
        case 0x21:
            s.imuSelection = {b[1], b[2]};
            return true;
        default:
            return false;
    }
}

bool readImu(CameraState& s, CommandBlock& r) {
    const uint8_t sub = s.imuSelection[0];
    r[0] = sub;
    switch (sub) {
        case 1:
            give(&r[1], s.accSensitivity);
            return true;
        case 3:
            give(&r[1], s.accOffsetTemp);
            return true;
        case 17:
            give(&r[1], s.gyroSensitivity);
            return true;
        case 19:
            give(&r[1], s.gyroOffsetTemp);
            return true;
        case 2:
        case 18: {
            auto& offsets = sub == 2 ? s.accOffset : s.gyroOffset;
            const auto it = offsets.find(s.imuSelection[1]);
            // A missing record still answers true, with the requested key in r[2], where a stored
            // record would hold it.
            if (it != offsets.end())
                give(&r[1], it->second);
            else
                r[2] = s.imuSelection[1];
            return true;
        }
        default:
            return false;
    }
}

// Group 21: {4, selector, kind, n, entries} sets a mode list, {20, selector, kind} selects one
// for the read; {type | 0x10} selects a lens record; any other first byte is the type of a lens
// record being set.
constexpr uint8_t kListSet = 4;
constexpr uint8_t kListGet = 20;
// A list write holds at most 60 entries after its four header bytes.
constexpr std::size_t kMaxListEntries = 60;

constexpr uint8_t kColourLens = 2;

bool colourSizeSupported(uint16_t width, uint16_t height) {
    // Exact width-height pairs only: 640 x 360 passes, 360 x 640 does not.
    static constexpr uint16_t kSizes[][2] = {{1920, 1080}, {1280, 720}, {640, 480}, {640, 360}};
    for (const auto& size : kSizes)
        if (width == size[0] && height == size[1]) return true;
    return false;
}

bool writeLensOrList(CameraState& s, const CommandBlock& b) {
    if (b[0] == kListSet) {
        // A count of zero is allowed and stores an empty list.
        if (b[3] > kMaxListEntries) return false;
        s.modeLists[{b[1], b[2]}].assign(b.begin() + 4, b.begin() + 4 + b[3]);
        return true;
    }
    // kListGet is 0x14 and so matches the 0x10 form too; either way the first three bytes are
    // kept, and readLensOrList tells them apart by comparing the first with kListGet.
    if (b[0] == kListGet || (b[0] & 0xF0) == 0x10) {
        s.lensSelection.assign(b.begin(), b.begin() + 3);
        return true;
    }
    // The colour lens streams only the sizes its sensor makes; another size is refused and the
    // record kept (the stream would otherwise render an image of any size the host names).
    if (b[0] == kColourLens && !colourSizeSupported(le16(&b[2]), le16(&b[4]))) return false;
    // The whole eight-byte record is kept, its type byte b[0] included, keyed by that type.
    take(s.lenses[b[0]], &b[0]);
    return true;
}

bool readLensOrList(CameraState& s, CommandBlock& r) {
    if (s.lensSelection.empty()) return false;
    if (s.lensSelection[0] == kListGet) {
        const auto key = std::make_pair(s.lensSelection[1], s.lensSelection[2]);
        const auto it = s.modeLists.find(key);
        const Bytes none;
        const Bytes& list = it != s.modeLists.end() ? it->second : none;
        // The answer repeats the set form {4, selector, kind, count, entries}; a list never set
        // answers a count of 0.
        r[0] = kListSet;
        r[1] = key.first;
        r[2] = key.second;
        // The count byte tells the whole list even when the block holds fewer entries.
        r[3] = uint8_t(std::min<std::size_t>(list.size(), 255));
        std::copy_n(list.begin(), std::min(list.size(), kCommandBlock - 4), &r[4]);
        return true;
    }
    // The low nibble names the lens: a selection of 0x12 reads the colour lens record of type 2; a
    // type with no record is refused.
    const uint8_t type = s.lensSelection[0] & 0x0F;
    const auto it = s.lenses.find(type);
    if (it == s.lenses.end()) return false;
    give(&r[0], it->second);
    return true;
}

// Group 22: the plane-correction block transfer. Writes: a header {u32 0, 1, .., u32 total at 9,
// u16 value at 13}, data blocks {u32 index >= 1, 56 bytes}, or a read request {u32 0, 0, u32
// index at 5}.
constexpr std::size_t kPlaneChunk = 56;
constexpr uint32_t kMaxPlaneTotal = 1228800;

bool writePlane(CameraState& s, const CommandBlock& b) {
    const uint32_t index = le32(&b[0]);
    if (index == 0 && b[4] == 1) {
        // Total sits at b[9..12] and the value at b[13..14]; any data received before is
        // discarded, and the buffer starts zero-filled at the new size.
        const uint32_t total = le32(&b[9]);
        if (total > kMaxPlaneTotal) return false;
        s.planeTotal = total;
        s.planeValue = le16(&b[13]);
        s.planeData.assign(total, 0);
        return true;
    }
    // Index 0 with any b[4] other than 1 is a read request; it only records the index for
    // readPlane.
    if (index == 0) {
        s.planeSelection = le32(&b[5]);
        return true;
    }
    // Block index 1 holds bytes 0-55, and index 3 writes from offset 112. With a total of 100,
    // index 2 copies 44 bytes and index 3 is refused; before any header the buffer is empty and
    // every data block is refused.
    const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
    if (offset >= s.planeData.size()) return false;
    const std::size_t n = std::min(kPlaneChunk, s.planeData.size() - offset);
    std::copy_n(&b[4], n, s.planeData.begin() + long(offset));
    return true;
}

bool readPlane(CameraState& s, CommandBlock& r) {
    const uint32_t index = s.planeSelection;
    // Selection 0 answers the header fields at their write offsets, with everything else zero.
    if (index == 0) {
        setLe32(&r[9], s.planeTotal);
        setLe16(&r[13], s.planeValue);
        return true;
    }
    const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
    if (offset >= s.planeData.size()) return false;
    // Only the low byte of the index is echoed; r[1..3] stay zero.
    r[0] = uint8_t(index);
    std::copy_n(s.planeData.begin() + long(offset), std::min(kPlaneChunk, s.planeData.size() - offset),
                &r[4]);
    return true;
}

// Group 25: DSP switches. {option, 1, n, enable} for switches 1 to 3 of the first family,
// {option, 2, a, b, enable} for the second; reads are selected by {option, 0x81, n, 0} and
// {option, 0x82, a, b} and answer enable after the request bytes.
bool writeDsp(CameraState& s, const CommandBlock& b) {
    if (b[1] == 1 && b[2] >= 1 && b[2] <= 3) {
        // Stored under the key of the read that asks for it, so a write {3, 1, 2, 1} is read back
        // by the selection {3, 0x81, 2, 0} as {3, 0x81, 2, 1}.
        s.dspEnables[{b[0], 0x81, b[2], 0}] = b[3];
        return true;
    }
    if (b[1] == 2 && b[2] >= 1 && b[3] >= 1) {
        s.dspEnables[{b[0], 0x82, b[2], b[3]}] = b[4];
        return true;
    }
    if (b[1] == 0x81 || b[1] == 0x82) {
        // For 0x81 the fourth key byte is forced to 0, so it matches the stored first-family key
        // whatever b[3] held.
        s.dspSelection = {b[0], b[1], b[2], b[1] == 0x82 ? b[3] : uint8_t(0)};
        s.dspSelected = true;
        return true;
    }
    return false;
}

bool readDsp(CameraState& s, CommandBlock& r) {
    if (!s.dspSelected) return false;
    const auto& key = s.dspSelection;
    const auto it = s.dspEnables.find(key);
    // A switch never written reads as 0.
    const uint8_t enable = it != s.dspEnables.end() ? it->second : 0;
    r[0] = key[0];
    r[1] = key[1];
    r[2] = key[2];
    if (key[1] == 0x81) {
        r[3] = enable;
    } else {
        r[3] = key[3];
        r[4] = enable;
    }
    return true;
}

// Group 26: TAL delay {selector, ten values}; {selector + 16} selects the read.
bool writeTalDelay(CameraState& s, const CommandBlock& b) {
    // 16 to 31 select delays 0 to 15, 0 to 15 store ten bytes from b[1], and 32 or more is
    // refused.
    if (b[0] >= 16 && b[0] < 32) {
        s.talSelection = uint8_t(b[0] - 16);
        s.talSelected = true;
        return true;
    }
    if (b[0] >= 16) return false;
    take(s.talDelays[b[0]], &b[1]);
    return true;
}

bool readTalDelay(CameraState& s, CommandBlock& r) {
    if (!s.talSelected) return false;
    // A selector never written answers its number with ten zero values.
    r[0] = s.talSelection;
    const auto it = s.talDelays.find(s.talSelection);
    if (it != s.talDelays.end()) give(&r[1], it->second);
    return true;
}

}  // namespace

bool knowsCommandGroup(uint32_t group) {
    // The handlers below only write group 3 and only read group 8, so the other direction of each
    // is refused.
    return (group >= 2 && group <= 16) || (group >= 18 && group <= 22) || group == 25 || group == 26;
}

bool handleCommandWrite(CameraState& s, uint32_t group, const CommandBlock& b) {
    switch (group) {
        case 2:
            return writeSettings(s, b);
        case 3:
            // Only stores the selection bytes that later reads of groups 2, 6, 14, 15 and 16 use.
            std::copy_n(b.begin(), 3, s.announcement.begin());
            return true;
        case 4:
            return writeRegisters(s, b);
        case 5:
            return writeGmm(s, b);
        case 6:
            // b[0] is the range group (0 to 2) and also byte 0 of the 19-byte record, so a read
            // answers it at r[0].
            if (b[0] > 2) return false;
            take(s.measuringRanges[b[0]], &b[0]);
            return true;
        case 7:
            s.dataMode = b[0];
            return true;
        case 9:
            // Ranges 0 to 8 only, the nine ranges the multi-range record knows.
            if (b[0] > 8) return false;
            s.depthRange = b[0];
            return true;
        case 10:
            take(s.pulse, &b[0]);
            return true;
        case 11:
            s.ldEnable = le16(&b[0]);
            return true;
        case 12:
            s.isaEnable = b[0];
            return true;
        case 13:
            s.talEnable = le16(&b[0]);
            return true;
        case 14:
            // Keyed by b[0], which stays byte 0 of the 37-byte record.
            take(s.htp[b[0]], &b[0]);
            return true;
        case 15:
            return writeOffsets(s, b);
        case 16:
            // Sub-commands 0 to 14 address the fifteen 40-byte parts; the part's bytes follow at
            // b[1..40].
            if (b[0] >= s.calibration.size()) return false;
            take(s.calibration[b[0]], &b[1]);
            return true;
        case 18:
            for (int i = 0; i < 5; ++i)
                s.workMode[i] = b[i];
            return true;
        case 19:
            return writeIdentity(s, b);
        case 20:
            return writeImu(s, b);
        case 21:
            return writeLensOrList(s, b);
        case 22:
            return writePlane(s, b);
        case 25:
            return writeDsp(s, b);
        case 26:
            return writeTalDelay(s, b);
        default:
            return false;
    }
}

bool handleCommandRead(CameraState& s, uint32_t group, CommandBlock& r) {
    // Zeroed first, so bytes a handler leaves unset, and the whole block of a refused read, are 0.
    r.fill(0);
    switch (group) {
        case 2:
            return readSettings(s, r);
        case 4:
            return readRegisters(s, r);
        case 5:
            return readGmm(s, r);
        case 6:
            // The range group comes from announcement byte 0 and must be 0 to 2.
            if (s.announcement[0] > 2) return false;
            give(&r[0], s.measuringRanges[s.announcement[0]]);
            return true;
        case 7:
            r[0] = s.dataMode;
            return true;
        case 8:
            r[0] = s.depthMode;
            return true;
        case 9:
            r[0] = s.depthRange;
            return true;
        case 10:
            give(&r[0], s.pulse);
            return true;
        case 11:
            setLe16(&r[0], s.ldEnable);
            return true;
        case 12:
            r[0] = s.isaEnable;
            return true;
        case 13:
            setLe16(&r[0], s.talEnable);
            return true;
        case 14: {
            // A selector with no HTP record answers just that selector in r[0].
            const auto it = s.htp.find(s.announcement[0]);
            if (it != s.htp.end())
                give(&r[0], it->second);
            else
                r[0] = s.announcement[0];
            return true;
        }
        case 15:
            return readOffsets(s, r);
        case 16: {
            // The calibration part comes from announcement byte 1, the same byte that names group
            // 2's sub-command.
            const uint8_t sub = s.announcement[1];
            if (sub >= s.calibration.size()) return false;
            r[0] = sub;
            give(&r[1], s.calibration[sub]);
            return true;
        }
        case 18:
            give(&r[0], s.workMode);
            return true;
        case 19:
            return readIdentity(s, r);
        case 20:
            return readImu(s, r);
        case 21:
            return readLensOrList(s, r);
        case 22:
            return readPlane(s, r);
        case 25:
            return readDsp(s, r);
        case 26:
            return readTalDelay(s, r);
        default:
            return false;
    }
}

}  // namespace vcam
