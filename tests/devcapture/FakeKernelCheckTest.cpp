// The faked kernel's own checks: a queued user pointer must be page-aligned and lie inside an ION
// mapping, and no path under /dev or /sys other than the camera's is ever served. (This file's calls
// are wrapped like the program's.)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fake_kernel.h"
#include "ion_legacy.h"

#include <linux/videodev2.h>

namespace {

// Sets up a 64x64 capture format with one USERPTR buffer slot and a three-page ION buffer mapped
// into the process. Each test then queues user pointers through VIDIOC_QBUF, or opens device
// paths, and reads the faked kernel's violation counter. SetUp works in order: format, buffer
// request, ION allocation, ION map, mmap. TearDown undoes these in reverse and then asks the fake
// which descriptors are still open. The queue helper sets only type, memory, userptr and length,
// so each case differs from the others only in pointer and length.
class DevcaptureFakeKernel : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the opens, so the descriptors and violations checked later belong
        // to this test alone.
        fake_kernel_reset(nullptr);
        video_ = open("/dev/video5", O_RDWR);
        ion_ = open("/dev/ion", O_RDWR);
        ASSERT_GE(video_, 0);
        ASSERT_GE(ion_, 0);
        v4l2_format format;
        std::memset(&format, 0, sizeof format);
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = 64;
        format.fmt.pix.height = 64;
        // The queued lengths below are judged against this format: 64*64*2 = 8192 bytes is
        // accepted and 100 bytes is refused.
        ASSERT_EQ(ioctl(video_, VIDIOC_S_FMT, &format), 0);
        v4l2_requestbuffers request;
        std::memset(&request, 0, sizeof request);
        request.count = 1;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_USERPTR;
        ASSERT_EQ(ioctl(video_, VIDIOC_REQBUFS, &request), 0);

        ion_allocation_data alloc{};
        // Three pages, so with 4096-byte pages an address of base + 2*page with length 2*page ends
        // one page past the mapping.
        alloc.len = 3 * page_;
        alloc.heap_id_mask = 0x10;
        ASSERT_EQ(ioctl(ion_, ION_IOC_ALLOC, &alloc), 0);
        handle_ = alloc.handle;
        ion_fd_data map{};
        map.handle = handle_;
        ASSERT_EQ(ioctl(ion_, ION_IOC_MAP, &map), 0);
        // The map call returns a separate shareable descriptor, which is what gets mmapped;
        // TearDown closes it apart from ion_.
        share_ = map.fd;
        memory_ = static_cast<unsigned char*>(
            mmap(nullptr, alloc.len, PROT_READ | PROT_WRITE, MAP_SHARED, share_, 0));
        ASSERT_NE(memory_, MAP_FAILED);
    }

    void TearDown() override {
        // The length must match alloc.len in SetUp.
        munmap(memory_, 3 * page_);
        ion_handle_data free{handle_};
        ioctl(ion_, ION_IOC_FREE, &free);
        close(share_);
        close(video_);
        close(ion_);
        char leftovers[512];
        // On failure, the message prints the text the fake wrote into leftovers, naming whatever
        // is still open.
        EXPECT_EQ(fake_kernel_leftover_descriptors(leftovers, sizeof leftovers), 0u) << leftovers;
    }

    int queue(unsigned long userptr, unsigned length) {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_USERPTR;
        buffer.m.userptr = userptr;
        buffer.length = length;
        return ioctl(video_, VIDIOC_QBUF, &buffer);
    }

    // Read from the host at run time, so the alignment cases follow the real page size.
    const size_t page_ = size_t(sysconf(_SC_PAGESIZE));
    int video_ = -1, ion_ = -1, share_ = -1, handle_ = 0;
    unsigned char* memory_ = nullptr;
};

TEST_F(DevcaptureFakeKernel, AcceptsAPageAlignedPointerInsideAnIonMapping) {
    // mmap returns a page-aligned address, so one page past it is aligned too. With 4096-byte
    // pages, 8192 bytes from there ends exactly at the mapping's end.
    EXPECT_EQ(queue(reinterpret_cast<unsigned long>(memory_ + page_), 64 * 64 * 2), 0);
    EXPECT_EQ(fake_kernel_violation_count(), 0u);
}

TEST_F(DevcaptureFakeKernel, RefusesBadUserPointers) {
    struct Case {
        const char* what;
        unsigned long userptr;
        unsigned length;
    };
    const unsigned long base = reinterpret_cast<unsigned long>(memory_);
    // Static storage that no ION call ever allocated. The address rounded up to a page boundary
    // still falls inside it.
    static unsigned char outside[1 << 16];
    // Each case breaks exactly one rule. Take 0x1234 with 4096-byte pages: (addr + 4095) & ~4095
    // gives 0x2000, so only the ION check can refuse the outside case.
    const Case cases[] = {
        {"not page-aligned", base + 16, 64 * 64 * 2},
        {"runs past the mapping", base + 2 * page_, unsigned(2 * page_)},
        {"outside any ION mapping", (reinterpret_cast<unsigned long>(outside) + page_ - 1) & ~(page_ - 1),
         4096},
        {"shorter than the image", base, 100},
    };
    size_t violations = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(queue(c.userptr, c.length), -1);
        // Each refusal must add exactly one violation, so the count runs 1, 2, 3, 4. A case that
        // tripped two checks, or none, would put every later count out of step.
        EXPECT_EQ(fake_kernel_violation_count(), ++violations);
    }
}

TEST_F(DevcaptureFakeKernel, ServesNoOtherDevice) {
    EXPECT_EQ(open("/dev/video0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open("/sys/class/video4linux/video5/name", O_RDONLY), -1);
    // Both refused opens count, and the fixture's own opens add nothing, so the total is exactly
    // 2.
    EXPECT_EQ(fake_kernel_violation_count(), 2u);
}

}  // namespace
