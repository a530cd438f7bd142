// The operations of the command table as lists of X(name, (parameters), (arguments)), in slot
// order. One list serves the protocols that implement the table (declarations) and the VEXA_K
// composite that forwards it to a member; the lists are cut where the composite routes
// differently.
#pragma once

// Thresholds, confidence, WDR, measuring status, registers, IR S2.
#define MX_OPS_SETTINGS(X) \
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
    X(GetRegVal, (const uint16_t* addresses, uint16_t* values, uint8_t count), (addresses, values, count)) \
    X(SetIRS2Enable, (IRS2Switch value), (value))

// The GMM gain and table.
#define MX_OPS_GMM(X) \
    X(SetGMMGain, (MxGMMGain gain), (gain)) \
    X(SetGMM, (const GmmRecord& record), (record)) \
    X(GetGMM, (GmmReply* reply), (reply))

// The measuring range.
#define MX_OPS_MEASURING_RANGE(X) \
    X(SetMeasuringRange, (const MxMeasuringRange* range), (range)) \
    X(GetMeasuringRange, (MxMeasuringRange* range), (range))

// The data mode.
#define MX_OPS_DATA_MODE(X) \
    X(SetDataMode, (uint8_t mode), (mode)) \
    X(GetDataMode, (uint8_t* mode), (mode))

// Depth mode and range, pulse count, LD, ISA, TAL, HTP, offsets, calibration, work mode, PCBA, serial number write.
#define MX_OPS_MODES_TO_PCBA(X) \
    X(GetDepthMode, (uint8_t* mode), (mode)) \
    X(SetDepthRange, (int32_t range), (range)) \
    X(GetDepthRange, (int32_t* range), (range)) \
    X(SetPulseCount, (PulseCountRecord record), (record)) \
    X(GetPulseCount, (PulseCountReply* reply), (reply)) \
    X(SetLDEnable, (uint16_t value), (value)) \
    X(GetLDEnable, (uint16_t* value), (value)) \
    X(SetISAEnable, (uint8_t value), (value)) \
    X(GetISAEnable, (uint8_t* value), (value)) \
    X(SetTALEnable, (uint16_t value), (value)) \
    X(GetTALEnable, (uint16_t* value), (value)) \
    X(SetHTP, (const HtpRecord* record), (record)) \
    X(GetHTP, (HtpRecord* record), (record)) \
    X(SetOffSet, (const OffsetRecord* record), (record)) \
    X(GetOffSet, (OffsetRecord* record), (record)) \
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
    X(GetCameraF, (Matrix3x3* matrix), (matrix)) \
    X(SetLowPowerModeEnabled, (bool enabled), (enabled)) \
    X(SetWorkMode, (WorkModeRecord record), (record)) \
    X(GetWorkMode, (WorkModeRecord* record), (record)) \
    X(SetPCBA, (const uint8_t* bytes, int32_t size), (bytes, size)) \
    X(GetPCBA, (uint8_t* bytes, int32_t size), (bytes, size)) \
    X(SetSN, (const uint8_t* bytes, int32_t size), (bytes, size))

// The serial number read.
#define MX_OPS_SERIAL_READ(X) \
    X(GetSN, (uint8_t* bytes, int32_t size), (bytes, size))

// Versions, flash type, inertial unit, slot 77, lens, plane-correction write.
#define MX_OPS_VERSIONS_TO_PLANE(X) \
    X(GetFWVer, (uint8_t* text, int32_t size), (text, size)) \
    X(GetHWVer, (uint8_t* text, int32_t size), (text, size)) \
    X(GetFlashType, (uint8_t* text, int32_t size), (text, size)) \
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
    X(SetImuDataMode, (uint8_t mode), (mode)) \
    X(Reserved77, (int32_t value), (value)) \
    X(SetLens, (LensRecord* record), (record)) \
    X(GetLens, (LensRecord* record), (record)) \
    X(SetPlaneCorrectionParam, (uint16_t value, const uint32_t* words, uint32_t count), (value, words, count))

// The plane-correction read.
#define MX_OPS_PLANE_READ(X) \
    X(GetPlaneCorrectionParam, (uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count), (value, words, capacity, count))

// The connection status.
#define MX_OPS_CONNECT_STATUS(X) \
    X(SetConnectStatus, (int32_t connected), (connected))

#define MX_COMMAND_TABLE_OPERATIONS(X)                                                         \
    MX_OPS_SETTINGS(X) \
    MX_OPS_GMM(X) \
    MX_OPS_MEASURING_RANGE(X) \
    MX_OPS_DATA_MODE(X) \
    MX_OPS_MODES_TO_PCBA(X) \
    MX_OPS_SERIAL_READ(X) \
    MX_OPS_VERSIONS_TO_PLANE(X) \
    MX_OPS_PLANE_READ(X) \
    MX_OPS_CONNECT_STATUS(X)

// The stream operations.
#define MX_OPS_STREAM(X) \
    X(StartStream, (), ()) \
    X(StopStream, (), ()) \
    X(ReadData, (uint8_t* buffer, uint32_t capacity, uint32_t* size), (buffer, capacity, size))

// The device operations the composite routes to its HID member, in three lists: the HID protocol
// implements the colour sensor's exposure and AEC and the upgrade commands and reboot, and leaves
// the colour image's mirror and rotation to the base operations.
#define MX_OPS_COLOUR(X) \
    X(SetRgbExplosureTimeAndGain, (float exposureTime, float gain), (exposureTime, gain)) \
    X(GetRgbExplosureTimeAndGain, (float* exposureTime, float* gain), (exposureTime, gain)) \
    X(SetRgbAecEnabled, (bool enabled), (enabled))

#define MX_OPS_COLOUR_ORIENTATION(X) \
    X(SetRgbMirrorEnable, (bool enabled), (enabled)) \
    X(SetRgbRotationEnable, (bool enabled), (enabled))

#define MX_OPS_UPGRADE(X) \
    X(GetUpgradeIsSupported, (uint8_t* supported), (supported)) \
    X(SetUpgradeState, (UpgradeStateRecord state), (state)) \
    X(GetUpgradeState, (UpgradeStateRecord* state), (state)) \
    X(RebootCamera, (), ())

#define MX_OPS_COLOUR_AND_UPGRADE(X) \
    MX_OPS_COLOUR(X) \
    MX_OPS_COLOUR_ORIENTATION(X) \
    MX_OPS_UPGRADE(X)

// An override declaration of one listed operation.
#define MX_DECLARE_OVERRIDE(name, params, args) int name params override;
