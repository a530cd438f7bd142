// The whole capture sequence against the faked kernel: every system call in order, the lines printed,
// the buffers handed to the driver, and the clean-up after every fault the kernel can inject.
#include <algorithm>
#include <cerrno>

#include "ExpectedRun.h"
#include "FakeKernelRun.h"

namespace {

// Returns lines.size() when the line is absent, so callers test presence by comparing against the
// size.
size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// rfind(prefix, 0) == 0 holds only when the line starts with prefix.
size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Formats each recorded mapping address as the run printed it, in queue order, to build the
// expected output.
std::vector<std::string> userPointers(const CaptureRun& r) {
    std::vector<std::string> out;
    for (unsigned long address : r.mappings)
        out.push_back(expected::hexAddress(address));
    return out;
}

TEST_F(DevcaptureRun, WholeRunMakesTheCallsInOrderAndEndsWithStatusOne) {
    const CaptureRun r = run(defaultConfig());
    expectCleanEnd(r);
    EXPECT_EQ(r.trace, expected::wholeTrace(4));
}

TEST_F(DevcaptureRun, WholeRunPrintsExactlyTheseLines) {
    const CaptureRun r = run(defaultConfig());
    ASSERT_EQ(r.mappings.size(), 4u);
    // The ION descriptor must be above the three standard streams. Its number is printed, so it
    // feeds the expected output.
    ASSERT_GT(r.ionFd, 2);
    EXPECT_EQ(r.output, expected::wholeOutput("devcapture", r.ionFd, userPointers(r)));
}

TEST_F(DevcaptureRun, BuffersAreIonMemoryFilledWithFE) {
    const CaptureRun r = run(defaultConfig());
    // The fake kernel keeps every ION mapping. Each of the four must be kBufferSize long with
    // every byte 0xFE.
    ASSERT_EQ(fake_kernel_ion_mapping_count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        size_t length = 0;
        const unsigned char* data = fake_kernel_ion_mapping(i, &length);
        ASSERT_EQ(length, size_t(expected::kBufferSize));
        EXPECT_EQ(std::count(data, data + length, 0xFE), expected::kBufferSize) << "buffer " << i;
    }
}

TEST_F(DevcaptureRun, SensorIsLeftInItsRunStateAndTheFirmwareLoadWasAsked) {
    run(defaultConfig());
    // The sensor attribute holds the last value written, "0" from the final state change, and the
    // firmware attribute holds "1".
    EXPECT_EQ(readAll(attribute("addi903x_dev_state")), "0\n");
    EXPECT_EQ(readAll(attribute("xo3lf2100_load_fw")), "1\n");
}

TEST_F(DevcaptureRun, StreamStopsBeforeAnyIonBufferIsFreed) {
    const CaptureRun r = run(defaultConfig());
    // The assertion first makes sure STREAMOFF was found. Then no ION free or buffer close may
    // come before it.
    const size_t off = indexOf(r.trace, "ioctl video VIDIOC_STREAMOFF type=1 = 0");
    ASSERT_LT(off, r.trace.size());
    for (size_t i = 0; i < off; ++i) {
        EXPECT_EQ(r.trace[i].find("ION_IOC_FREE"), std::string::npos) << r.trace[i];
        EXPECT_EQ(r.trace[i].find("close ion-buf"), std::string::npos) << r.trace[i];
    }
}

TEST_F(DevcaptureRun, TwoGrantedBuffersAreSetUpAndQueued) {
    fake_kernel_config config = defaultConfig();
    // The driver grants fewer buffers than the 4 asked for. The run must set up and queue only the
    // 2 it got.
    config.granted_buffers = 2;
    const CaptureRun r = run(config);
    expectCleanEnd(r);
    EXPECT_EQ(r.trace, expected::wholeTrace(2));
    EXPECT_EQ(r.output, expected::wholeOutput("devcapture", r.ionFd, userPointers(r)));
}

// A fault ends the set-up through die() with one exact message; the clean-up still runs.
struct FaultCase {
    const char* name;
    void (*configure)(fake_kernel_config&);
    // Several faults print the message followed by a second line holding the error text and errno.
    std::vector<std::string> dieLines;   // as printed, in order
    std::vector<std::string> traceTail;  // the last calls of the run
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DevcaptureFault : public DevcaptureRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DevcaptureFault, DiesWithItsMessageAndCleansUp) {
    const FaultCase& c = GetParam();
    fake_kernel_config config = defaultConfig();
    c.configure(config);
    const CaptureRun r = run(config);
    expectCleanEnd(r);

    // The die lines, then the clean-up's own line.
    const size_t at = indexOf(r.output, c.dieLines.front());
    ASSERT_LT(at, r.output.size()) << ::testing::PrintToString(r.output);
    // There must be room for every die line plus the clean-up line that follows them.
    ASSERT_LE(at + c.dieLines.size() + 1, r.output.size());
    for (size_t i = 0; i < c.dieLines.size(); ++i)
        EXPECT_EQ(r.output[at + i], c.dieLines[i]);
    EXPECT_EQ(r.output[at + c.dieLines.size()], "v4l2_cleanup");
    // Exactly one "devcapture: " line shows that the run died once and stopped there.
    EXPECT_EQ(countPrefix(r.output, "devcapture: "), 1u);

    ASSERT_GE(r.trace.size(), c.traceTail.size());
    const std::vector<std::string> tail(r.trace.end() - long(c.traceTail.size()), r.trace.end());
    EXPECT_EQ(tail, c.traceTail);
    // No fault case may reach the stream start.
    EXPECT_EQ(countPrefix(r.trace, "ioctl video VIDIOC_STREAMON"), 0u);
}

// The allocator is opened before the video device, so a failed ION open leaves nothing else to
// close. A refused mapping still frees handle 1 and closes its descriptor before the device and
// the allocator are closed.
INSTANTIATE_TEST_SUITE_P(
    Faults, DevcaptureFault,
    ::testing::Values(
        FaultCase{"TwentyOneGranted",
                  [](fake_kernel_config& c) { c.granted_buffers = 21; },
                  {"devcapture: too many ring buffers"},
                  {"ioctl video VIDIOC_REQBUFS count=4 type=1 memory=2 = 0 granted=21", "close video = 0",
                   "close ion = 0"}},
        FaultCase{"InputEnumerationFailsWithEIO",
                  [](fake_kernel_config& c) { c.enuminput_errno = EIO; },
                  {"devcapture: VIDIOC_ENUMINPUT failed: Input/output error (5)"},
                  {"ioctl video VIDIOC_ENUMINPUT index=0 = -1 EIO", "close video = 0", "close ion = 0"}},
        FaultCase{"NoVideoDevice",
                  [](fake_kernel_config& c) { c.video_open_errno = ENOENT; },
                  {"devcapture: failed to open `/dev/video5': No such file or directory (2)"},
                  {"open /dev/ion O_RDWR = ion", "open /dev/video5 O_RDWR = -1 ENOENT", "close ion = 0"}},
        FaultCase{"NoIonAllocator",
                  [](fake_kernel_config& c) { c.ion_open_errno = ENOENT; },
                  {"devcapture: open /dev/ion failed!", ": No such file or directory (2)"},
                  {"open /dev/ion O_RDWR = -1 ENOENT"}},
        // The request code printed as the kernel reads it, 32 bits.
        FaultCase{"IonAllocationFails",
                  [](fake_kernel_config& c) { c.ion_alloc_errno = ENOMEM; },
                  {"devcapture: ioctl c0204900 failed with code -1: Cannot allocate memory",
                   ": Cannot allocate memory (12)"},
                  {"ioctl ion ION_IOC_ALLOC len=466943 align=0 heap_id_mask=0x10 flags=0 = -1 ENOMEM",
                   "close video = 0", "close ion = 0"}},
        FaultCase{"IonMappingRefused",
                  [](fake_kernel_config& c) { c.ion_mmap_errno = EINVAL; },
                  {"devcapture: mmap failed: Invalid argument", ": Invalid argument (22)"},
                  {"mmap64 ion-buf1 length=466943 prot=RW flags=SHARED offset=0 = -1 EINVAL",
                   "ioctl ion ION_IOC_FREE handle=1 = 0", "close ion-buf1 = 0", "close video = 0",
                   "close ion = 0"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(DevcaptureRun, NoIonAllocatorMeansNoOtherCall) {
    fake_kernel_config config = defaultConfig();
    config.ion_open_errno = ENOENT;
    const CaptureRun r = run(config);
    // With no allocator the trace holds only the failed open, and the output goes straight from
    // the two-line message to the clean-up line.
    EXPECT_EQ(r.trace, std::vector<std::string>{"open /dev/ion O_RDWR = -1 ENOENT"});
    EXPECT_EQ(r.output, (std::vector<std::string>{"Starting devcapture", "v4l2_demo",
                                                  "devcapture: open /dev/ion failed!",
                                                  ": No such file or directory (2)", "v4l2_cleanup"}));
}

TEST_F(DevcaptureRun, MissingSensorAttributeStillStreamsAndLoadsTheFirmware) {
    std::remove(attribute("addi903x_dev_state").c_str());
    const CaptureRun r = run(defaultConfig());
    expectCleanEnd(r);
    // Both opens of the removed sensor attribute fail. Their writes and closes then vanish from
    // the trace, so the expected trace keeps only each open, rewritten to fail.
    const std::string missing = "open " + expected::kSensorState + " O_WRONLY = -1 ENOENT";
    std::vector<std::string> want = expected::wholeTrace(4);
    std::vector<std::string> got;
    for (const std::string& line : want) {
        if (line.find("addi903x_dev_state") == std::string::npos) {
            got.push_back(line);
        } else if (line.rfind("open ", 0) == 0) {
            got.push_back(missing);
        }
    }
    EXPECT_EQ(r.trace, got);
    // Without the sensor attribute no state line is printed, yet streaming and the firmware write,
    // which returns 2, still happen.
    EXPECT_EQ(countPrefix(r.output, "set state to"), 0u);
    EXPECT_LT(indexOf(r.output, "VIDIOC_STREAMON (type=VIDEO_CAPTURE [1]  tof-capture)"), r.output.size());
    EXPECT_LT(indexOf(r.output, "write err is 2"), r.output.size());
}

TEST_F(DevcaptureRun, MissingFirmwareAttributeWritesToTheFailedDescriptor) {
    std::remove(attribute("xo3lf2100_load_fw").c_str());
    const CaptureRun r = run(defaultConfig());
    expectCleanEnd(r);
    const size_t open = indexOf(r.trace, "open " + expected::kFpgaLoad + " O_WRONLY = -1 ENOENT");
    ASSERT_LT(open + 1, r.trace.size());
    // Even after the failed open, the write is still made to descriptor -1 and fails with EBADF,
    // which the program prints as "write err is -1".
    EXPECT_EQ(r.trace[open + 1], "write fd-1 \"1\\n\" = -1 EBADF");
    EXPECT_LT(indexOf(r.output, "write err is -1"), r.output.size());
    EXPECT_LT(indexOf(r.output, "set state to camera run ret=2"), r.output.size());
}

TEST_F(DevcaptureRun, RunsAgainInTheSameProcess) {
    const CaptureRun first = run(defaultConfig());
    const CaptureRun second = run(defaultConfig());
    expectCleanEnd(second);
    // The trace is identical, handle numbers and descriptor names included, so nothing from the
    // first run carries into the second.
    EXPECT_EQ(second.trace, first.trace);
}

}  // namespace
