/*
 * Gives each Command its network request form as a constexpr table in Command enum order: a
 * RequestHead kind (Buffer, Sub, Select or Announcement), a sub byte, a sent count and a first
 * count. networkRow looks a row up by direct index, which the static_assert below keeps correct.
 * Six rows carry a nonzero first value: OffSet with 52, and IntrinsicDepth, IntrinsicColour,
 * Rotation, CameraE and CameraF with 33.
 */
#include "NetworkCommandTable.h"

#include <cstddef>

namespace {

using R = RequestHead;
// N fills the sub column of every row whose head is not Sub, while each Sub row gives a real byte,
// as Threshold's 1 or Lens's 0x10.
constexpr int16_t N = kNoSub;
// C appears only in the HeartBeat row's sent column; every other row gives a fixed count there,
// such as 3 for Threshold or 54 for RangeOffset.
constexpr uint8_t C = kNetCallSent;

// clang-format off
constexpr NetworkRow kRows[] = {
//   command                      request          sub   sent first
    {Command::ReadAnnouncement,  R::Buffer,       N,    0,   0},
    {Command::Threshold,         R::Sub,          1,    3,   0},
    {Command::ConfidenceBit,     R::Sub,          3,    2,   0},
    {Command::ConfidenceWhich,   R::Sub,          4,    2,   0},
    {Command::SlaveMode,         R::Buffer,       N,    0,   0},
    {Command::AntiInterference,  R::Buffer,       N,    0,   0},
    {Command::WDRMode,           R::Sub,          10,   8,   0},
    {Command::MeasuringStatus,   R::Sub,          15,   4,   0},
    {Command::RegVal,            R::Select,       N,    0,   0},
    {Command::IRS2Enable,        R::Buffer,       N,    0,   0},
    {Command::GMMGain,           R::Buffer,       N,    0,   0},
    {Command::GMM,               R::Buffer,       N,    28,  0},
    {Command::MeasuringRange,    R::Announcement, N,    1,   0},
    {Command::DataMode,          R::Buffer,       N,    0,   0},
    {Command::DepthMode,         R::Buffer,       N,    1,   0},
    {Command::DepthRange,        R::Buffer,       N,    0,   0},
    {Command::PulseCount,        R::Buffer,       N,    0,   0},
    {Command::LDEnable,          R::Buffer,       N,    2,   0},
    {Command::ISAEnable,         R::Buffer,       N,    1,   0},
    {Command::TALEnable,         R::Buffer,       N,    2,   0},
    {Command::HTP,               R::Announcement, N,    1,   0},
    {Command::OffSet,            R::Announcement, N,    3,   52},
    {Command::IntrinsicDepth,    R::Sub,          0,    1,   33},
    {Command::IntrinsicColour,   R::Sub,          4,    1,   33},
    {Command::DistortionDepth,   R::Sub,          2,    1,   0},
    {Command::DistortionColour,  R::Sub,          6,    1,   0},
    {Command::Rotation,          R::Sub,          8,    1,   33},
    {Command::Transfer,          R::Sub,          10,   1,   0},
    {Command::CameraE,           R::Sub,          11,   1,   33},
    {Command::CameraF,           R::Sub,          13,   1,   33},
    {Command::WorkMode,          R::Buffer,       N,    5,   0},
    {Command::PCBA,              R::Sub,          1,    1,   0},
    {Command::SN,                R::Sub,          2,    1,   0},
    {Command::FWVer,             R::Sub,          3,    1,   0},
    {Command::HWVer,             R::Sub,          4,    1,   0},
    {Command::FlashType,         R::Sub,          5,    1,   0},
    {Command::ACCSensitivity,    R::Select,       N,    0,   0},
    {Command::ACCOffset,         R::Select,       N,    0,   0},
    {Command::ACCOffsetTemp,     R::Select,       N,    0,   0},
    {Command::GyroSensitivity,   R::Select,       N,    0,   0},
    {Command::GyroOffset,        R::Select,       N,    0,   0},
    {Command::GyroOffsetTemp,    R::Select,       N,    0,   0},
    {Command::ImuDataMode,       R::Buffer,       N,    0,   0},
    {Command::Lens,              R::Sub,          0x10, 1,   0},
    {Command::PlaneCorrection,   R::Select,       N,    0,   0},
    // The range-offset get selects with {mode, 2, 0}: byte 1 is never an offset get's part (0 or 1).
    {Command::RangeOffset,       R::Announcement, N,    54,  0},
    {Command::OutModeList,       R::Select,       N,    0,   0},
    {Command::DepthRangeList,    R::Select,       N,    0,   0},
    {Command::TalDelay,          R::Buffer,       N,    11,  0},
    {Command::DspStatus,         R::Select,       N,    0,   0},
    // The HID interface's own commands: not carried on the network.
    {Command::HidDataMode,       R::Buffer,       N,    0,   0},
    {Command::RgbExposure,       R::Buffer,       N,    0,   0},
    {Command::RgbAec,            R::Buffer,       N,    0,   0},
    {Command::RgbWeightMatrix,   R::Buffer,       N,    0,   0},
    {Command::UpgradeSupported,  R::Buffer,       N,    0,   0},
    {Command::UpgradeState,      R::Buffer,       N,    0,   0},
    {Command::Reboot,            R::Buffer,       N,    0,   0},
    {Command::RizaroMode,        R::Buffer,       N,    0,   0},
    {Command::Stream,            R::Buffer,       N,    0,   0},
    {Command::DeviceUpgradeFlag, R::Sub,          11,   1,   0},
    {Command::DeviceSN,          R::Sub,          12,   1,   0},
    {Command::DeviceMACAddr,     R::Sub,          13,   1,   0},
    {Command::DeviceSoftVer,     R::Sub,          14,   1,   0},
    {Command::DeviceIPAddr,      R::Sub,          15,   1,   0},
    {Command::DeviceSubnetMask,  R::Sub,          16,   1,   0},
    {Command::HeartBeat,         R::Buffer,       N,    C,   0},
};
// clang-format on

constexpr bool rowsInOrder() {
    // Row i must name the Command whose value is i, so networkRow can index instead of searching;
    // the first misplaced row makes the check false.
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        if (static_cast<std::size_t>(kRows[i].command) != i) return false;
    }
    // Also catches a table that is in order but shorter or longer than Command::Count.
    return sizeof kRows / sizeof kRows[0] == static_cast<std::size_t>(Command::Count);
}
// Checked while compiling: adding a Command without a network row, or putting a row in another
// position, breaks the build.
static_assert(rowsInOrder(), "one network row per command, in Command order");

}  // namespace

// Indexes by the Command's value with no range check, so Command::Count itself is not a valid
// argument; the row returned is static and read-only.
const NetworkRow& networkRow(Command command) {
    return kRows[static_cast<std::size_t>(command)];
}
