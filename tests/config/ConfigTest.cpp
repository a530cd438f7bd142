/*
 * Tests Config, which reads a per-model ini file from a folder into a ConfigRecord, and checks the
 * exact SDK log lines each malformed file produces. The fixture sends the log to a temporary data
 * folder and creates a Config subfolder to write ini files into. newLog returns only the text
 * logged since its previous call, so a test calls it once before a read to drop earlier lines and
 * once after to get that read's lines. Parameterised cases cover the parsing rules. Further tests
 * cover defaults, path building, filter-parameter packing, the shared instance, and the ini files
 * shipped beside the library.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/LogCustom.h"
#include "device/PathTools.h"
#include "morvex_api.h"
#include "pipeline/Config.h"
#include "pipeline/ConfigIniFile.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

namespace {

// Counts non-overlapping matches, because each search restarts just past the previous match. For
// example, "aaaa" holds "aa" twice, not three times.
int countOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// A settings section that a VEXA_N read accepts. The mismatch case below shows that such a read
// expects DeviceType 4.
const char* const kSettingsN = "[settings]\nDeviceType=4\nSessionCount=1\nLogToConsole=1\nReleaseVersion=7\n";

// Writes ini files into a temporary Config folder and keeps the SDK log in a temporary folder.
class ConfigTest : public ::testing::Test {
protected:
    // The variable is set before Init and the path is read after it, so logPath_ names the file
    // this test's logger writes under logDir_.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", logDir_.path().c_str(), 1);
        LogCustom::instance().Init();
        logPath_ = LogCustom::instance().logFilePath();
        // The trailing slash matters because Config joins its folder directly with the model's
        // file name, as the path test shows.
        configDir_ = dir_.path() + "/Config/";
        std::filesystem::create_directories(configDir_);
    }
    // Each test closes the log, and SetUp calls Init again for the next test with a fresh folder.
    void TearDown() override { LogCustom::instance().close(); }

    void write(const std::string& name, const std::string& text) {
        // Binary mode writes the text byte for byte, so the CRLF case reaches the reader with its
        // "\r\n" intact.
        std::ofstream out(configDir_ + name, std::ios::binary);
        out << text;
    }
    // Log lines written since the last call.
    std::string newLog() {
        const std::string all = readAll(logPath_);
        // std::min keeps substr from throwing when the file is shorter than what was already seen;
        // in that case the result is empty. For example, with seen_ at 120 and a 150-byte file,
        // the last 30 bytes are returned and seen_ becomes 150.
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }

    // The log folder is kept apart from the ini folder, so the log never appears among the Config
    // files.
    TempDir logDir_;
    TempDir dir_;
    std::string logPath_;
    std::string configDir_;
    // Starting at 0 makes the first call return the whole log, including whatever Init wrote.
    std::size_t seen_ = 0;
};

TEST_F(ConfigTest, DefaultsBeforeAnyRead) {
    // A Config that has read nothing reports loaded 0 but valid 1, and already holds the nonzero
    // defaults listed.
    const ConfigRecord r = Config(configDir_).record();
    EXPECT_EQ(r.loaded, 0);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.RGB_Resolution, 3);
    EXPECT_EQ(r.BG_Threshold, 20);
    EXPECT_EQ(r.S2_BG, 1);
    EXPECT_EQ(r.t1_threshold2, 3200);
    EXPECT_EQ(r.ComputeRealDepthEnabled, 1);
    EXPECT_EQ(r.RGBCorrectionEnabled, 0);
    EXPECT_EQ(r.timeFilterThreshold, 6);
    EXPECT_EQ(r.fillHoleThreshold, 3);
    EXPECT_EQ(r.spatialSwitchThresholdEdge, 5);
    EXPECT_EQ(r.algoType, 0);
    EXPECT_TRUE(r.ValidOutMode.empty());
}

TEST_F(ConfigTest, PathIsTheFolderJoinedWithTheModelFile) {
    EXPECT_EQ(Config("/opt/sdk/Config/").filePath(VEXA_K), "/opt/sdk/Config/config_vexa_k.ini");
    EXPECT_EQ(Config("/opt/sdk/Config/").filePath(VEXA_Plite), "/opt/sdk/Config/config_vexa_plite.ini");
    // VEXA_MIPI has no ini file name, so its path is the bare folder. DEVICE_HID_CONTROL has no
    // file name at all.
    EXPECT_EQ(Config("/opt/sdk/Config/").filePath(VEXA_MIPI), "/opt/sdk/Config/");
    EXPECT_EQ(Config::fileName(DEVICE_HID_CONTROL), nullptr);
}

// logged is a substring that must appear exactly once in the read's log lines. An empty string
// means the read must log nothing.
struct ReadCase {
    const char* name;
    std::string file;
    int32_t sessionIndex;
    uint8_t valid;
    int32_t dataMode;
    const char* validOutMode;
    uint8_t smoothing;
    const char* logged;  // a line the read must log, or "" for none
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigReadTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadTest, ReadsTheRecord) {
    const ReadCase& c = GetParam();
    write("config_vexa_n.ini", c.file);
    // Config is built before the discarding newLog, so only lines written by ReadIni are compared.
    Config config(configDir_);
    newLog();
    const ConfigRecord r = config.ReadIni(VEXA_N, c.sessionIndex);
    const std::string log = newLog();
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.DataMode, c.dataMode);
    EXPECT_EQ(r.ValidOutMode, c.validOutMode);
    // The value kept by Config must match the one in the returned record.
    EXPECT_EQ(config.getValidOutMode(), c.validOutMode);
    EXPECT_EQ(r.SmoothingFilterEnabled, c.smoothing);
    if (*c.logged == '\0') {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(countOccurrences(log, c.logged), 1) << log;
    }
}

// Session index 0 reads [session1] and index 1 reads [session2]. SessionCount 1 still admits index
// 1; only a count below the index is refused. All spaces are removed, so "Data Mode = 1 2" yields
// DataMode 12. A leading tab in a value is skipped. A switch value of 2 reads as 1, while "on"
// reads as 0 and is logged. A line over 1024 characters is dropped, but later lines are still
// read. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigReadTest,
    ::testing::Values(
        ReadCase{"SpacesAreRemoved",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nData Mode = 1 2\n", 0, 1, 12, "", 1,
                 ""},
        ReadCase{"KeyBeforeAnySection", "DataMode=9\n[settings]\nDeviceType=4\nSessionCount=1\n[session1]\n",
                 0, 1, 0, "", 1, "key DataMode stands outside any section"},
        ReadCase{"OtherModelLeavesTheSessionFields",
                 "[settings]\nDeviceType=3\nSessionCount=1\n[session1]\nDataMode=5\n", 0, 0, 0, "", 1,
                 "DeviceType 3 is not the device type 4"},
        ReadCase{"SessionCountOneAllowsIndexOne",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session2]\nDataMode=6\n", 1, 1, 6, "", 1, ""},
        ReadCase{"SessionCountZeroRefusesIndexOne",
                 "[settings]\nDeviceType=4\nSessionCount=0\n[session2]\nDataMode=6\n", 1, 0, 0, "", 1,
                 "SessionCount 0 is below the session index 1"},
        ReadCase{"SwitchFromTwoIsOne",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nSmoothingFilterEnabled=2\n", 0, 1, 0,
                 "", 1, ""},
        ReadCase{"SwitchWithoutDigitsIsZero",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nSmoothingFilterEnabled=on\n", 0, 1, 0,
                 "", 0, "SmoothingFilterEnabled=on is not a number; 0 is used"},
        ReadCase{"IndexOneReadsSessionTwo",
                 "[settings]\nDeviceType=4\nSessionCount=2\n[session1]\nValidOutMode=0,1\n[session2]\n"
                 "ValidOutMode=2, 5\n",
                 1, 1, 0, "2,5", 1, ""},
        ReadCase{"FirstOfTwoKeysCounts",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nDataMode=2\nDataMode=7\n", 0, 1, 2,
                 "", 1, "duplicate key DataMode in [session1]; the first value is kept"},
        ReadCase{"CrlfLineEnds",
                 "[settings]\r\nDeviceType=4\r\nSessionCount=1\r\n[session1]\r\nDataMode=11\r\n"
                 "ValidOutMode=0,11\r\n",
                 0, 1, 11, "0,11", 1, "has CRLF line ends"},
        ReadCase{"TrailingTextAfterANumber",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nDataMode=7mm\n", 0, 1, 7, "", 1,
                 "DataMode=7mm: text after the number is ignored"},
        ReadCase{"NumberOutOfRangeKeepsTheField",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nDataMode=99999999999999999999\n", 0,
                 1, 0, "", 1, "is out of range; the value stays 0"},
        ReadCase{"MissingSessionSection",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session2]\nDataMode=6\n", 0, 1, 0, "", 1,
                 "has no section [session1]"},
        ReadCase{"OverlongLineIsSkipped",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nValidOutMode=" +
                     std::string(5000, '1') + "\nDataMode=3\n",
                 0, 1, 3, "", 1, "line 5 is longer than 1024 characters; ignored"},
        ReadCase{"LeadingTabIsSkipped",
                 "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nDataMode=\t5\n", 0, 1, 5, "", 1, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The file opens, so loaded is 1, but without [settings] the read is invalid and DataMode from
// [session1] is not taken.
TEST_F(ConfigTest, MissingSettingsSectionIsLoggedAndInvalid) {
    write("config_vexa_n.ini", "[session1]\nDataMode=3\n");
    Config config(configDir_);
    newLog();
    const ConfigRecord r = config.ReadIni(VEXA_N, 0);
    const std::string log = newLog();
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.DataMode, 0);
    EXPECT_EQ(countOccurrences(log, "has no section [settings]"), 1) << log;
}

TEST_F(ConfigTest, MissingFileIsNotLoaded) {
    Config config(configDir_);
    const ConfigRecord r = config.ReadIni(VEXA_M, 0);
    EXPECT_EQ(r.loaded, 0);
    EXPECT_EQ(countOccurrences(newLog(), "cannot open"), 1);
}

// A type with no file name makes the reader open the bare folder. That logs both the invalid
// device type and the failed open.
TEST_F(ConfigTest, TypeWithoutAFileTriesTheFolderAndFails) {
    Config config(configDir_);
    const ConfigRecord r = config.ReadIni(VEXA_MIPI, 0);
    const std::string log = newLog();
    EXPECT_EQ(r.loaded, 0);
    EXPECT_EQ(countOccurrences(log, "devicetype:7 is invalid"), 1) << log;
    EXPECT_EQ(countOccurrences(log, "is not a file"), 1) << log;
}

// The VEXA_M read rejects a file declaring DeviceType 4. The next read must start valid again and
// pick up LogToConsole and ReleaseVersion from [settings].
TEST_F(ConfigTest, ValidityOfOneReadDoesNotStickToTheNext) {
    write("config_vexa_n.ini", std::string(kSettingsN) + "[session1]\nDataMode=12\n");
    write("config_vexa_m.ini", "[settings]\nDeviceType=4\nSessionCount=1\n[session1]\nDataMode=5\n");
    Config config(configDir_);
    EXPECT_EQ(config.ReadIni(VEXA_M, 0).valid, 0);
    const ConfigRecord r = config.ReadIni(VEXA_N, 0);
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.DataMode, 12);
    EXPECT_EQ(r.LogToConsole, 1);
    EXPECT_EQ(r.ReleaseVersion, 7);
}

// algoType comes from the model read, not from the file: 1 for VEXA_K and 0 for VEXA_N, although
// neither file sets it.
TEST_F(ConfigTest, AlgoTypeFollowsTheModel) {
    write("config_vexa_k.ini", "[settings]\nDeviceType=1\nSessionCount=1\n[session1]\nDataMode=100\n");
    write("config_vexa_n.ini", std::string(kSettingsN) + "[session1]\nDataMode=2\n");
    Config config(configDir_);
    EXPECT_EQ(config.ReadIni(VEXA_K, 0).algoType, 1);
    EXPECT_EQ(config.ReadIni(VEXA_N, 0).algoType, 0);
}

// The eleven filter keys are packed in this fixed order, each cut to its low 16 bits. For example,
// 65537 is 0x10001 and becomes 1, and -1 becomes 0xFFFF.
TEST_F(ConfigTest, FilterParamsAreTheLow16BitsInOrder) {
    write("config_vexa_n.ini",
          std::string(kSettingsN) +
              "[session1]\ntimeFilterThreshold=65537\ntimeShiftRatio=2\nfillHoleThreshold=9\n"
              "badBlockThreshold=8\nfirstSpatialThreshold=7\ntwiceSpatialThrehold=6\n"
              "spatialSwitchThreshold=-1\nspatialSwitchThresholdEdge=4\nspatialCount=3\n"
              "fillHoleCount=2\noutputAscend=1\n");
    Config config(configDir_);
    config.ReadIni(VEXA_N, 0);
    ConfigFilterParams p{};
    config.getFilterParams(p);
    const std::vector<uint16_t> got(p.values, p.values + 11);
    EXPECT_EQ(got, (std::vector<uint16_t>{1, 2, 9, 8, 7, 6, 0xFFFF, 4, 3, 2, 1}));
    // The record packs the same values into VadFilterParams, checked here at the positions of the
    // wrapped -1 and of outputAscend.
    VadFilterParams v{};
    config.record().getFilterParams(v);
    EXPECT_EQ(v.values[6], 0xFFFF);
    EXPECT_EQ(v.values[10], 1);
}

TEST_F(ConfigTest, SharedInstanceLivesUntilReleased) {
    // Repeated calls return the same instance until releaseShared. The last release leaves no
    // instance behind for later tests.
    const auto first = Config::shared();
    EXPECT_EQ(Config::shared(), first);
    Config::releaseShared();
    EXPECT_NE(Config::shared(), first);
    Config::releaseShared();
}

// The files the build puts beside the library.
class ShippedFileTest : public ConfigTest, public ::testing::WithParamInterface<int32_t> {};

// Every key that each session section of a shipped file must give a non-empty value.
const char* const kSessionKeys[] = {"DataMode",
                                    "ValidOutMode",
                                    "ValidRange",
                                    "DepthRange",
                                    "RGB_Resolution",
                                    "BG_Threshold",
                                    "PulseCount",
                                    "GmmGain",
                                    "S2_BG",
                                    "Sync",
                                    "MapperDepthToRGBEnabled",
                                    "MapperRGBToDepthEnabled",
                                    "MapperRGBToIREnabled",
                                    "t1_totalRange",
                                    "t1_range1",
                                    "t1_range1Count",
                                    "t1_range2",
                                    "t1_range2Count",
                                    "t1_range3",
                                    "t1_range3Count",
                                    "t1_threshold1",
                                    "t1_threshold2",
                                    "ComputeRealDepthEnabled",
                                    "DepthDistortionEnabled",
                                    "IRDistortionEnabled",
                                    "RGBDistortionEnabled",
                                    "RGBCorrectionEnabled",
                                    "SmoothingFilterEnabled",
                                    "TimeFilterEnabled",
                                    "SpatialFilterEnabled",
                                    "timeFilterThreshold",
                                    "timeShiftRatio",
                                    "fillHoleThreshold",
                                    "badBlockThreshold",
                                    "firstSpatialThreshold",
                                    "twiceSpatialThrehold",
                                    "spatialSwitchThreshold",
                                    "spatialSwitchThresholdEdge",
                                    "spatialCount",
                                    "fillHoleCount",
                                    "outputAscend",
                                    "outofMaxRange",
                                    "timeFilterDepth",
                                    "algoType"};

TEST_P(ShippedFileTest, EverySessionReadsCleanly) {
    const int32_t type = GetParam();
    // A default-built Config must use the library's config directory. The file is also loaded
    // separately with IniFile, so keys can be checked even where Config keeps no field for them.
    Config config;
    EXPECT_EQ(config.directory(), getConfigDirectory());
    IniFile ini;
    ASSERT_TRUE(ini.load(config.filePath(type))) << config.filePath(type);
    newLog();
    // Reading index 0 first supplies the SessionCount that bounds the loop.
    const int32_t sessions = config.ReadIni(type, 0).SessionCount;
    ASSERT_GE(sessions, 1);
    for (int32_t index = 0; index < sessions; ++index) {
        const ConfigRecord r = config.ReadIni(type, index);
        EXPECT_EQ(r.loaded, 1);
        EXPECT_EQ(r.valid, 1);
        EXPECT_EQ(r.DeviceType, type);
        EXPECT_FALSE(r.ValidOutMode.empty());
        EXPECT_EQ(r.algoType, type == VEXA_K ? 1 : 0);
        const std::string section = index == 0 ? "session1" : "session2";
        for (const char* key : kSessionKeys)
            EXPECT_NE(ini.get(section, key), "") << section << " " << key;
    }
    // Shipped files must read without a single warning across all their sessions.
    EXPECT_EQ(newLog(), "");
}

// Every model that has a shipped file. VEXA_MIPI is left out because it has no file name.
INSTANTIATE_TEST_SUITE_P(Models, ShippedFileTest,
                         ::testing::Values(VEXA_K, VEXA_L, VEXA_M, VEXA_N, VEXA_P, VEXA_Plite));

}  // namespace
