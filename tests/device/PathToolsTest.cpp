/*
 * Tests the path helpers: base names, normalising "." and "..", resolving a relative path against
 * a base folder, directory and absolute-path checks, separator unification and joining. The last
 * two tests check that the Config folder is found beside the loaded module, including when a probe
 * shared object is loaded through a relative path from another working folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "device/PathTools.h"

TEST(PathTools, FileBaseName) {
    // Both backslash and slash split the name, and an empty string gives an empty result.
    EXPECT_STREQ(fileBaseName("a\\b\\c"), "c");
    EXPECT_STREQ(fileBaseName("c"), "c");
    EXPECT_STREQ(fileBaseName("/src/sdk/Log.cpp"), "Log.cpp");
    EXPECT_STREQ(fileBaseName(""), "");
}

TEST(PathTools, NormalizePath) {
    struct Case {
        const char* in;
        char sep;
        const char* out;
    } cases[] = {
        {"C:\\a\\b\\..\\c\\.\\d", '\\', "C:\\a\\c\\d"},
        {"\\..\\x", '\\', ""},
        {"/opt/a/b/../c/./d", '/', "/opt/a/c/d"},
        {"/opt\\a/../b", '/', "/opt/b"},
        {"/../x", '/', ""},
        {"./rel/x", '/', "rel/x"},
        {"/a/b/.", '/', "/a/b/"},
        {"/a/b/c/../../d", '/', "/a/d"},
        {"/a/..b/c", '/', "/a/..b/c"},
    };
    // In these cases each ".." removes one earlier part, so "/a/b/c/../../d" goes to "/a/b/c",
    // then "/a/b", then "/a", and ends as "/a/d". A ".." that would climb above the root gives an
    // empty string. A "." is dropped but leaves its separator, as in "/a/b/", and "..b" is an
    // ordinary name. Mixed separators come out as sep.
    for (const auto& c : cases)
        EXPECT_EQ(normalizePath(c.in, c.sep), c.out) << c.in;
}

TEST(PathTools, ResolvePath) {
    // The result uses '/' even for a drive-letter base, and a missing separator after the base is
    // added. An absolute first argument is returned unchanged, and an empty or relative base gives
    // an empty string.
    EXPECT_EQ(resolvePath("./Config/", "C:\\sdk"), "C:/sdk/Config/");
    EXPECT_EQ(resolvePath("./Config/", "/opt/sdk/"), "/opt/sdk/Config/");
    EXPECT_EQ(resolvePath("/etc/x", "/opt"), "/etc/x");
    EXPECT_EQ(resolvePath("x", ""), "");
    EXPECT_EQ(resolvePath("x", "relative"), "");
    EXPECT_EQ(resolvePath("../Config", "/opt/sdk/bin"), "/opt/sdk/Config");
}

TEST(PathTools, SmallHelpers) {
    EXPECT_EQ(getDirectory("C:\\sdk\\morvex.dll"), "C:\\sdk");
    EXPECT_EQ(getDirectory("/opt/sdk/libmorvex_api.so"), "/opt/sdk");
    // A path with no separator is returned whole, not as an empty directory.
    EXPECT_EQ(getDirectory("plain"), "plain");
    EXPECT_FALSE(isAbsolutePath(""));
    // A drive letter and colon count as absolute even without a following separator, and so does a
    // leading double backslash.
    EXPECT_TRUE(isAbsolutePath("C:x"));
    EXPECT_TRUE(isAbsolutePath("\\\\server"));
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_FALSE(isAbsolutePath("x/y"));
    EXPECT_EQ(unifySeparators("a\\b/c", '/'), "a/b/c");
    EXPECT_EQ(joinPath("/a/", "b", '/'), "/a/b");
    EXPECT_EQ(joinPath("C:\\a", "b", '\\'), "C:\\a\\b");
}

TEST(PathTools, ConfigDirectoryIsBesideTheModule) {
    const std::string module = getModulePath();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(getConfigDirectory(), getDirectory(module) + "/Config/");
}

// An application that loads the library through a relative path still gets the library's Config
// folder as an absolute path.
TEST(PathTools, ModuleLoadedThroughARelativePathHasAnAbsolutePath) {
    char exe[PATH_MAX] = {};
    // readlink does not write a terminator, so the buffer starts zeroed and one byte is held back
    // to keep the result terminated.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string folder = getDirectory(exe);
    char before[PATH_MAX] = {};
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    void* probe = ::dlopen("./module_path_probe.so", RTLD_NOW | RTLD_LOCAL);
    // The working folder is restored before dlopen's result is asserted, so a failed load cannot
    // leave the rest of the run in the changed folder.
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_NE(probe, nullptr) << ::dlerror();
    // dlsym returns an untyped pointer, which is cast to the probe's function type before it is
    // called.
    auto modulePath = reinterpret_cast<const char* (*)()>(::dlsym(probe, "probeModulePath"));
    auto configDirectory = reinterpret_cast<const char* (*)()>(::dlsym(probe, "probeConfigDirectory"));
    ASSERT_NE(modulePath, nullptr);
    ASSERT_NE(configDirectory, nullptr);
    // Asked from another working folder, as an application would after its start-up.
    EXPECT_EQ(std::string(modulePath()), folder + "/module_path_probe.so");
    // Both results are copied into std::string before dlclose unmaps the module that owns the
    // static strings they point into.
    EXPECT_EQ(std::string(configDirectory()), folder + "/Config/");
    ::dlclose(probe);
}
