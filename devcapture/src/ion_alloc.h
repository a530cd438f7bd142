/* Capture buffers from the ION allocator. Every failure ends the running step through die(). */
#ifndef DEVCAPTURE_ION_ALLOC_H
#define DEVCAPTURE_ION_ALLOC_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int ion_open(void);
int ion_alloc(int fd, size_t len, size_t align, unsigned int heap_mask, unsigned int flags, int* handle);
int ion_free(int fd, int handle);
int ion_map(int fd, int handle, size_t length, int prot, int flags, off64_t offset, unsigned char** ptr,
            int* map_fd);
int ion_ioctl(int fd, int req, void* arg);

#ifdef __cplusplus
}
#endif

#endif
