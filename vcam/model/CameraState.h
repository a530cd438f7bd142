// Everything the camera keeps: settings, calibration, identity, and the selections that tell it
// what the next read of a command group answers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CameraStateCalibration.h"

namespace vcam {

using Bytes = std::vector<uint8_t>;

struct CameraState {
    int32_t deviceType = 0;

    // Group 2.
    uint16_t thresholdTimes10 = 200;
    uint8_t confidenceBit = 0;
    uint8_t confidenceWhich = 0;
    uint8_t slaveMode = 0;
    uint8_t antiInterference = 0;
    std::array<uint8_t, 7> wdr{};  // total range, range 1, its count, range 2, its count, range 3, its count
    std::array<uint8_t, 10> measuringFlags{};
    // Group 4.
    std::map<uint16_t, uint16_t> registers;
    // Group 5.
    uint8_t irS2Enable = 1;
    uint8_t irS2Selector = 0;
    uint16_t gmmGain = 0;
    uint8_t gmmGainOption = 0;
    std::array<uint8_t, 24> gmm{};
    // Group 6: per range group, the 19 bytes of its measuring range.
    std::array<std::array<uint8_t, 19>, 3> measuringRanges{};
    // Groups 7 to 13.
    uint8_t dataMode = 0;
    uint8_t depthMode = 0;
    uint8_t depthRange = 0;
    std::array<uint8_t, 5> pulse{};
    uint16_t ldEnable = 1;
    uint8_t isaEnable = 0;
    uint16_t talEnable = 0;
    // Group 14: HTP records by selector.
    std::map<uint8_t, std::array<uint8_t, 37>> htp;
    // Group 15: offsets by (selector 0, selector 1): 96 data bytes and the final value; range
    // offsets by range group: 18 bytes.
    std::map<std::pair<uint8_t, uint8_t>, std::array<uint8_t, 98>> offsets;
    std::map<uint8_t, std::array<uint8_t, 18>> rangeOffsets;
    // Group 16: calibration parts by sub-command 0 to 14.
    CalibrationParts calibration{};
    // Group 18.
    std::array<uint8_t, 5> workMode{};
    // Group 19.
    std::string pcba;
    std::string serial;
    std::string firmwareVersion = "VX_20240315_31";
    std::string hardwareVersion = "HW_1.0";
    std::string flashType;  // empty: the camera answers nothing, read as "nor"
    // Group 20.
    std::array<uint8_t, 36> accSensitivity{};
    std::array<uint8_t, 36> gyroSensitivity{};
    std::map<uint8_t, std::array<uint8_t, 15>> accOffset;
    std::map<uint8_t, std::array<uint8_t, 15>> gyroOffset;
    std::array<uint8_t, 11> accOffsetTemp{};
    std::array<uint8_t, 11> gyroOffsetTemp{};
    uint8_t imuDataMode = 0;
    // Group 21: lens records by type; mode lists by (selector, kind).
    std::map<uint8_t, std::array<uint8_t, 8>> lenses;
    std::map<std::pair<uint8_t, uint8_t>, Bytes> modeLists;
    // Group 22.
    uint16_t planeValue = 0;
    uint32_t planeTotal = 0;
    Bytes planeData;
    // Group 25: enable by request key (option and the three request bytes).
    std::map<std::array<uint8_t, 4>, uint8_t> dspEnables;
    // Group 26: TAL delay values by selector.
    std::map<uint8_t, std::array<uint8_t, 10>> talDelays;

    // HID interface. The colour sensor: exposure time and gain (f32), manual exposure (0: the
    // camera exposes automatically), the RGB weight matrix.
    float rgbExposureTime = 10.0f;
    float rgbGain = 1.0f;
    uint8_t rgbManualExposure = 0;
    Bytes rgbWeightMatrix;
    // Upgrade: the supported flag, the state the camera reports (state, value, a third byte),
    // the reports still to come (one taken per read; the last one stays), the commands received.
    struct UpgradeReport {
        uint8_t state = 0;
        uint8_t value = 0;
        uint8_t extra = 0;
    };
    struct UpgradeCommand {
        uint8_t state = 0;
        int32_t value1 = 0;
        int32_t value2 = 0;
    };
    uint8_t upgradeSupported = 1;
    UpgradeReport upgradeReport;
    std::deque<UpgradeReport> upgradeScript;
    std::vector<UpgradeCommand> upgradeCommands;
    uint32_t reboots = 0;

    // Selections for the next reads.
    std::array<uint8_t, 3> announcement{};  // group 3
    Bytes registerSelection;                // group 4: the requested addresses
    uint8_t identitySelection = 0;          // group 19
    std::array<uint8_t, 2> imuSelection{};  // group 20: sub-command and record byte 1
    Bytes lensSelection;                    // group 21: the selecting write
    uint32_t planeSelection = 0;            // group 22: block index
    std::array<uint8_t, 4> dspSelection{};  // group 25
    bool dspSelected = false;
    uint8_t talSelection = 0;  // group 26
    bool talSelected = false;
};

// A camera of the given type with its factory values, the calibration of its lenses among them.
CameraState defaultCameraState(int32_t deviceType);

}  // namespace vcam
