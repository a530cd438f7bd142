// The inputs the fuzz targets failed on, each through its target's entry: an entry ends the
// process when a rule is broken, so a case that regresses fails this executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzEntries.h"

namespace fs = std::filesystem;

namespace {

class KeptInputs : public ::testing::TestWithParam<morvexfuzz::Target> {};

std::vector<fs::path> casesOf(const char* target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(MORVEX_FUZZ_CASES) / target;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

}  // namespace

TEST_P(KeptInputs, PassWithoutBreakingARule) {
    const morvexfuzz::Target& target = GetParam();
    for (const fs::path& file : casesOf(target.name)) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0);
    }
    // Empty and one-byte inputs reach every entry's shortest path.
    const uint8_t one = 0xFF;
    EXPECT_EQ(target.entry(&one, 0), 0);
    EXPECT_EQ(target.entry(&one, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, KeptInputs, ::testing::ValuesIn(morvexfuzz::targets()),
                         [](const ::testing::TestParamInfo<morvexfuzz::Target>& info) {
                             return std::string(info.param.name);
                         });
