/* A faked kernel for devcapture: the V4L2 capture device "/dev/video5", the ION allocator
 * "/dev/ion" (buffers are anonymous memory files, so mapping and filling really happen) and the two
 * sysfs attributes (files in a temporary folder). It records every call in order and checks every
 * queued user pointer. Linked into a test with the linker's symbol wrapping, or preloaded into the
 * whole program (then configured by DEVCAPTURE_FAKE_* variables, see fake_kernel.c). */
#ifndef DEVCAPTURE_FAKE_KERNEL_H
#define DEVCAPTURE_FAKE_KERNEL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct fake_kernel_config {
    const char* sysfs_dir; /* holds "addi903x_dev_state" and "xo3lf2100_load_fw"; none: both missing */
    int granted_buffers;   /* the count VIDIOC_REQBUFS grants; 0: as many as asked */
    int enuminput_errno;   /* VIDIOC_ENUMINPUT of index 0 fails with it; 0: one camera input */
    int video_open_errno;  /* opening "/dev/video5" fails with it */
    int ion_open_errno;    /* opening "/dev/ion" fails with it */
    int ion_alloc_errno;   /* allocating an ION buffer fails with it */
    int ion_mmap_errno;    /* mapping an ION buffer fails with it */
};

/* Starts a new run: the configuration, an empty trace, the descriptors open now as the baseline. */
void fake_kernel_reset(const struct fake_kernel_config* config);

size_t fake_kernel_trace_size(void);
const char* fake_kernel_trace_line(size_t index);

/* What a real kernel or driver would have refused, or what should not happen at all. */
size_t fake_kernel_violation_count(void);
const char* fake_kernel_violation(size_t index);

/* The descriptor handed out for "/dev/ion" since the reset (it may be closed by now), or -1. */
int fake_kernel_ion_fd(void);

/* The ION mappings made since the reset, in order ("ion-map1" is index 0). */
size_t fake_kernel_ion_mapping_count(void);
const unsigned char* fake_kernel_ion_mapping(size_t index, size_t* length);

/* Descriptors open now that were not at the reset, one per line with what they point to. */
size_t fake_kernel_leftover_descriptors(char* text, size_t capacity);

/* ION buffers allocated and not freed. */
int fake_kernel_live_ion_buffers(void);

#ifdef __cplusplus
}
#endif

#endif
