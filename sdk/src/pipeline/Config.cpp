/*
 * Reads a camera model's ini file from the config directory into one ConfigRecord kept by the
 * Config object. ReadIni picks the file by device type, checks the [settings] keys against the
 * type and session index, and then reads that session's section. RecordReader turns each key into
 * a number, flag or text, logging values that are not clean numbers. The accessors copy fields out
 * under the same mutex, and shared hands out one Config per process until releaseShared drops it.
 */
#include "Config.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "ConfigIniFile.h"
#include "device/LogCustom.h"
#include "device/PathTools.h"
#include "morvex_api.h"

namespace {

enum class NumberText { Ok, Trailing, NotANumber, OutOfRange };

// Decimal integer: leading white space skipped, an optional sign, the digits that follow.
NumberText parseDecimal(const std::string& text, int32_t& out) {
    // " -12x" skips the space, reads the sign and 12, and gives -12 with Trailing. Text with no
    // digits after the optional sign gives NotANumber with out set to 0.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t firstDigit = i;
    int64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Accumulation stops once the value passes INT32_MAX + 1, which keeps it well inside int64
        // range. INT32_MAX + 1 itself is allowed so that -2147483648 can still parse.
        if (!overflow) value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) overflow = true;
    }
    if (i == firstDigit) {
        out = 0;
        return NumberText::NotANumber;
    }
    if (negative) value = -value;
    // "2147483648" is not flagged as overflow but lands above INT32_MAX and is OutOfRange, while
    // "-2147483648" equals INT32_MIN and is accepted.
    if (overflow || value > INT32_MAX || value < INT32_MIN) return NumberText::OutOfRange;
    out = static_cast<int32_t>(value);
    return i == text.size() ? NumberText::Ok : NumberText::Trailing;
}

// Reads the keys of one ini file into the record, logging values that are not clean numbers.
class RecordReader {
public:
    RecordReader(const IniFile& ini, std::string fileName) : ini_(ini), fileName_(std::move(fileName)) {}

    // A missing or empty key leaves the field as it was.
    void number(const char* section, const char* key, int32_t& field) const {
        const std::string text = ini_.get(section, key);
        if (text.empty()) return;
        int32_t value = 0;
        switch (parseDecimal(text, value)) {
            case NumberText::Ok:
                field = value;
                break;
            case NumberText::Trailing:
                MX_LOG("%s [%s] %s=%s: text after the number is ignored\n", fileName_.c_str(), section, key,
                       text.c_str());
                field = value;
                break;
            case NumberText::NotANumber:
                MX_LOG("%s [%s] %s=%s is not a number; 0 is used\n", fileName_.c_str(), section, key,
                       text.c_str());
                field = 0;
                break;
            case NumberText::OutOfRange:
                // Only an out-of-range value leaves the earlier value in place; every other
                // outcome writes the field.
                MX_LOG("%s [%s] %s=%s is out of range; the value stays %d\n", fileName_.c_str(), section, key,
                       text.c_str(), field);
                break;
        }
    }

    void flag(const char* section, const char* key, uint8_t& field) const {
        // Starting from the current flag keeps it when the key is missing. Any nonzero number sets
        // 1, so "2" gives 1 and "abc" gives 0.
        int32_t value = field;
        number(section, key, value);
        field = value != 0 ? 1 : 0;
    }

    void text(const char* section, const char* key, std::string& field) const {
        std::string value = ini_.get(section, key);
        if (!value.empty()) field = std::move(value);
    }

private:
    const IniFile& ini_;
    const std::string fileName_;
};

void readSession(const RecordReader& in, const char* s, ConfigRecord& r) {
    // Every key is optional. A missing one keeps whatever record_ held, including a value read for
    // an earlier device type or session, since ReadIni does not clear the record.
    in.number(s, "DataMode", r.DataMode);
    in.text(s, "ValidOutMode", r.ValidOutMode);
    in.text(s, "ValidRange", r.ValidRange);
    in.number(s, "DepthRange", r.DepthRange);
    in.number(s, "RGB_Resolution", r.RGB_Resolution);
    in.number(s, "BG_Threshold", r.BG_Threshold);
    in.number(s, "PulseCount", r.PulseCount);
    in.number(s, "GmmGain", r.GmmGain);
    in.flag(s, "S2_BG", r.S2_BG);
    in.flag(s, "Sync", r.Sync);
    in.flag(s, "MapperDepthToRGBEnabled", r.MapperDepthToRGBEnabled);
    in.flag(s, "MapperRGBToDepthEnabled", r.MapperRGBToDepthEnabled);
    in.flag(s, "MapperRGBToIREnabled", r.MapperRGBToIREnabled);
    in.number(s, "t1_totalRange", r.t1_totalRange);
    in.number(s, "t1_range1", r.t1_range1);
    in.number(s, "t1_range1Count", r.t1_range1Count);
    in.number(s, "t1_range2", r.t1_range2);
    in.number(s, "t1_range2Count", r.t1_range2Count);
    in.number(s, "t1_range3", r.t1_range3);
    in.number(s, "t1_range3Count", r.t1_range3Count);
    in.number(s, "t1_threshold1", r.t1_threshold1);
    in.number(s, "t1_threshold2", r.t1_threshold2);
    in.flag(s, "ComputeRealDepthEnabled", r.ComputeRealDepthEnabled);
    in.flag(s, "DepthDistortionEnabled", r.DepthDistortionEnabled);
    in.flag(s, "IRDistortionEnabled", r.IRDistortionEnabled);
    in.flag(s, "RGBDistortionEnabled", r.RGBDistortionEnabled);
    in.flag(s, "RGBCorrectionEnabled", r.RGBCorrectionEnabled);
    in.flag(s, "SmoothingFilterEnabled", r.SmoothingFilterEnabled);
    in.flag(s, "TimeFilterEnabled", r.TimeFilterEnabled);
    in.flag(s, "SpatialFilterEnabled", r.SpatialFilterEnabled);
    in.number(s, "timeFilterThreshold", r.timeFilterThreshold);
    in.number(s, "timeShiftRatio", r.timeShiftRatio);
    in.number(s, "fillHoleThreshold", r.fillHoleThreshold);
    in.number(s, "badBlockThreshold", r.badBlockThreshold);
    in.number(s, "firstSpatialThreshold", r.firstSpatialThreshold);
    in.number(s, "twiceSpatialThrehold", r.twiceSpatialThrehold);
    in.number(s, "spatialSwitchThreshold", r.spatialSwitchThreshold);
    in.number(s, "spatialSwitchThresholdEdge", r.spatialSwitchThresholdEdge);
    in.number(s, "spatialCount", r.spatialCount);
    in.number(s, "fillHoleCount", r.fillHoleCount);
    in.number(s, "outputAscend", r.outputAscend);
    in.number(s, "outofMaxRange", r.outofMaxRange);
    in.flag(s, "timeFilterDepth", r.timeFilterDepth);
    in.number(s, "algoType", r.algoType);
}

std::mutex& sharedMutex() {
    // Function-local statics are built on first use, so the slot and its mutex exist before any
    // caller reaches them.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Config>& sharedSlot() {
    static std::shared_ptr<Config> slot;
    return slot;
}

}  // namespace

void ConfigRecord::getFilterParams(ConfigFilterParams& out) const {
    // Each of the eleven fields keeps its low 16 bits, in the listed order, so -1 becomes 65535
    // and 70000 becomes 4464.
    const int32_t fields[11] = {timeFilterThreshold,
                                timeShiftRatio,
                                fillHoleThreshold,
                                badBlockThreshold,
                                firstSpatialThreshold,
                                twiceSpatialThrehold,
                                spatialSwitchThreshold,
                                spatialSwitchThresholdEdge,
                                spatialCount,
                                fillHoleCount,
                                outputAscend};
    for (int i = 0; i < 11; ++i)
        out.values[i] = static_cast<uint16_t>(fields[i] & 0xFFFF);
}

void ConfigRecord::getFilterParams(VadFilterParams& out) const {
    ConfigFilterParams params{};
    // Filled through ConfigFilterParams so both outputs use the same field order and truncation.
    getFilterParams(params);
    for (int i = 0; i < 11; ++i)
        out.values[i] = params.values[i];
}

// The Config folder beside the SDK library is looked up once, here.
Config::Config() : Config(getConfigDirectory()) {}

Config::Config(std::string configDirectory) : directory_(std::move(configDirectory)) {}

Config::~Config() = default;

const char* Config::fileName(int32_t deviceType) {
    switch (deviceType) {
        case VEXA_K:
            return "config_vexa_k.ini";
        case VEXA_L:
            return "config_vexa_l.ini";
        case VEXA_M:
            return "config_vexa_m.ini";
        case VEXA_N:
            return "config_vexa_n.ini";
        case VEXA_P:
            return "config_vexa_p.ini";
        case VEXA_Plite:
            return "config_vexa_plite.ini";
        default:
            return nullptr;
    }
}

std::string Config::filePath(int32_t deviceType) const {
    const char* name = fileName(deviceType);
    // A type without a file name yields the directory itself, which ReadIni then tries to load.
    if (name == nullptr) return directory_;
    return resolvePath(std::string("./") + name, directory_);
}

ConfigRecord Config::ReadIni(int32_t deviceType, int32_t sessionIndex) {
    // The lock covers the whole read, so the accessors never see a half-filled record.
    std::lock_guard<std::mutex> lock(mutex_);
    ConfigRecord& r = record_;
    // loaded tells whether a file was read, and valid whether its settings matched. A file that
    // cannot be loaded returns loaded 0 and valid 1, with the other fields as they were.
    r.loaded = 0;
    r.valid = 1;
    // The model's own default; a file's key may still change it.
    r.algoType = deviceType == VEXA_K ? 1 : 0;
    if (fileName(deviceType) == nullptr) MX_LOG("devicetype:%d is invalid\n", deviceType);

    const std::string path = filePath(deviceType);
    IniFile ini;
    if (!ini.load(path)) return r;
    r.loaded = 1;

    const RecordReader in(ini, fileBaseName(path.c_str()));
    if (!ini.hasSection("settings")) MX_LOG("%s has no section [settings]\n", fileBaseName(path.c_str()));
    in.number("settings", "DeviceType", r.DeviceType);
    // A file without DeviceType keeps the value the record already held, so the check compares
    // that value. A mismatch marks the record invalid, but the remaining settings keys are still
    // read.
    if (r.DeviceType != deviceType) {
        MX_LOG("%s: DeviceType %d is not the device type %d\n", fileBaseName(path.c_str()), r.DeviceType,
               deviceType);
        r.valid = 0;
    }
    in.number("settings", "SessionCount", r.SessionCount);
    // SessionCount 0 with sessionIndex 1 marks the record invalid; a count equal to the index
    // passes.
    if (r.SessionCount < sessionIndex) {
        MX_LOG("%s: SessionCount %d is below the session index %d\n", fileBaseName(path.c_str()),
               r.SessionCount, sessionIndex);
        r.valid = 0;
    }
    in.flag("settings", "LogToConsole", r.LogToConsole);
    in.number("settings", "ReleaseVersion", r.ReleaseVersion);
    // An invalid record returns with its settings only, before any session key is read.
    if (r.valid == 0) return r;

    // Index 0 reads [session1] and index 1 reads [session2]; any other index returns the record
    // without session keys.
    const char* section = sessionIndex == 0 ? "session1" : sessionIndex == 1 ? "session2" : nullptr;
    if (section == nullptr) {
        MX_LOG("sessionIndex:%d has no section\n", sessionIndex);
        return r;
    }
    if (!ini.hasSection(section)) {
        MX_LOG("%s has no section [%s]\n", fileBaseName(path.c_str()), section);
        return r;
    }
    readSession(in, section, r);
    return r;
}

ConfigRecord Config::record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the lock is released.
    return record_;
}

std::string Config::getValidOutMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_.ValidOutMode;
}

std::string Config::getValidRange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_.ValidRange;
}

void Config::getFilterParams(ConfigFilterParams& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.getFilterParams(out);
}

std::shared_ptr<Config> Config::shared() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& slot = sharedSlot();
    // The first caller builds the Config, and later callers share it until releaseShared.
    if (!slot) slot = std::make_shared<Config>();
    return slot;
}

void Config::releaseShared() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    // Holders keep their own reference alive, and the next shared call builds a new Config that
    // looks up the folder again.
    sharedSlot().reset();
}
