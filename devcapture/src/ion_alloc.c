/* Capture buffers from the ION allocator. Every failure ends the running step through die(). */
#include "ion_alloc.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "ion_legacy.h"
#include "log.h"

int ion_open(void) {
    const int fd = open("/dev/ion", O_RDWR);
    if (fd < 0) die("open /dev/ion failed!\n");
    return fd;
}

int ion_ioctl(int fd, int req, void* arg) {
    /* The kernel takes the request as 32 bits; widening the int would set the upper half on a
     * 64-bit build for the read-write codes. */
    const int ret = ioctl(fd, (unsigned int)req, arg);
    if (ret < 0) {
        const int error = errno;
        const char* text = strerror(error);
        errno = error;
        die("ioctl %x failed with code %d: %s\n", (unsigned int)req, ret, text);
    }
    return ret;
}

int ion_alloc(int fd, size_t len, size_t align, unsigned int heap_mask, unsigned int flags, int* handle) {
    struct ion_allocation_data data = {
        .len = len, .align = align, .heap_id_mask = heap_mask, .flags = flags, .handle = 0};
    log_msg(0, "run ion_alloc\n");
    const int ret = ion_ioctl(fd, (int)ION_IOC_ALLOC, &data);
    *handle = data.handle;
    return ret;
}

int ion_free(int fd, int handle) {
    struct ion_handle_data data = {.handle = handle};
    return ion_ioctl(fd, (int)ION_IOC_FREE, &data);
}

int ion_map(int fd, int handle, size_t length, int prot, int flags, off64_t offset, unsigned char** ptr,
            int* map_fd) {
    struct ion_fd_data data = {.handle = handle, .fd = 0};
    const int ret = ion_ioctl(fd, (int)ION_IOC_MAP, &data);
    /* Stored before the checks so that the clean-up closes the descriptor whatever happens next. */
    *map_fd = data.fd;
    if (data.fd < 0) die("map ioctl returned negative fd\n");
    void* address = mmap64(NULL, length, prot, flags, data.fd, offset);
    if (address == MAP_FAILED) {
        const int error = errno;
        const char* text = strerror(error);
        errno = error;
        die("mmap failed: %s\n", text);
    }
    *ptr = address;
    return ret;
}
