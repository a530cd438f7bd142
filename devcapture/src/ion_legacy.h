/* The legacy (staging) ION allocator interface of the camera's kernel: heap-id masks, integer
 * handles and a separate map request. Debian's kernel headers carry only the newer interface. */
#ifndef DEVCAPTURE_ION_LEGACY_H
#define DEVCAPTURE_ION_LEGACY_H

#include <linux/ioctl.h>
#include <stddef.h>

typedef int ion_user_handle_t;

struct ion_allocation_data {
    size_t len;
    size_t align;
    unsigned int heap_id_mask;
    unsigned int flags;
    ion_user_handle_t handle;
};

struct ion_fd_data {
    ion_user_handle_t handle;
    int fd;
};

struct ion_handle_data {
    ion_user_handle_t handle;
};

#define ION_IOC_MAGIC 'I'
#define ION_IOC_ALLOC _IOWR(ION_IOC_MAGIC, 0, struct ion_allocation_data)
#define ION_IOC_FREE _IOWR(ION_IOC_MAGIC, 1, struct ion_handle_data)
#define ION_IOC_MAP _IOWR(ION_IOC_MAGIC, 2, struct ion_fd_data)

/* The request codes carry the record sizes, so the records must keep the kernel's layout: 20, 4 and
 * 8 bytes on the camera's 32-bit ARM; size_t widens the allocation record on a 64-bit build. */
#ifndef __cplusplus
_Static_assert(offsetof(struct ion_allocation_data, heap_id_mask) == 2 * sizeof(size_t), "ion layout");
_Static_assert(offsetof(struct ion_allocation_data, handle) == 2 * sizeof(size_t) + 8, "ion layout");
_Static_assert(sizeof(struct ion_fd_data) == 8, "ion layout");
_Static_assert(sizeof(struct ion_handle_data) == 4, "ion layout");
#if defined(__arm__)
_Static_assert(sizeof(struct ion_allocation_data) == 20, "ion layout on 32-bit ARM");
_Static_assert(ION_IOC_ALLOC == 0xC0144900u && ION_IOC_FREE == 0xC0044901u && ION_IOC_MAP == 0xC0084902u,
               "ion requests on 32-bit ARM");
#endif
#endif

#endif
