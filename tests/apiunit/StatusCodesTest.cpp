/*
 * Checks two conversions with tables: internal result codes mapped onto the public MX_STATUS
 * codes, including which inputs leave an "invalid param" line in the SDK log, and firmware version
 * text parsed into a sub-version and an eight-digit date. Each failing expectation is tagged with
 * the input that produced it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/StatusCodes.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "support/TempBus.h"

TEST(StatusCodes, InternalResultsMapOntoPublicCodes) {
    TempBus folders;  // the log goes to the test's own application-data folder
    // The logger is started before any conversion, so the lines written while mapping land in the
    // log file read back below.
    LogCustom::instance().Init();
    // Each row holds an internal result, the public code it must map to, and whether mapping it
    // must write an "invalid param" line.
    struct Case {
        int internal;
        int external;
        bool logged;
    } cases[] = {
        {0, MX_STATUS_OK, false},
        {-1, MX_STATUS_INTERNAL_ERROR, false},
        {-2, MX_STATUS_NOT_SUPPORTED, false},
        {-3, MX_STATUS_FAILED, false},
        {-4, MX_STATUS_NO_DATA, false},
        {-5, MX_STATUS_INVALID_ARGUMENT, false},
        {-16, MX_STATUS_UPGRADE_CHECK_FAILED, false},
        {1, MX_STATUS_NOT_SUPPORTED, true},  // a value refused by a session rule
        {7, MX_STATUS_NOT_SUPPORTED, true},
        {-6, MX_STATUS_NOT_SUPPORTED, true},
        {-255, MX_STATUS_NOT_SUPPORTED, true},  // a command the protocol does not serve
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterRet2ExternRet(c.internal), c.external) << c.internal;
    }
    // The log is closed before it is read back, so the file is read only once logging has stopped.
    LogCustom::instance().close();
    std::ifstream in(LogCustom::instance().logFilePath());
    std::stringstream log;
    log << in.rdbuf();
    for (const Case& c : cases) {
        // The trailing newline keeps one value from matching another. For example, "interRet:-1\n"
        // is not found inside "interRet:-16\n".
        const std::string line = "invalid param: interRet:" + std::to_string(c.internal) + "\n";
        EXPECT_EQ(log.str().find(line) != std::string::npos, c.logged) << c.internal;
    }
}

#include "session/FirmwareHead.h"

TEST(FirmwareVersionText, SubVersionAndDate) {
    struct Case {
        const char* text;
        bool valid;
        int subVersion, date;
    } cases[] = {
        {"VX_20240315_V31", true, 31, 20240315},
        {"ABCDEFGH_20231201_R28", true, 28, 20231201},
        {"X20240315_V31", true, 31, 20240315},  // "_" at index 9
        {"20240315_V31", false, 0, 0},          // "_" at index 8
        {"VX_20240315_3", false, 0, 0},         // one character after "_"
        {"VX_2024-315_V31", false, 0, 0},       // the date is not eight digits
        {"no underscore at all", false, 0, 0},
        {"", false, 0, 0},
        {"VX_20240315_V99999999999999", true, 1000000, 20240315},
    };
    // Sub-version and date are compared only when the parse succeeds. For a refused text, whatever
    // the parser left in v is not checked.
    for (const Case& c : cases) {
        CameraFirmwareVersion v;
        EXPECT_EQ(parseCameraFirmwareVersion(c.text, &v), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(v.subVersion, c.subVersion) << c.text;
            EXPECT_EQ(v.date, c.date) << c.text;
        }
    }
}
