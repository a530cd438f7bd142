// The camera command set as one table: for every command its group, its sub-command, the bytes
// of a set and how a get reaches its answer. The command codec carries every row over a
// transport; the protocol operations only pack and unpack values.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Command : uint8_t {
    ReadAnnouncement,
    Threshold,
    ConfidenceBit,
    ConfidenceWhich,
    SlaveMode,
    AntiInterference,
    WDRMode,
    MeasuringStatus,
    RegVal,
    IRS2Enable,
    GMMGain,
    GMM,
    MeasuringRange,
    DataMode,
    DepthMode,
    DepthRange,
    PulseCount,
    LDEnable,
    ISAEnable,
    TALEnable,
    HTP,
    OffSet,
    IntrinsicDepth,
    IntrinsicColour,
    DistortionDepth,
    DistortionColour,
    Rotation,
    Transfer,
    CameraE,
    CameraF,
    WorkMode,
    PCBA,
    SN,
    FWVer,
    HWVer,
    FlashType,
    ACCSensitivity,
    ACCOffset,
    ACCOffsetTemp,
    GyroSensitivity,
    GyroOffset,
    GyroOffsetTemp,
    ImuDataMode,
    Lens,
    PlaneCorrection,
    RangeOffset,
    OutModeList,
    DepthRangeList,
    TalDelay,
    DspStatus,
    // Commands of the HID interface only.
    HidDataMode,
    RgbExposure,
    RgbAec,
    RgbWeightMatrix,
    UpgradeSupported,
    UpgradeState,
    Reboot,
    RizaroMode,
    Count
};

// How a get reaches its answer.
enum class GetForm : uint8_t {
    None,       // the command has no get
    Direct,     // a read with no request of its own
    Announced,  // the read announcement {selector 0, sub + part, selector 2} on group 3, then the read
    Selected,   // a selecting write to the command's own group, then the read
    Inline,     // one read whose request carries {sub, the call's bytes}: transports that send a
                // read's bytes only (HID)
};

constexpr int16_t kNoSub = -1;
// A length that the call gives (variable-size commands).
constexpr uint8_t kCallLength = 0;
constexpr uint8_t kAnnouncementGroup = 3;

struct CommandRow {
    Command command;
    const char* setName;  // nullptr: no set
    const char* getName;  // nullptr: no get
    uint8_t group;
    int16_t setSub;     // byte 0 of a set (plus the part), or kNoSub
    int16_t setAltSub;  // byte 0 of the set's second variant, or kNoSub
    uint8_t setLength;  // bytes of a set, sub-command included
    GetForm getForm;
    int16_t getSub;        // announcement byte 1, or byte 0 of the selecting write (plus the part)
    uint8_t selectLength;  // bytes of the selecting write
    uint8_t replyLength;   // bytes read
    uint8_t parts;         // transfers that carry one value (the second only after the first succeeded)
    bool setOpenCheck;     // the set needs an open protocol
    bool getOpenCheck;     // the get needs an open protocol
};

const CommandRow& commandRow(Command command);
// Every row, in Command order.
const CommandRow* commandRows(std::size_t* count);
