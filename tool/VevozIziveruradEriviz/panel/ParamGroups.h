// The parameter groups of the panel's parameter box as one table: per group its list item, the
// record its read fills and its write sends, field by field with each field's range, the count
// of numbers a write takes, its warning text and the wrapper calls that move the record. The
// panel's read, its write and the camera parameter file all go through this table.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

class Cam_Control_Single;

namespace paramtext {

// The groups in the order of the panel's group list (the list index is the group).
enum ParamGroup : int {
    DepthIntrinsic,
    DepthDistortion,
    RgbIntrinsic,
    RgbDistortion,
    RotationMat,
    TransferMat,
    EMat,
    FMat,
    PulseCount,
    OffSet,
    HTP,
    MaxDepth,
    SN,
    FWVer,
    HMVer,
    PCBA,
    WorkMode,
    IrS2Enable,
    GmmGain,
    GmmParams,
    AccSensitivity,
    GyroSensitivity,
    RegVal,
    AccOffsetTemp,
    GyroOffsetTemp,
    AccOffset,
    GyroOffset,
    LD,
    TAL,
    FlashType,
    GroupCount
};

// Capacity of the text buffers of the identity groups; reads pass one less as the size.
constexpr int kTextBufferSize = 64;
// Room for the largest record a group read fills.
constexpr int kReadBufferSize = 128;

enum class FieldKind : uint8_t {
    None,        // end of the layout
    Int,         // a typed integer
    Real,        // a typed real (float or double by width)
    CutReal,     // a typed real cut toward zero to an integer
    Selector,    // a typed integer; a read presets it from the number in the text box
    DepthMode,   // the depth-mode selector's index, not typed
    RangeIndex,  // the range selector's index, not typed
    Zero,        // bytes that carry nothing
    Text,        // the whole text, Latin-1 on write, up to its zero byte on read
};

// The kinds whose values are typed into the text box.
constexpr bool isTyped(FieldKind k) {
    return k == FieldKind::Int || k == FieldKind::Real || k == FieldKind::CutReal || k == FieldKind::Selector;
}

// count fields of one kind, each width bytes, each typed value within [min, max].
struct FieldRun {
    FieldKind kind = FieldKind::None;
    int count = 0;
    int width = 0;
    double min = 0;
    double max = 0;
    int digits = 16;  // reals: significant digits shown
};

enum class Shown : uint8_t { List, Hex, PulseLines, Tight };

using GroupRead = int (*)(Cam_Control_Single& camera, int cam, char* record);
using GroupWrite = int (*)(Cam_Control_Single& camera, int cam, const QByteArray& record);

struct ParamGroupDesc {
    ParamGroup group;
    const char* item;                    // the list item
    int readSize;                        // bytes the read hands to the wrapper and shows
    std::array<FieldRun, 4> layout;      // the record written (and read, unless readLayout is set)
    std::array<FieldRun, 4> readLayout;  // empty: as layout
    Shown shown;
    bool hexRule;         // the first number's "0x" switches every number to base 16
    int minNumbers;       // fewer than the layout's numbers: the rest are 0, extras ignored
    const char* warning;  // shown when the text is refused
    GroupRead read;       // 0 on success
    GroupWrite write;     // null: the group has no write
};

// The descriptor of a group; null for RegVal (its own text) and for indexes outside the list.
const ParamGroupDesc* groupDesc(ParamGroup group);
using Layout = std::array<FieldRun, 4>;
// The record layout a read shows.
const Layout& readFields(const ParamGroupDesc& desc);
// Bytes of a layout.
constexpr int layoutBytes(const Layout& layout) {
    int n = 0;
    for (const FieldRun& f : layout)
        n += f.count * f.width;
    return n;
}
// Numbers a write of the layout takes.
int numberCount(const ParamGroupDesc& desc);

struct ReadSelectors {
    int depthMode = 0;   // depth-mode selector index
    int rangeIndex = 0;  // range selector index
    int selector = 0;    // the number typed into the box, for groups that read by it
};
struct RecordRead {
    int status = -1;    // the wrapper's: 0 success
    QByteArray record;  // readSize bytes, zero-filled beyond what the camera wrote
};
// The one read of a group: presets its selector bytes and calls its wrapper.
RecordRead readGroupRecord(Cam_Control_Single& camera, int cam, ParamGroup group, const ReadSelectors& sel);

}  // namespace paramtext
