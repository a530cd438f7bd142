// Per-model configuration: one ini file per camera model in the Config folder beside the
// library, read for one session at a time into one record.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "APIVadAdiRuvuvoz.h"

// The filter parameters handed to the pre-processing library: the low 16 bits of the fields
// from timeFilterThreshold to outputAscend, in that order.
struct ConfigFilterParams {
    uint16_t values[11];
};
static_assert(sizeof(ConfigFilterParams) == 22, "22-byte filter-parameter record");

// The configuration record. Field names are the ini keys; switches hold 0 or 1.
struct ConfigRecord {
    uint8_t loaded = 0;
    uint8_t valid = 1;

    // Section "settings".
    uint8_t LogToConsole = 0;
    int32_t ReleaseVersion = 0;
    int32_t DeviceType = 0;
    int32_t SessionCount = 0;

    // Section "session1" (session index 0) or "session2" (index 1).
    int32_t DataMode = 0;
    std::string ValidOutMode;  // data modes separated by commas; empty: every mode valid
    std::string ValidRange;    // depth ranges separated by commas; empty: every range valid
    int32_t DepthRange = 0;
    int32_t RGB_Resolution = 3;
    int32_t BG_Threshold = 20;
    int32_t PulseCount = 0;
    int32_t GmmGain = 0;
    uint8_t S2_BG = 1;
    uint8_t Sync = 0;
    uint8_t MapperDepthToRGBEnabled = 0;
    uint8_t MapperRGBToDepthEnabled = 0;
    uint8_t MapperRGBToIREnabled = 0;
    int32_t t1_totalRange = 3;
    int32_t t1_range1 = 0;
    int32_t t1_range1Count = 1;
    int32_t t1_range2 = 1;
    int32_t t1_range2Count = 1;
    int32_t t1_range3 = 2;
    int32_t t1_range3Count = 1;
    int32_t t1_threshold1 = 1300;
    int32_t t1_threshold2 = 3200;
    uint8_t ComputeRealDepthEnabled = 1;
    uint8_t DepthDistortionEnabled = 1;
    uint8_t IRDistortionEnabled = 1;
    uint8_t RGBDistortionEnabled = 1;
    uint8_t RGBCorrectionEnabled = 0;
    uint8_t SmoothingFilterEnabled = 1;
    uint8_t TimeFilterEnabled = 1;
    uint8_t SpatialFilterEnabled = 1;
    int32_t timeFilterThreshold = 6;
    int32_t timeShiftRatio = 3;
    int32_t fillHoleThreshold = 3;
    int32_t badBlockThreshold = 4;
    int32_t firstSpatialThreshold = 5;
    int32_t twiceSpatialThrehold = 5;
    int32_t spatialSwitchThreshold = 0;
    int32_t spatialSwitchThresholdEdge = 5;
    int32_t spatialCount = 2;
    int32_t fillHoleCount = 1;
    int32_t outputAscend = 0;
    int32_t outofMaxRange = 0;
    uint8_t timeFilterDepth = 0;
    int32_t algoType = 0;

    std::string getValidOutMode() const { return ValidOutMode; }
    std::string getValidRange() const { return ValidRange; }
    void getFilterParams(ConfigFilterParams& out) const;
    // The same eleven values in the library's own record.
    void getFilterParams(VadFilterParams& out) const;
};

class Config {
public:
    // Reads from the Config folder beside the library.
    Config();
    // Reads from the given folder instead.
    explicit Config(std::string configDirectory);
    ~Config();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Reads the model's file for one session into the record and returns a copy of the record.
    // Every read starts with loaded 0 and valid 1, so a mismatch found by one read never
    // invalidates a later one.
    ConfigRecord ReadIni(int32_t deviceType, int32_t sessionIndex);

    ConfigRecord record() const;
    std::string getValidOutMode() const;
    std::string getValidRange() const;
    void getFilterParams(ConfigFilterParams& out) const;

    // "config_vexa_k.ini" ... for the camera models, nullptr for any other type.
    static const char* fileName(int32_t deviceType);
    // Full path of the model's file; the folder itself for a type without a file.
    std::string filePath(int32_t deviceType) const;
    const std::string& directory() const { return directory_; }

    // The SDK-wide instance: made on first use, dropped at shut-down (holders keep theirs).
    static std::shared_ptr<Config> shared();
    static void releaseShared();

private:
    const std::string directory_;
    mutable std::mutex mutex_;
    ConfigRecord record_;
};
