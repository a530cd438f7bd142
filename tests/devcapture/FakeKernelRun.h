// Runs devcapture's whole sequence in this process against the faked kernel (the system calls of
// its objects are wrapped) and collects what happened.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "fake_kernel.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

struct CaptureRun {
    int status = 0;
    std::vector<std::string> output;
    std::vector<std::string> trace;
    std::vector<std::string> violations;
    std::string leftoverDescriptors;
    int liveIonBuffers = 0;
    int ionFd = -1;
    std::vector<unsigned long> mappings;  // ION mapping addresses, in order
};

class DevcaptureRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sysfs_.path().empty());
        createAttribute("addi903x_dev_state");
        createAttribute("xo3lf2100_load_fw");
    }

    void createAttribute(const std::string& name) { std::ofstream(attribute(name)); }
    std::string attribute(const std::string& name) const { return sysfs_.path() + "/" + name; }

    fake_kernel_config defaultConfig() const {
        fake_kernel_config config{};
        config.sysfs_dir = sysfs_.path().c_str();
        return config;
    }

    CaptureRun run(const fake_kernel_config& config) {
        CaptureRun r;
        testing::internal::CaptureStdout();
        fake_kernel_reset(&config);
        errno = 0;
        static char program[] = "devcapture";  // the program keeps pointing at its name
        char* argv[] = {program, nullptr};
        r.status = devcapture_main(1, argv);
        for (size_t i = 0; i < fake_kernel_trace_size(); ++i)
            r.trace.push_back(fake_kernel_trace_line(i));
        for (size_t i = 0; i < fake_kernel_violation_count(); ++i)
            r.violations.push_back(fake_kernel_violation(i));
        char leftovers[2048];
        if (fake_kernel_leftover_descriptors(leftovers, sizeof leftovers) > 0)
            r.leftoverDescriptors = leftovers;
        r.liveIonBuffers = fake_kernel_live_ion_buffers();
        r.ionFd = fake_kernel_ion_fd();
        for (size_t i = 0; i < fake_kernel_ion_mapping_count(); ++i) {
            size_t length = 0;
            r.mappings.push_back(reinterpret_cast<unsigned long>(fake_kernel_ion_mapping(i, &length)));
        }
        r.output = splitLines(testing::internal::GetCapturedStdout());
        return r;
    }

    // Every run, whatever fault it met, ends with nothing left open and nothing the kernel refused.
    static void expectCleanEnd(const CaptureRun& r) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.violations.empty()) << ::testing::PrintToString(r.violations);
        EXPECT_EQ(r.leftoverDescriptors, "");
        EXPECT_EQ(r.liveIonBuffers, 0);
    }

private:
    TempDir sysfs_;
};
