// The operations of the protocols as lists of X(name, (parameters), (arguments)), one list per
// command group (the group numbers of CommandTable.cpp), split where the VEXA_K composite routes
// part of a group differently. The protocol headers expand them into declarations (each says which
// lists it expands) and the composite into forwards to its members.
#pragma once

// Group 2 (thresholds, confidence, slave mode, anti-interference, WDR, measuring status) and
// group 4 (registers).
#define MX_OPS_DEPTH_SETTINGS(X) \
    X(SetThreshold, (uint16_t value), (value)) \
    X(GetThreshold, (uint16_t* value), (value)) \
    X(SetConfidenceBit, (uint8_t bits), (bits)) \
    X(GetConfidenceBit, (uint8_t* bits), (bits)) \
    X(SetConfidenceWhich, (uint8_t which), (which)) \
    X(GetConfidenceWhich, (uint8_t* which), (which)) \
    X(SetSlaveModeEnabled, (bool enabled), (enabled)) \
    X(SetAntiInterferenceEnabled, (bool enabled), (enabled)) \
    X(SetWDRMode, (MxWDROutputMode* mode), (mode)) \
    X(GetWDRMode, (MxWDROutputMode* mode), (mode)) \
    X(SetMeasuringStatus, (const MeasuringStatusRequest& request), (request)) \
    X(GetMeasuringStatus, (MeasuringStatusAnswer* answer), (answer)) \
    X(SetRegVal, (const uint16_t* addresses, const uint16_t* values, uint8_t count), (addresses, values, count)) \
    X(GetRegVal, (const uint16_t* addresses, uint16_t* values, uint8_t count), (addresses, values, count))

// Group 5: the IR S2 switch.
#define MX_OPS_IR_S2(X) \
    X(SetIRS2Enable, (IRS2Switch value), (value))

// Group 5: the GMM gain and table.
#define MX_OPS_GMM(X) \
    X(SetGMMGain, (MxGMMGain gain), (gain)) \
    X(SetGMM, (const GmmRecord& record), (record)) \
    X(GetGMM, (GmmReply* reply), (reply))

// Group 6: the measuring range.
#define MX_OPS_MEASURING_RANGE(X) \
    X(SetMeasuringRange, (const MxMeasuringRange* range), (range)) \
    X(GetMeasuringRange, (MxMeasuringRange* range), (range))

// Group 7: the data mode.
#define MX_OPS_DATA_MODE(X) \
    X(SetDataMode, (uint8_t mode), (mode)) \
    X(GetDataMode, (uint8_t* mode), (mode))

// Groups 8 and 9: the depth mode and the depth range.
#define MX_OPS_DEPTH_RANGE(X) \
    X(GetDepthMode, (uint8_t* mode), (mode)) \
    X(SetDepthRange, (int32_t range), (range)) \
    X(GetDepthRange, (int32_t* range), (range))

// Group 10: the pulse count.
#define MX_OPS_PULSE_COUNT(X) \
    X(SetPulseCount, (PulseCountRecord record), (record)) \
    X(GetPulseCount, (PulseCountReply* reply), (reply))

// Groups 11 to 13: the LD, ISA and TAL switches.
#define MX_OPS_LD_ISA_TAL(X) \
    X(SetLDEnable, (uint16_t value), (value)) \
    X(GetLDEnable, (uint16_t* value), (value)) \
    X(SetISAEnable, (uint8_t value), (value)) \
    X(GetISAEnable, (uint8_t* value), (value)) \
    X(SetTALEnable, (uint16_t value), (value)) \
    X(GetTALEnable, (uint16_t* value), (value))

// Groups 14 and 15: the HTP records and the offsets.
#define MX_OPS_HTP_OFFSET(X) \
    X(SetHTP, (const HtpRecord* record), (record)) \
    X(GetHTP, (HtpRecord* record), (record)) \
    X(SetOffSet, (const OffsetRecord* record), (record)) \
    X(GetOffSet, (OffsetRecord* record), (record))

// Group 16: the calibration.
#define MX_OPS_CALIBRATION(X) \
    X(SetCameraIntrinsic, (int32_t lens, const Matrix3x3* matrix), (lens, matrix)) \
    X(GetCameraIntrinsic, (int32_t lens, Matrix3x3* matrix), (lens, matrix)) \
    X(SetCameraDistortion, (int32_t lens, const DistortionCoefficients* coefficients), (lens, coefficients)) \
    X(GetCameraDistortion, (int32_t lens, DistortionCoefficients* coefficients), (lens, coefficients)) \
    X(SetCameraRotation, (const Matrix3x3* matrix), (matrix)) \
    X(GetCameraRotation, (Matrix3x3* matrix), (matrix)) \
    X(SetCameraTransfer, (const TransferVector* vector), (vector)) \
    X(GetCameraTransfer, (TransferVector* vector), (vector)) \
    X(SetCameraE, (const Matrix3x3* matrix), (matrix)) \
    X(GetCameraE, (Matrix3x3* matrix), (matrix)) \
    X(SetCameraF, (const Matrix3x3* matrix), (matrix)) \
    X(GetCameraF, (Matrix3x3* matrix), (matrix))

// Group 18: the work mode and the low-power switch.
#define MX_OPS_WORK_MODE(X) \
    X(SetLowPowerModeEnabled, (bool enabled), (enabled)) \
    X(SetWorkMode, (WorkModeRecord record), (record)) \
    X(GetWorkMode, (WorkModeRecord* record), (record))

// Group 19: the identity, but the serial number read (MX_OPS_SERIAL_READ).
#define MX_OPS_IDENTITY(X) \
    X(SetPCBA, (const uint8_t* bytes, int32_t size), (bytes, size)) \
    X(GetPCBA, (uint8_t* bytes, int32_t size), (bytes, size)) \
    X(SetSN, (const uint8_t* bytes, int32_t size), (bytes, size)) \
    X(GetFWVer, (uint8_t* text, int32_t size), (text, size)) \
    X(GetHWVer, (uint8_t* text, int32_t size), (text, size)) \
    X(GetFlashType, (uint8_t* text, int32_t size), (text, size))

// Group 19: the serial number read.
#define MX_OPS_SERIAL_READ(X) \
    X(GetSN, (uint8_t* bytes, int32_t size), (bytes, size))

// Group 20: the inertial unit.
#define MX_OPS_IMU(X) \
    X(SetACCSensitivity, (const ImuSensitivity* value), (value)) \
    X(GetACCSensitivity, (ImuSensitivity* value), (value)) \
    X(SetACCOffset, (const ImuOffset* value), (value)) \
    X(GetACCOffset, (ImuOffset* value), (value)) \
    X(SetACCOffsetTemp, (const ImuOffsetTemp* value), (value)) \
    X(GetACCOffsetTemp, (ImuOffsetTemp* value), (value)) \
    X(SetGyroSensitivity, (const ImuSensitivity* value), (value)) \
    X(GetGyroSensitivity, (ImuSensitivity* value), (value)) \
    X(SetGyroOffset, (const ImuOffset* value), (value)) \
    X(GetGyroOffset, (ImuOffset* value), (value)) \
    X(SetGyroOffsetTemp, (const ImuOffsetTemp* value), (value)) \
    X(GetGyroOffsetTemp, (ImuOffsetTemp* value), (value)) \
    X(SetImuDataMode, (uint8_t mode), (mode))

// Group 21: the lens records; and slot 77, which no group serves.
#define MX_OPS_LENS(X) \
    X(Reserved77, (int32_t value), (value)) \
    X(SetLens, (LensRecord* record), (record)) \
    X(GetLens, (LensRecord* record), (record))

// Group 22: the plane-correction write.
#define MX_OPS_PLANE_WRITE(X) \
    X(SetPlaneCorrectionParam, (uint16_t value, const uint32_t* words, uint32_t count), (value, words, count))

// Group 22: the plane-correction read.
#define MX_OPS_PLANE_READ(X) \
    X(GetPlaneCorrectionParam, (uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count), (value, words, capacity, count))

// The connection status (no camera command).
#define MX_OPS_CONNECT_STATUS(X) \
    X(SetConnectStatus, (int32_t connected), (connected))

// Every list above: the operations of the command table.
#define MX_COMMAND_TABLE_OPERATIONS(X) \
    MX_OPS_DEPTH_SETTINGS(X) \
    MX_OPS_IR_S2(X) \
    MX_OPS_GMM(X) \
    MX_OPS_MEASURING_RANGE(X) \
    MX_OPS_DATA_MODE(X) \
    MX_OPS_DEPTH_RANGE(X) \
    MX_OPS_PULSE_COUNT(X) \
    MX_OPS_LD_ISA_TAL(X) \
    MX_OPS_HTP_OFFSET(X) \
    MX_OPS_CALIBRATION(X) \
    MX_OPS_WORK_MODE(X) \
    MX_OPS_IDENTITY(X) \
    MX_OPS_SERIAL_READ(X) \
    MX_OPS_IMU(X) \
    MX_OPS_LENS(X) \
    MX_OPS_PLANE_WRITE(X) \
    MX_OPS_PLANE_READ(X) \
    MX_OPS_CONNECT_STATUS(X)

// The stream operations.
#define MX_OPS_STREAM(X) \
    X(StartStream, (), ()) \
    X(StopStream, (), ()) \
    X(ReadData, (uint8_t* buffer, uint32_t capacity, uint32_t* size), (buffer, capacity, size))

// Group 21 of the HID interface: the colour sensor's exposure and AEC.
#define MX_OPS_COLOUR(X) \
    X(SetRgbExplosureTimeAndGain, (float exposureTime, float gain), (exposureTime, gain)) \
    X(GetRgbExplosureTimeAndGain, (float* exposureTime, float* gain), (exposureTime, gain)) \
    X(SetRgbAecEnabled, (bool enabled), (enabled))

// The colour image's mirror and rotation, which the HID protocol leaves to the base operations.
#define MX_OPS_COLOUR_ORIENTATION(X) \
    X(SetRgbMirrorEnable, (bool enabled), (enabled)) \
    X(SetRgbRotationEnable, (bool enabled), (enabled))

// Group 24 and the reboot of group 18: the upgrade commands.
#define MX_OPS_UPGRADE(X) \
    X(GetUpgradeIsSupported, (uint8_t* supported), (supported)) \
    X(SetUpgradeState, (UpgradeStateRecord state), (state)) \
    X(GetUpgradeState, (UpgradeStateRecord* state), (state)) \
    X(RebootCamera, (), ())

// What the composite routes to its HID member.
#define MX_OPS_COLOUR_AND_UPGRADE(X) \
    MX_OPS_COLOUR(X) \
    MX_OPS_COLOUR_ORIENTATION(X) \
    MX_OPS_UPGRADE(X)

// An override declaration of one listed operation.
#define MX_DECLARE_OVERRIDE(name, params, args) int name params override;
