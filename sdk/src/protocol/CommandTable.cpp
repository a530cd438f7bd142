/*
 * Holds the camera command set as one constexpr array with one row per Command, checked at compile
 * time to sit in enum order so that lookup is a direct index. commandRow gives a caller one row by
 * its Command, and commandRows gives the whole array with its length for callers that walk every
 * row. The rows are read-only static data, so the references and pointers returned stay valid for
 * the life of the program. Two rows may share a set or get name, as IntrinsicDepth and
 * IntrinsicColour do with sub 0 and sub 4, so a row is found by its Command, never by its name.
 */
#include "CommandTable.h"

namespace {

using G = GetForm;
// N fills every sub-command column where a row has no such byte, and the one-letter alias keeps
// the wide table aligned under its header. In the Threshold row, setSub 1 and getSub 1 are real
// bytes while alt is N, so that set has no second variant; only IRS2Enable and GMMGain give an alt
// sub, 16 and 17.
constexpr int16_t N = kNoSub;
// V marks a set, select or reply length that the call supplies, as in RegVal, PCBA, SN and
// RgbWeightMatrix; the row then fixes only the group, sub-command and get form. Because
// kCallLength is 0, a get-only row such as DepthMode or FWVer, whose setLength is 0, looks the
// same as V in that column, so a nullptr set name is what shows that the row has no set.
constexpr uint8_t V = kCallLength;

// clang-format off
constexpr CommandRow kRows[] = {
//   command                      set name                      get name                      grp setSub alt  setLen getForm      getSub selLen reply parts setOpen getOpen
    {Command::ReadAnnouncement,  "SetGetDepthRange",           nullptr,                      3,  N,     N,   3,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::Threshold,         "SetThreshold",               "GetThreshold",               2,  1,     N,   3,     G::Announced, 1,     0,     3,    1,    true,   true},
    {Command::ConfidenceBit,     "SetConfidenceBit",           "GetConfidenceBit",           2,  3,     N,   2,     G::Announced, 3,     0,     2,    1,    true,   true},
    {Command::ConfidenceWhich,   "SetConfidenceWhich",         "GetConfidenceWhich",         2,  4,     N,   2,     G::Announced, 4,     0,     2,    1,    true,   true},
    {Command::SlaveMode,         "SetSlaveModeEnabled",        nullptr,                      2,  8,     N,   2,     G::None,      N,     0,     0,    1,    true,   false},
    {Command::AntiInterference,  "SetAntiInterferenceEnabled", nullptr,                      2,  9,     N,   2,     G::None,      N,     0,     0,    1,    true,   false},
    {Command::WDRMode,           "SetWDRMode",                 "GetWDRMode",                 2,  10,    N,   8,     G::Announced, 10,    0,     8,    1,    true,   true},
    {Command::MeasuringStatus,   "SetMeasuringStatus",         "GetMeasuringStatus",         2,  15,    N,   3,     G::Announced, 15,    0,     4,    1,    true,   true},
    {Command::RegVal,            "SetRegVal",                  "GetRegVal",                  4,  1,     N,   V,     G::Selected,  0,     V,     V,    1,    true,   true},
    {Command::IRS2Enable,        "SetIRS2Enable",              nullptr,                      5,  0,     16,  2,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::GMMGain,           "SetGMMGain",                 nullptr,                      5,  1,     17,  3,     G::None,      N,     0,     0,    1,    true,   false},
    {Command::GMM,               "SetGMM",                     "GetGMM",                     5,  2,     N,   25,    G::Direct,    N,     0,     28,   1,    true,   true},
    {Command::MeasuringRange,    "SetMeasuringRange",          "GetMeasuringRange",          6,  N,     N,   19,    G::Announced, 0,     0,     19,   1,    false,  false},
    {Command::DataMode,          "SetDataMode",                "GetDataMode",                7,  N,     N,   1,     G::Direct,    N,     0,     1,    1,    true,   true},
    {Command::DepthMode,         nullptr,                      "GetDepthMode",               8,  N,     N,   0,     G::Direct,    N,     0,     1,    1,    false,  true},
    {Command::DepthRange,        "SetDepthRange",              "GetDepthRange",              9,  N,     N,   1,     G::Direct,    N,     0,     1,    1,    true,   true},
    {Command::PulseCount,        "SetPulseCount",              "GetPulseCount",              10, N,     N,   5,     G::Direct,    N,     0,     20,   1,    true,   true},
    {Command::LDEnable,          "SetLDEnable",                "GetLDEnable",                11, N,     N,   2,     G::Direct,    N,     0,     2,    1,    true,   true},
    {Command::ISAEnable,         "SetISAEnable",               "GetISAEnable",               12, N,     N,   1,     G::Direct,    N,     0,     1,    1,    true,   true},
    {Command::TALEnable,         "SetTALEnable",               "GetTALEnable",               13, N,     N,   2,     G::Direct,    N,     0,     2,    1,    true,   true},
    {Command::HTP,               "SetHTP",                     "GetHTP",                     14, N,     N,   37,    G::Announced, 0,     0,     37,   1,    true,   true},
    {Command::OffSet,            "SetOffSet",                  "GetOffSet",                  15, N,     N,   54,    G::Announced, 0,     0,     54,   2,    true,   false},
    {Command::IntrinsicDepth,    "SetCameraIntrinsic",         "GetCameraIntrinsic",         16, 0,     N,   41,    G::Announced, 0,     0,     41,   2,    false,  false},
    {Command::IntrinsicColour,   "SetCameraIntrinsic",         "GetCameraIntrinsic",         16, 4,     N,   41,    G::Announced, 4,     0,     41,   2,    false,  false},
    {Command::DistortionDepth,   "SetCameraDistortion",        "GetCameraDistortion",        16, 2,     N,   33,    G::Announced, 2,     0,     33,   2,    false,  false},
    {Command::DistortionColour,  "SetCameraDistortion",        "GetCameraDistortion",        16, 6,     N,   33,    G::Announced, 6,     0,     33,   2,    false,  false},
    {Command::Rotation,          "SetCameraRotation",          "GetCameraRotation",          16, 8,     N,   41,    G::Announced, 8,     0,     41,   2,    false,  false},
    {Command::Transfer,          "SetCameraTransfer",          "GetCameraTransfer",          16, 10,    N,   25,    G::Announced, 10,    0,     25,   1,    false,  false},
    {Command::CameraE,           "SetCameraE",                 "GetCameraE",                 16, 11,    N,   41,    G::Announced, 11,    0,     41,   2,    false,  false},
    {Command::CameraF,           "SetCameraF",                 "GetCameraF",                 16, 13,    N,   41,    G::Announced, 13,    0,     41,   2,    false,  false},
    {Command::WorkMode,          "SetWorkMode",                "GetWorkMode",                18, N,     N,   6,     G::Direct,    N,     0,     5,    1,    false,  false},
    {Command::PCBA,              "SetPCBA",                    "GetPCBA",                    19, 1,     N,   V,     G::Selected,  17,    V,     V,    1,    false,  false},
    {Command::SN,                "SetSN",                      "GetSN",                      19, 2,     N,   V,     G::Selected,  18,    V,     V,    1,    false,  false},
    {Command::FWVer,             nullptr,                      "GetFWVer",                   19, N,     N,   0,     G::Selected,  19,    V,     V,    1,    false,  false},
    {Command::HWVer,             nullptr,                      "GetHWVer",                   19, N,     N,   0,     G::Selected,  20,    V,     V,    1,    false,  false},
    {Command::FlashType,         nullptr,                      "GetFlashType",               19, N,     N,   0,     G::Selected,  21,    V,     V,    1,    false,  false},
    {Command::ACCSensitivity,    "SetACCSensitivity",          "GetACCSensitivity",          20, 1,     N,   37,    G::Selected,  0x21,  2,     37,   1,    false,  false},
    {Command::ACCOffset,         "SetACCOffset",               "GetACCOffset",               20, 2,     N,   16,    G::Selected,  0x21,  3,     16,   1,    false,  false},
    {Command::ACCOffsetTemp,     "SetACCOffsetTemp",           "GetACCOffsetTemp",           20, 3,     N,   12,    G::Selected,  0x21,  2,     12,   1,    false,  false},
    {Command::GyroSensitivity,   "SetGyroSensitivity",         "GetGyroSensitivity",         20, 17,    N,   37,    G::Selected,  0x21,  2,     37,   1,    false,  false},
    {Command::GyroOffset,        "SetGyroOffset",              "GetGyroOffset",              20, 18,    N,   16,    G::Selected,  0x21,  3,     16,   1,    false,  false},
    {Command::GyroOffsetTemp,    "SetGyroOffsetTemp",          "GetGyroOffsetTemp",          20, 19,    N,   12,    G::Selected,  0x21,  2,     12,   1,    false,  false},
    {Command::ImuDataMode,       "SetImuDataMode",             nullptr,                      20, 0x41,  N,   2,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::Lens,              "SetLens",                    "GetLens",                    21, N,     N,   8,     G::Selected,  0x10,  1,     64,   1,    true,   false},
    {Command::PlaneCorrection,   "SetPlaneCorrectionParam",    "GetPlaneCorrectionParam",    22, N,     N,   64,    G::Selected,  N,     64,    64,   1,    false,  false},
    {Command::RangeOffset,       "SetRangeOffset",             "GetRangeOffset",             15, N,     N,   54,    G::Announced, 2,     0,     54,   1,    false,  false},
    {Command::OutModeList,       "SetOutModeList",             "GetOutModeList",             21, 4,     N,   64,    G::Selected,  20,    64,    64,   1,    false,  false},
    {Command::DepthRangeList,    "SetDepthRangeList",          "GetDepthRangeList",          21, 4,     N,   64,    G::Selected,  20,    64,    64,   1,    false,  false},
    {Command::TalDelay,          "SetTalDelay",                "GetTalDelay",                26, N,     N,   11,    G::Selected,  16,    11,    11,   1,    true,   true},
    {Command::DspStatus,         "SetDspStatus",               "GetDspStatus",               25, N,     N,   64,    G::Selected,  N,     64,    64,   1,    false,  false},
    {Command::HidDataMode,       "SetDataMode",                nullptr,                      7,  N,     N,   64,    G::None,      N,     0,     0,    1,    true,   false},
    {Command::RgbExposure,       "SetRgbExplosureTimeAndGain", "GetRgbExplosureTimeAndGain", 21, 3,     N,   10,    G::Inline,    3,     10,    10,   1,    false,  false},
    {Command::RgbAec,            "SetRgbAecEnabled",           nullptr,                      21, 3,     N,   3,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::RgbWeightMatrix,   "SetDeviceRgbWeightMatrix",   nullptr,                      21, 3,     N,   V,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::UpgradeSupported,  nullptr,                      "GetUpgradeIsSupported",      24, N,     N,   0,     G::Inline,    2,     64,    64,   1,    false,  true},
    {Command::UpgradeState,      "SetUpgradeState",            "GetUpgradeState",            24, 1,     N,   10,    G::Inline,    1,     10,    10,   1,    false,  false},
    {Command::Reboot,            "RebootCamera",               nullptr,                      18, 8,     N,   1,     G::None,      N,     0,     0,    1,    false,  false},
    {Command::RizaroMode,        "SetRizaroMode",              "GetRizaroMode",              23, 1,     N,   2,     G::Inline,    1,     2,     2,    1,    true,   true},
};
// clang-format on

constexpr bool rowsInOrder() {
    // Walks every row and demands that row i names the Command whose value is i; the first
    // mismatch, such as two rows swapped, makes the whole check false.
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        // Command is a uint8_t enum, so the cast gives its plain value: Command::OffSet is 21 and
        // must sit at kRows[21].
        if (static_cast<std::size_t>(kRows[i].command) != i) return false;
    }
    // Order alone would pass a table that stops short, so the row count must also equal
    // Command::Count: a new enum entry without a row fails here, and so does an extra row.
    return sizeof kRows / sizeof kRows[0] == static_cast<std::size_t>(Command::Count);
}
// Evaluated while compiling, so a table out of step with Command stops the build instead of
// letting commandRow hand back another command's row.
static_assert(rowsInOrder(), "one row per command, in Command order");

}  // namespace

// Indexes the array by the Command's value, which the static_assert above makes equal to the row's
// position; nothing checks the range, so the argument must be a real command and never
// Command::Count.
const CommandRow& commandRow(Command command) {
    // Example: commandRow(Command::Threshold) returns kRows[1]: group 2, a 3-byte set starting
    // with sub 1, and an Announced get that announces sub 1 on group 3 and then reads 3 bytes in
    // one part, with both set and get needing an open protocol. OffSet instead has parts 2, so its
    // value takes two transfers.
    return kRows[static_cast<std::size_t>(command)];
}

// count may be null when the caller wants only the pointer; otherwise it receives the number of
// rows, which the check above ties to Command::Count.
const CommandRow* commandRows(std::size_t* count) {
    if (count != nullptr) *count = sizeof kRows / sizeof kRows[0];
    // The pointer addresses the static array itself, in Command order, so it stays valid and must
    // not be freed.
    return kRows;
}
