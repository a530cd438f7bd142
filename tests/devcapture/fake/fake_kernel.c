/* The faked kernel behind devcapture's system calls (see fake_kernel.h).
 *
 * Built two ways from this one file:
 * - linked into a test with -Wl,--wrap=open,... : the calls arrive as __wrap_open and so on, and the
 *   real ones are __real_open;
 * - with FAKE_KERNEL_PRELOAD as an LD_PRELOAD library: the calls arrive under their own names and the
 *   real ones are found with dlsym(RTLD_NEXT). It then reads its configuration from
 *   DEVCAPTURE_FAKE_SYSFS (attribute folder), DEVCAPTURE_FAKE_GRANT, DEVCAPTURE_FAKE_ENUMINPUT_ERRNO,
 *   DEVCAPTURE_FAKE_VIDEO_ERRNO, DEVCAPTURE_FAKE_ION_ERRNO, DEVCAPTURE_FAKE_ALLOC_ERRNO,
 *   DEVCAPTURE_FAKE_MMAP_ERRNO, and writes
 *   its trace line by line to DEVCAPTURE_FAKE_TRACE, ending with the violations, leftover
 *   descriptors and live ION buffers found at exit and a line "end".
 *
 * Every device and sysfs path the program may touch is served here; any other path under /dev or
 * /sys is refused, so no real device is ever opened. Other paths and descriptors pass through. */
#define _GNU_SOURCE
#include "fake_kernel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <linux/ioctl.h>
#include <linux/videodev2.h>

#ifdef FAKE_KERNEL_PRELOAD
#include <dlfcn.h>
/* In the preload build each faked call takes the real symbol's own name, so the dynamic linker
   resolves the program's calls to these definitions first. */
#define FAKE(name) name
/* Default visibility keeps the faked calls exported from the shared library even when it is
   otherwise built with hidden visibility. */
#define EXPORT __attribute__((visibility("default")))
#else
/* With -Wl,--wrap the linker sends each call of open and the rest to __wrap_open and so on, which
   this macro names. */
#define FAKE(name) __wrap_##name
#define EXPORT
#endif

/* The legacy ION records as the camera's kernel defines them (size_t-wide lengths). */
struct fake_ion_allocation {
    /* Requested byte count; ION_IOC_ALLOC refuses zero with EINVAL. */
    size_t len;
    size_t align;
    /* Must be nonzero, otherwise ION_IOC_ALLOC fails with EINVAL. */
    unsigned int heap_id_mask;
    unsigned int flags;
    /* Filled in by a successful ION_IOC_ALLOC. Handles start at 1 and grow, so 0 never names a
       buffer. */
    int handle;
};
/* ION_IOC_MAP reads handle and writes fd, a fresh descriptor onto the buffer's memory file. */
struct fake_ion_fd {
    int handle;
    int fd;
};
struct fake_ion_handle {
    /* ION_IOC_FREE reads only this handle. */
    int handle;
};
/* These request numbers encode the struct sizes through _IOWR, so they must match the size_t-wide
   layout above or the program's requests will not compare equal. */
#define FAKE_ION_IOC_ALLOC _IOWR('I', 0, struct fake_ion_allocation)
#define FAKE_ION_IOC_FREE _IOWR('I', 1, struct fake_ion_handle)
#define FAKE_ION_IOC_MAP _IOWR('I', 2, struct fake_ion_fd)

/* Opening exactly this path yields the faked capture device; any other /dev path is refused. */
static const char video_path[] = "/dev/video5";
static const char ion_path[] = "/dev/ion";
/* The only sysfs attributes served. An open of one is redirected to the file of the same basename
   inside the configured attribute folder. */
static const char* const sysfs_paths[] = {
    "/sys/devices/10260000.i2c/i2c-3/3-0064/addi903x_dev_state",
    "/sys/devices/10240000.i2c/i2c-1/1-0040/xo3lf2100_load_fw",
};

/* ---- the real calls ---- */

typedef int (*open_fn)(const char*, int, ...);
/* The variadic signatures mirror the libc prototypes so the resolved pointers can be called with
   an optional third argument. */
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef void* (*mmap64_fn)(void*, size_t, int, int, int, off64_t);
typedef int (*munmap_fn)(void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*close_fn)(int);

#ifdef FAKE_KERNEL_PRELOAD
/* Each stays null until resolve_real_calls runs. */
static open_fn real_open, real_open64;
static ioctl_fn real_ioctl;
static mmap_fn real_mmap;
static mmap64_fn real_mmap64;
static munmap_fn real_munmap;
static write_fn real_write;
static close_fn real_close;

/* Fills every real_* pointer with the next definition after this library in lookup order.
   real_close is resolved last, so a non-null real_close means the whole set is done and later
   calls return at once. */
static void resolve_real_calls(void) {
    if (real_close) return;
    real_open = (open_fn)dlsym(RTLD_NEXT, "open");
    real_open64 = (open_fn)dlsym(RTLD_NEXT, "open64");
    real_ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    real_mmap = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
    real_mmap64 = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
    real_munmap = (munmap_fn)dlsym(RTLD_NEXT, "munmap");
    real_write = (write_fn)dlsym(RTLD_NEXT, "write");
    real_close = (close_fn)dlsym(RTLD_NEXT, "close");
}
#else
/* When --wrap is in effect the linker binds __real_open and the rest to the original definitions. */
int __real_open(const char*, int, ...);
int __real_open64(const char*, int, ...);
int __real_ioctl(int, unsigned long, ...);
void* __real_mmap(void*, size_t, int, int, int, off_t);
void* __real_mmap64(void*, size_t, int, int, int, off64_t);
int __real_munmap(void*, size_t);
ssize_t __real_write(int, const void*, size_t);
int __real_close(int);
/* Aliasing the names lets the rest of the file call real_open and so on in the same way in both
   builds. */
#define real_open __real_open
#define real_open64 __real_open64
#define real_ioctl __real_ioctl
#define real_mmap __real_mmap
#define real_mmap64 __real_mmap64
#define real_munmap __real_munmap
#define real_write __real_write
#define real_close __real_close
/* Nothing to resolve in the wrap build; it exists so every faked call can invoke it
   unconditionally. */
static void resolve_real_calls(void) {}
#endif

/* ---- state ---- */

enum kind { KIND_NONE, KIND_VIDEO, KIND_ION, KIND_ION_SHARE, KIND_SYSFS };
/* MAX_TRACE bounds both the trace and the violation list. LINE is the fixed width of one stored
   line, and snprintf cuts longer text. MAX_FD bounds the descriptor numbers that snapshots track. */
enum { MAX_DESCRIPTORS = 64, MAX_ION = 64, MAX_MAPPINGS = 64, MAX_TRACE = 1024, LINE = 200, MAX_FD = 4096 };

/* One descriptor handed out or forwarded by the faked kernel. A slot whose kind is KIND_NONE is
   free, so zeroing a slot frees it. */
struct descriptor {
    int fd;
    enum kind kind;
    /* Stable label written into the trace instead of the descriptor number. */
    char name[48];
};

/* One allocated ION buffer, backed by a memory file; handle 0 marks a free slot. */
struct ion_buffer {
    int handle;
    int memfd;
    size_t length;
};

/* One ION mapping made by the program. live drops to 0 on munmap, but the slot is not reused, so
   ion-map numbers stay fixed until the next reset. */
struct mapping {
    unsigned char* address;
    size_t length;
    int live;
};

/* Current configuration. Reset copies it in and points sysfs_dir at the local copy below, so the
   caller's string need not outlive the call. */
static struct fake_kernel_config config;
static char sysfs_dir[1024];
static struct descriptor descriptors[MAX_DESCRIPTORS];
static struct ion_buffer ion_buffers[MAX_ION];
/* Last handle given out; after each reset handles count 1, 2, 3 and so on. */
static int next_ion_handle;
static struct mapping mappings[MAX_MAPPINGS];
/* Slots used in mappings. It only grows until reset, and the trace calls slot i ion-map(i+1). */
static size_t mapping_count;
/* Last descriptor opened on /dev/ion, or -1 before one is opened. */
static int ion_fd = -1;
static char trace[MAX_TRACE][LINE];
static size_t trace_size;
static char violations[MAX_TRACE][LINE];
static size_t violation_count;
/* Descriptors open at the last reset; anything open now but not here is reported as leftover. */
static unsigned char baseline_fds[MAX_FD];
/* Set only in the preload build. When set, every trace and violation line is also written here as
   it happens. */
static int trace_file = -1;

/* The faked capture device's state, zeroed on each open of the video path. */
static struct {
    int input;
    struct v4l2_pix_format pix;
    unsigned int memory;
    /* Buffer count granted by the last VIDIOC_REQBUFS; a nonzero count makes VIDIOC_S_FMT fail
       with EBUSY. */
    unsigned int count;
    /* One flag per buffer index while the buffer is queued; indexes past 63 are accepted but never
       tracked. */
    unsigned char queued[64];
    int streaming;
} video;

/* ---- trace ---- */

static void emit(char (*lines)[LINE], size_t* size, const char* prefix, const char* format, va_list args) {
    /* Builds the prefixed line on the stack so it can be both stored and streamed. n is the prefix
       length, at most 11 for "violation: ", so line + n stays inside the buffer. */
    char line[LINE];
    const int n = snprintf(line, sizeof line, "%s", prefix);
    vsnprintf(line + n, sizeof line - (size_t)n, format, args);
    /* Past MAX_TRACE lines the list stops growing, but the file still receives every line. */
    if (*size < MAX_TRACE) memcpy(lines[(*size)++], line, LINE);
    if (trace_file >= 0) {
        /* Uses the real write so that tracing does not pass through the faked write and record
           itself again. */
        real_write(trace_file, line, strlen(line));
        real_write(trace_file, "\n", 1);
    }
}

/* Appends one formatted line to the trace that tests read back. */
__attribute__((format(printf, 1, 2))) static void record(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(trace, &trace_size, "", format, args);
    va_end(args);
}

/* Appends a line prefixed with "violation: " to a separate list. This only records the violation;
   each caller sets the call's result on its own. */
__attribute__((format(printf, 1, 2))) static void violation(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(violations, &violation_count, "violation: ", format, args);
    va_end(args);
}

/* Symbolic names keep traces readable. Any other code falls back to E followed by its number, e.g.
   error 99 becomes "E99". */
static const char* errno_name(int error) {
    /* Shared static buffer: the returned text holds only until the next call for an unlisted code. */
    static char text[16];
    switch (error) {
        case EINVAL:
            return "EINVAL";
        case ENOENT:
            return "ENOENT";
        case EBADF:
            return "EBADF";
        case ENOTTY:
            return "ENOTTY";
        case EIO:
            return "EIO";
        case ENODEV:
            return "ENODEV";
        case ENOMEM:
            return "ENOMEM";
        case EACCES:
            return "EACCES";
        case EBUSY:
            return "EBUSY";
        case ENXIO:
            return "ENXIO";
        default:
            snprintf(text, sizeof text, "E%d", error);
            return text;
    }
}

/* " = <value>" or " = -1 <errno name>" */
static const char* result_text(long result, int error) {
    /* Also static, so each result must be used before the next call; every caller passes it
       straight into one record. */
    static char text[48];
    if (result < 0)
        snprintf(text, sizeof text, " = -1 %s", errno_name(error));
    else
        snprintf(text, sizeof text, " = %ld", result);
    return text;
}

/* ---- descriptors ---- */

static struct descriptor* find_descriptor(int fd) {
    /* Linear search over occupied slots; the first match wins. */
    for (int i = 0; i < MAX_DESCRIPTORS; ++i)
        if (descriptors[i].kind != KIND_NONE && descriptors[i].fd == fd) return &descriptors[i];
    return NULL;
}

/* Takes the first free slot. When all 64 are taken the descriptor is still returned to the program
   but goes untracked, so later calls on it pass through to the real kernel. */
static void add_descriptor(int fd, enum kind kind, const char* name) {
    for (int i = 0; i < MAX_DESCRIPTORS; ++i) {
        if (descriptors[i].kind != KIND_NONE) continue;
        descriptors[i].fd = fd;
        descriptors[i].kind = kind;
        snprintf(descriptors[i].name, sizeof descriptors[i].name, "%s", name);
        return;
    }
    violation("descriptor table full");
}

/* The trace names descriptors by what they are, so that traces do not depend on numbers. */
static const char* fd_name(int fd) {
    /* Four rotating buffers let several unknown descriptors be named before earlier text is
       overwritten. */
    static char text[4][24];
    static int next;
    const struct descriptor* d = find_descriptor(fd);
    if (d) return d->name;
    /* next only grows; taking it modulo 4 cycles through the buffers. */
    char* out = text[next++ % 4];
    snprintf(out, sizeof text[0], "fd%d", fd);
    return out;
}

/* Names the access mode and shows the remaining flags in hex, e.g. O_RDWR|O_CLOEXEC is written as
   "O_RDWR|0x80000" on Linux. */
static const char* open_flags_text(int flags) {
    static char text[48];
    const int access = flags & O_ACCMODE;
    /* Any access value other than read-only or write-only, including 3, is shown as O_RDWR. */
    const char* name = access == O_RDONLY ? "O_RDONLY" : access == O_WRONLY ? "O_WRONLY" : "O_RDWR";
    const int rest = flags & ~O_ACCMODE;
    if (rest)
        snprintf(text, sizeof text, "%s|0x%x", name, (unsigned int)rest);
    else
        snprintf(text, sizeof text, "%s", name);
    return text;
}

/* Marks each open descriptor by listing /proc/self/fd. It skips the directory's own descriptor so
   that only what was open beforehand is marked. If /proc cannot be read every entry stays 0. */
static void snapshot_descriptors(unsigned char* open_fds) {
    memset(open_fds, 0, MAX_FD);
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
        const int fd = atoi(entry->d_name);
        /* Skips "." and ".." and numbers outside the table. */
        if (entry->d_name[0] == '.' || fd == own || fd < 0 || fd >= MAX_FD) continue;
        open_fds[fd] = 1;
    }
    closedir(dir);
}

/* ---- ION ---- */

static struct ion_buffer* find_ion(int handle) {
    /* handle 0 is never issued, so the first test excludes free slots even when asked for handle
       0. */
    for (int i = 0; i < MAX_ION; ++i)
        if (ion_buffers[i].handle != 0 && ion_buffers[i].handle == handle) return &ion_buffers[i];
    return NULL;
}

/* Serves the three ION requests on the /dev/ion descriptor; any other request fails with ENOTTY. */
static int ion_request(unsigned int request, void* argument) {
    /* The caller cast the request to 32 bits, so the constants are cast the same way before
       comparing. */
    if (request == (unsigned int)FAKE_ION_IOC_ALLOC) {
        struct fake_ion_allocation* data = argument;
        char what[LINE];
        snprintf(what, sizeof what, "ioctl ion ION_IOC_ALLOC len=%zu align=%zu heap_id_mask=0x%x flags=%u",
                 data->len, data->align, data->heap_id_mask, data->flags);
        /* Looks for a free slot first, but a missing slot is reported only after the configured
           failure is checked. */
        struct ion_buffer* slot = NULL;
        for (int i = 0; i < MAX_ION && !slot; ++i)
            if (ion_buffers[i].handle == 0) slot = &ion_buffers[i];
        /* A configured allocation error comes before every other check, so a test can force it for
           any request. */
        if (config.ion_alloc_errno) {
            record("%s%s", what, result_text(-1, config.ion_alloc_errno));
            errno = config.ion_alloc_errno;
            return -1;
        }
        if (data->len == 0 || data->heap_id_mask == 0 || !slot) {
            record("%s%s", what, result_text(-1, EINVAL));
            errno = EINVAL;
            return -1;
        }
        /* A memory file stands in for the buffer so that the program can later map it and read and
           write real memory. */
        const int memfd = memfd_create("ion-buffer", MFD_CLOEXEC);
        /* ftruncate gives the file its length; a failure there closes the memory file and reports
           ENOMEM. */
        if (memfd < 0 || ftruncate(memfd, (off_t)data->len) != 0) {
            if (memfd >= 0) real_close(memfd);
            record("%s%s", what, result_text(-1, ENOMEM));
            errno = ENOMEM;
            return -1;
        }
        /* Handles count up from 1 and are not reused after a free, so a stale handle never matches
           a newer buffer. */
        slot->handle = ++next_ion_handle;
        slot->memfd = memfd;
        slot->length = data->len;
        data->handle = slot->handle;
        record("%s = 0 handle=%d", what, slot->handle);
        return 0;
    }
    if (request == (unsigned int)FAKE_ION_IOC_MAP) {
        struct fake_ion_fd* data = argument;
        struct ion_buffer* buffer = find_ion(data->handle);
        if (!buffer) {
            record("ioctl ion ION_IOC_MAP handle=%d%s", data->handle, result_text(-1, EINVAL));
            errno = EINVAL;
            return -1;
        }
        /* Each map hands out a new descriptor, numbered 3 or above, on the same memory file. The
           program may close it without freeing the buffer; the trace names it ion-buf<handle>. */
        const int share = fcntl(buffer->memfd, F_DUPFD_CLOEXEC, 3);
        char name[32];
        snprintf(name, sizeof name, "ion-buf%d", buffer->handle);
        add_descriptor(share, KIND_ION_SHARE, name);
        data->fd = share;
        record("ioctl ion ION_IOC_MAP handle=%d = 0 fd=%s", data->handle, name);
        return 0;
    }
    if (request == (unsigned int)FAKE_ION_IOC_FREE) {
        struct fake_ion_handle* data = argument;
        struct ion_buffer* buffer = find_ion(data->handle);
        if (!buffer) {
            record("ioctl ion ION_IOC_FREE handle=%d%s", data->handle, result_text(-1, EINVAL));
            errno = EINVAL;
            return -1;
        }
        /* Freeing closes only the backing memory file; descriptors from ION_IOC_MAP and mappings
           over it stay valid until their own close or munmap. */
        real_close(buffer->memfd);
        /* Zeroing sets handle to 0, which frees the slot for reuse. */
        memset(buffer, 0, sizeof *buffer);
        record("ioctl ion ION_IOC_FREE handle=%d = 0", data->handle);
        return 0;
    }
    record("ioctl ion 0x%x%s", request, result_text(-1, ENOTTY));
    errno = ENOTTY;
    return -1;
}

/* ---- V4L2 capture device ---- */

/* "ion-map<k>+<offset>" when the address lies in an ION mapping, else the bare address. */
static const char* user_pointer_text(unsigned long address, size_t length, int* inside) {
    /* Searches live ION mappings. A pointer whose start lies in one is named by that mapping, and
       inside is set only when the whole range fits. Example: for an 8192-byte mapping at A,
       address A+4096 with length 4096 gives "ion-map1+4096" and inside=1; length 8192 gives
       inside=0. */
    static char text[64];
    *inside = 0;
    for (size_t i = 0; i < mapping_count; ++i) {
        const struct mapping* m = &mappings[i];
        const unsigned long start = (unsigned long)m->address;
        if (!m->live || address < start || address >= start + m->length) continue;
        *inside = address + length <= start + m->length;
        snprintf(text, sizeof text, "ion-map%zu+%lu", i + 1, address - start);
        return text;
    }
    snprintf(text, sizeof text, "0x%lx", address);
    return text;
}

/* Records the failing request with its errno name, sets errno and returns -1; every V4L2 failure
   ends here. */
static int fail_video(const char* what, int error) {
    record("ioctl video %s%s", what, result_text(-1, error));
    errno = error;
    return -1;
}

static int queue_buffer(struct v4l2_buffer* buffer) {
    char what[LINE];
    /* Page size for the alignment check on user pointers. */
    const long page = sysconf(_SC_PAGESIZE);
    int inside = 0;
    if (buffer->memory == V4L2_MEMORY_USERPTR) {
        const char* pointer = user_pointer_text(buffer->m.userptr, buffer->length, &inside);
        snprintf(what, sizeof what, "VIDIOC_QBUF index=%u type=%u memory=USERPTR userptr=%s length=%u",
                 buffer->index, buffer->type, pointer, buffer->length);
    } else {
        snprintf(what, sizeof what, "VIDIOC_QBUF index=%u type=%u memory=%u", buffer->index, buffer->type,
                 buffer->memory);
    }
    /* The buffer must be one granted by VIDIOC_REQBUFS, of the capture type and with the memory
       type chosen there. */
    if (buffer->index >= video.count || buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
        buffer->memory != video.memory) {
        violation("%s: not a requested buffer", what);
        return fail_video(what, EINVAL);
    }
    if (buffer->memory == V4L2_MEMORY_USERPTR) {
        /* Example: with 4096-byte pages a pointer ending in 0x800 fails here with EINVAL. */
        if (buffer->m.userptr % (unsigned long)page != 0) {
            violation("%s: user pointer not page-aligned", what);
            return fail_video(what, EINVAL);
        }
        /* A pointer outside every live ION mapping, or one running past its end, fails with
           EFAULT. */
        if (!inside) {
            violation("%s: user pointer not inside an ION mapping", what);
            return fail_video(what, EFAULT);
        }
        /* The length must cover sizeimage as settled by VIDIOC_S_FMT. */
        if (buffer->length < video.pix.sizeimage) {
            violation("%s: shorter than the image", what);
            return fail_video(what, EINVAL);
        }
    }
    /* Queueing an index again is refused until STREAMOFF or REQBUFS clears the flags. */
    if (buffer->index < sizeof video.queued && video.queued[buffer->index]) {
        violation("%s: queued twice", what);
        return fail_video(what, EINVAL);
    }
    if (buffer->index < sizeof video.queued) video.queued[buffer->index] = 1;
    /* Reports the buffer as queued back to the caller, as a driver does. */
    buffer->flags |= V4L2_BUF_FLAG_QUEUED;
    record("ioctl video %s = 0", what);
    return 0;
}

/* Serves the V4L2 requests on the faked capture device and keeps their effects in video. Unknown
   requests fail with ENOTTY, named by their number. */
static int video_request(unsigned int request, void* argument) {
    if (request == (unsigned int)VIDIOC_QUERYCAP) {
        struct v4l2_capability* cap = argument;
        memset(cap, 0, sizeof *cap);
        snprintf((char*)cap->driver, sizeof cap->driver, "fake-csi");
        snprintf((char*)cap->card, sizeof cap->card, "tof-capture");
        snprintf((char*)cap->bus_info, sizeof cap->bus_info, "platform:10250000.csi");
        cap->version = (4u << 16) | (4u << 8) | 194u;
        /* DEVICE_CAPS signals that device_caps is filled in; the device itself offers capture and
           streaming only. */
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        record("ioctl video VIDIOC_QUERYCAP = 0");
        return 0;
    }
    if (request == (unsigned int)VIDIOC_ENUMINPUT) {
        struct v4l2_input* input = argument;
        char what[64];
        snprintf(what, sizeof what, "VIDIOC_ENUMINPUT index=%u", input->index);
        /* The configured error applies only to input 0; other indexes fail with EINVAL, as at the
           end of an input list. */
        if (input->index == 0 && config.enuminput_errno) return fail_video(what, config.enuminput_errno);
        if (input->index != 0) return fail_video(what, EINVAL);
        memset(input, 0, sizeof *input);
        snprintf((char*)input->name, sizeof input->name, "ToF sensor");
        input->type = V4L2_INPUT_TYPE_CAMERA;
        record("ioctl video %s = 0", what);
        return 0;
    }
    if (request == (unsigned int)VIDIOC_S_INPUT) {
        /* VIDIOC_S_INPUT passes a pointer to an int holding the index. */
        const int index = *(const int*)argument;
        char what[64];
        snprintf(what, sizeof what, "VIDIOC_S_INPUT %d", index);
        if (index != 0) return fail_video(what, EINVAL);
        video.input = index;
        record("ioctl video %s = 0", what);
        return 0;
    }
    if (request == (unsigned int)VIDIOC_S_FMT) {
        struct v4l2_format* format = argument;
        struct v4l2_pix_format* pix = &format->fmt.pix;
        char what[LINE];
        snprintf(what, sizeof what, "VIDIOC_S_FMT type=%u %ux%u pixelformat=0x%08x sizeimage=%u",
                 format->type, pix->width, pix->height, pix->pixelformat, pix->sizeimage);
        /* Only capture formats with a nonzero size are accepted. */
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || pix->width == 0 || pix->height == 0)
            return fail_video(what, EINVAL);
        /* Once buffers are granted the format is locked, so an S_FMT after REQBUFS fails with
           EBUSY. */
        if (video.count) return fail_video(what, EBUSY);
        /* A YUYV-only sensor bridge: the driver settles the rest of the format. */
        pix->pixelformat = V4L2_PIX_FMT_YUYV;
        pix->field = V4L2_FIELD_NONE;
        /* YUYV uses 2 bytes per pixel, so a width of 640 gives 1280 bytes per line. */
        pix->bytesperline = pix->width * 2;
        /* sizeimage is raised to at least one full frame, and a larger request is kept; e.g.
           640x480 gives at least 1280*480 = 614400. */
        if (pix->sizeimage < pix->bytesperline * pix->height)
            pix->sizeimage = pix->bytesperline * pix->height;
        pix->colorspace = V4L2_COLORSPACE_SRGB;
        /* The settled format goes back to the caller and is kept for the QUERYBUF and QBUF checks. */
        video.pix = *pix;
        record("ioctl video %s = 0", what);
        return 0;
    }
    if (request == (unsigned int)VIDIOC_REQBUFS) {
        struct v4l2_requestbuffers* req = argument;
        char what[LINE];
        snprintf(what, sizeof what, "VIDIOC_REQBUFS count=%u type=%u memory=%u", req->count, req->type,
                 req->memory);
        /* Only capture buffers in user-pointer or mmap memory are accepted. */
        if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
            (req->memory != V4L2_MEMORY_USERPTR && req->memory != V4L2_MEMORY_MMAP))
            return fail_video(what, EINVAL);
        /* Buffers cannot be re-requested while streaming. */
        if (video.streaming) return fail_video(what, EBUSY);
        /* A positive granted_buffers replaces the caller's count, as a driver may grant a
           different number than asked; zero keeps the request as is. */
        req->count = config.granted_buffers > 0 ? (unsigned int)config.granted_buffers : req->count;
        video.count = req->count;
        video.memory = req->memory;
        /* Re-requesting buffers drops all queued flags. */
        memset(video.queued, 0, sizeof video.queued);
        record("ioctl video %s = 0 granted=%u", what, req->count);
        return 0;
    }
    if (request == (unsigned int)VIDIOC_QUERYBUF) {
        struct v4l2_buffer* buffer = argument;
        char what[64];
        snprintf(what, sizeof what, "VIDIOC_QUERYBUF index=%u", buffer->index);
        if (buffer->index >= video.count || buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail_video(what, EINVAL);
        const unsigned int index = buffer->index;
        /* The reply is rebuilt from scratch, so anything the caller set besides index and type is
           cleared. */
        memset(buffer, 0, sizeof *buffer);
        buffer->index = index;
        buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer->memory = video.memory;
        buffer->field = V4L2_FIELD_NONE;
        /* Every buffer is as long as the settled sizeimage; the mmap offset stays 0 from the
           memset. */
        buffer->length = video.pix.sizeimage;
        if (index < sizeof video.queued && video.queued[index]) buffer->flags |= V4L2_BUF_FLAG_QUEUED;
        record("ioctl video %s = 0", what);
        return 0;
    }
    if (request == (unsigned int)VIDIOC_QBUF) return queue_buffer(argument);
    /* Both requests take a pointer to an int holding the buffer type. */
    if (request == (unsigned int)VIDIOC_STREAMON || request == (unsigned int)VIDIOC_STREAMOFF) {
        const int on = request == (unsigned int)VIDIOC_STREAMON;
        const int type = *(const int*)argument;
        char what[64];
        snprintf(what, sizeof what, "%s type=%d", on ? "VIDIOC_STREAMON" : "VIDIOC_STREAMOFF", type);
        if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail_video(what, EINVAL);
        /* No buffers are ever dequeued; the streaming flag only feeds the EBUSY check in REQBUFS. */
        video.streaming = on;
        /* Stopping the stream hands every buffer back. */
        if (!on) memset(video.queued, 0, sizeof video.queued);
        record("ioctl video %s = 0", what);
        return 0;
    }
    char what[32];
    snprintf(what, sizeof what, "0x%08x", request);
    return fail_video(what, ENOTTY);
}

/* ---- the calls ---- */

static int is_sysfs_attribute(const char* path, const char** base) {
    /* Exact match only; any other spelling of a path is not served. */
    for (size_t i = 0; i < sizeof sysfs_paths / sizeof sysfs_paths[0]; ++i) {
        if (strcmp(path, sysfs_paths[i]) != 0) continue;
        *base = strrchr(sysfs_paths[i], '/') + 1;
        return 1;
    }
    return 0;
}

/* Shared body of open and open64. real is the matching real call, used for sysfs redirects and
   passthrough. */
static int fake_open(open_fn real, const char* path, int flags, mode_t mode) {
    resolve_real_calls();
    const char* base = NULL;
    int fd = -1;
    if (strcmp(path, video_path) == 0 || strcmp(path, ion_path) == 0) {
        /* Only two paths reach here; the character after "/dev/" is 'v' for "/dev/video5" and 'i'
           for "/dev/ion". */
        const int is_video = path[5] == 'v';
        const int error = is_video ? config.video_open_errno : config.ion_open_errno;
        /* A non-read-write open is flagged but still served. */
        if ((flags & O_ACCMODE) != O_RDWR)
            violation("open %s %s: not read-write", path, open_flags_text(flags));
        if (error) {
            record("open %s %s%s", path, open_flags_text(flags), result_text(-1, error));
            errno = error;
            return -1;
        }
        /* A memory file gives the device a real descriptor number that close and /proc accept,
           without touching hardware. */
        fd = memfd_create(is_video ? "video5" : "ion", MFD_CLOEXEC);
        add_descriptor(fd, is_video ? KIND_VIDEO : KIND_ION, is_video ? "video" : "ion");
        /* Each open of the video path starts a fresh device state; opening ION stores the
           descriptor in ion_fd for the tests. */
        if (is_video)
            memset(&video, 0, sizeof video);
        else
            ion_fd = fd;
        record("open %s %s = %s", path, open_flags_text(flags), fd_name(fd));
        return fd;
    }
    if (is_sysfs_attribute(path, &base)) {
        int error = ENOENT;
        /* With no attribute folder configured every sysfs attribute is missing and reported as
           ENOENT. */
        if (sysfs_dir[0]) {
            char mapped[1100];
            snprintf(mapped, sizeof mapped, "%s/%s", sysfs_dir, base);
            /* The redirected open goes through the real call with the caller's flags and mode. */
            fd = real(mapped, flags, mode);
            error = errno;
        }
        if (fd < 0) {
            record("open %s %s%s", path, open_flags_text(flags), result_text(-1, error));
            errno = error;
            return -1;
        }
        /* Trace lines name the attribute by its basename, and write passes these descriptors
           through. */
        add_descriptor(fd, KIND_SYSFS, base);
        record("open %s %s = %s", path, open_flags_text(flags), base);
        return fd;
    }
    /* Unserved /dev and /sys paths fail and are flagged, so no real device is reached. */
    if (strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/sys/", 5) == 0) {
        violation("open %s: a path the faked kernel does not serve", path);
        record("open %s %s%s", path, open_flags_text(flags), result_text(-1, ENOENT));
        errno = ENOENT;
        return -1;
    }
    fd = real(path, flags, mode);
    /* errno is saved before record, whose own calls could change it, and restored before
       returning. */
    const int error = errno;
    record("open %s %s%s", path, open_flags_text(flags), result_text(fd, error));
    errno = error;
    return fd;
}

/* The mode argument is present only for O_CREAT or O_TMPFILE. O_TMPFILE contains the O_DIRECTORY
   bit, so all its bits must be set for it to count. */
static mode_t open_mode(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

EXPORT int FAKE(open)(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = open_mode(flags, args);
    va_end(args);
    resolve_real_calls();
    return fake_open(real_open, path, flags, mode);
}

EXPORT int FAKE(open64)(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = open_mode(flags, args);
    va_end(args);
    resolve_real_calls();
    return fake_open(real_open64, path, flags, mode);
}

EXPORT int FAKE(ioctl)(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    /* ioctl is declared variadic; the third argument is read as a pointer for every request. */
    void* argument = va_arg(args, void*);
    va_end(args);
    resolve_real_calls();
    const struct descriptor* d = find_descriptor(fd);
    /* The kernel reads the request as 32 bits. */
    if (d && d->kind == KIND_VIDEO) return video_request((unsigned int)request, argument);
    if (d && d->kind == KIND_ION) return ion_request((unsigned int)request, argument);
    /* Descriptors the faked kernel did not open, along with ION share and sysfs descriptors, go to
       the real ioctl and are traced with their hex request. */
    const int result = real_ioctl(fd, request, argument);
    const int error = errno;
    record("ioctl %s 0x%lx%s", fd_name(fd), request, result_text(result, error));
    errno = error;
    return result;
}

/* Shared body of mmap and mmap64; the offset is widened to off64_t so both go through real_mmap64. */
static void* fake_mmap(const char* call, void* address, size_t length, int prot, int flags, int fd,
                       off64_t offset) {
    resolve_real_calls();
    const struct descriptor* d = find_descriptor(fd);
    char what[LINE];
    /* prot is shown as RW, R or other, and flags only by their sharing type. */
    snprintf(what, sizeof what, "%s %s length=%zu prot=%s flags=%s offset=%lld", call, fd_name(fd), length,
             prot == (PROT_READ | PROT_WRITE) ? "RW"
             : prot == PROT_READ              ? "R"
                                              : "other",
             (flags & MAP_TYPE) == MAP_SHARED ? "SHARED" : "PRIVATE", (long long)offset);
    /* Only ION share descriptors from ION_IOC_MAP can be mapped, and the mapping is real, over the
       memory file. */
    if (d && d->kind == KIND_ION_SHARE) {
        if (config.ion_mmap_errno) {
            record("%s%s", what, result_text(-1, config.ion_mmap_errno));
            errno = config.ion_mmap_errno;
            return MAP_FAILED;
        }
        void* mapped = real_mmap64(address, length, prot, flags, fd, offset);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            record("%s%s", what, result_text(-1, error));
            errno = error;
            return MAP_FAILED;
        }
        /* When the table is full the mapping still succeeds but is not tracked, so VIDIOC_QBUF
           does not recognise a user pointer into it. */
        if (mapping_count < MAX_MAPPINGS) {
            mappings[mapping_count] = (struct mapping){mapped, length, 1};
            ++mapping_count;
        } else {
            violation("mapping table full");
        }
        /* mapping_count is now the new mapping's number, e.g. the first mapping is ion-map1. */
        record("%s = ion-map%zu", what, mapping_count);
        return mapped;
    }
    /* Other faked descriptors (video, the ION device, sysfs) refuse mmap with ENODEV. */
    if (d) {
        record("%s%s", what, result_text(-1, ENODEV));
        errno = ENODEV;
        return MAP_FAILED;
    }
    /* Descriptors not tracked here pass straight through to the real mmap64. */
    void* mapped = real_mmap64(address, length, prot, flags, fd, offset);
    const int error = errno;
    record("%s%s", what, mapped == MAP_FAILED ? result_text(-1, error) : " = mapped");
    errno = error;
    return mapped;
}

EXPORT void* FAKE(mmap)(void* address, size_t length, int prot, int flags, int fd, off_t offset) {
    return fake_mmap("mmap", address, length, prot, flags, fd, offset);
}

EXPORT void* FAKE(mmap64)(void* address, size_t length, int prot, int flags, int fd, off64_t offset) {
    return fake_mmap("mmap64", address, length, prot, flags, fd, offset);
}

EXPORT int FAKE(munmap)(void* address, size_t length) {
    resolve_real_calls();
    /* A tracked mapping is matched only by its start address, and it is marked dead before the
       real munmap whatever that returns. */
    for (size_t i = 0; i < mapping_count; ++i) {
        if (!mappings[i].live || mappings[i].address != address) continue;
        mappings[i].live = 0;
        const int result = real_munmap(address, length);
        const int error = errno;
        record("munmap ion-map%zu length=%zu%s", i + 1, length, result_text(result, error));
        errno = error;
        return result;
    }
    const int result = real_munmap(address, length);
    const int error = errno;
    record("munmap %p length=%zu%s", address, length, result_text(result, error));
    errno = error;
    return result;
}

EXPORT ssize_t FAKE(write)(int fd, const void* data, size_t size) {
    resolve_real_calls();
    char shown[64];
    size_t n = 0;
    /* At most 16 bytes are shown, newline as \n and other non-printable bytes as '?'. n + 4 < 64
       leaves room for a two-character escape and the terminator. */
    for (size_t i = 0; i < size && i < 16 && n + 4 < sizeof shown; ++i) {
        const char c = ((const char*)data)[i];
        if (c == '\n') {
            shown[n++] = '\\';
            shown[n++] = 'n';
        } else {
            shown[n++] = (c >= 32 && c < 127) ? c : '?';
        }
    }
    shown[n] = '\0';
    const struct descriptor* d = find_descriptor(fd);
    ssize_t result;
    int error;
    /* Writes to faked device descriptors fail with EINVAL without touching the memory file; sysfs
       and untracked descriptors get the real write. */
    if (d && d->kind != KIND_SYSFS) {
        result = -1;
        error = EINVAL;
    } else {
        result = real_write(fd, data, size);
        error = errno;
    }
    record("write %s \"%s\"%s", fd_name(fd), shown, result_text(result, error));
    errno = error;
    return result;
}

EXPORT int FAKE(close)(int fd) {
    resolve_real_calls();
    char name[48];
    /* The name is copied before the slot is cleared, since fd_name returns the slot's own text. */
    snprintf(name, sizeof name, "%s", fd_name(fd));
    struct descriptor* d = find_descriptor(fd);
    /* The slot is freed whatever the real close returns. */
    if (d) memset(d, 0, sizeof *d);
    const int result = real_close(fd);
    const int error = errno;
    record("close %s%s", name, result_text(result, error));
    errno = error;
    return result;
}

/* ---- the test side ---- */

void fake_kernel_reset(const struct fake_kernel_config* new_config) {
    /* Puts the faked kernel back to an empty state for the next run. The descriptor baseline is
       taken last, so descriptors open before the reset are not reported as leftovers. */
    resolve_real_calls();
    /* ION mappings outlive the program's clean-up; unmap them here so runs in one process do not pile up. */
    for (size_t i = 0; i < mapping_count; ++i)
        if (mappings[i].live) real_munmap(mappings[i].address, mappings[i].length);
    /* Closes the memory files of buffers the program never freed. */
    for (int i = 0; i < MAX_ION; ++i)
        if (ion_buffers[i].handle != 0) real_close(ion_buffers[i].memfd);
    memset(ion_buffers, 0, sizeof ion_buffers);
    memset(mappings, 0, sizeof mappings);
    /* Tracked descriptors are forgotten without being closed; any still open become part of the
       new baseline. */
    memset(descriptors, 0, sizeof descriptors);
    memset(&video, 0, sizeof video);
    mapping_count = 0;
    next_ion_handle = 0;
    ion_fd = -1;
    trace_size = 0;
    violation_count = 0;
    /* A null config means all zero: no attribute folder, no forced errors and no override of the
       buffer count. */
    config = new_config ? *new_config : (struct fake_kernel_config){0};
    snprintf(sysfs_dir, sizeof sysfs_dir, "%s", config.sysfs_dir ? config.sysfs_dir : "");
    config.sysfs_dir = sysfs_dir;
    snapshot_descriptors(baseline_fds);
}

size_t fake_kernel_trace_size(void) {
    return trace_size;
}

const char* fake_kernel_trace_line(size_t index) {
    /* An index out of range gives an empty string rather than null. */
    return index < trace_size ? trace[index] : "";
}

size_t fake_kernel_violation_count(void) {
    return violation_count;
}

const char* fake_kernel_violation(size_t index) {
    return index < violation_count ? violations[index] : "";
}

int fake_kernel_ion_fd(void) {
    return ion_fd;
}

size_t fake_kernel_ion_mapping_count(void) {
    return mapping_count;
}

/* Gives a mapping's address and length by table index, whether or not it is still live. Past the
   end it returns null and leaves length unset. */
const unsigned char* fake_kernel_ion_mapping(size_t index, size_t* length) {
    if (index >= mapping_count) return NULL;
    *length = mappings[index].length;
    return mappings[index].address;
}

/* Lists descriptors open now but not at the last reset as "fd N -> target" lines, skipping the
   trace file. It returns how many there are even when text runs out of room. */
size_t fake_kernel_leftover_descriptors(char* text, size_t capacity) {
    unsigned char now[MAX_FD];
    snapshot_descriptors(now);
    size_t count = 0, used = 0;
    if (capacity) text[0] = '\0';
    for (int fd = 0; fd < MAX_FD; ++fd) {
        if (!now[fd] || baseline_fds[fd] || fd == trace_file) continue;
        ++count;
        char link[64], target[256] = "";
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        /* readlink does not terminate its output; an unreadable link leaves the target empty. */
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) target[n] = '\0';
        /* snprintf returns the untruncated length, so used may pass capacity, after which later
           lines are skipped but still counted. */
        if (used < capacity) {
            const int w = snprintf(text + used, capacity - used, "fd %d -> %s\n", fd, target);
            if (w > 0) used += (size_t)w;
        }
    }
    return count;
}

/* Counts buffers allocated and not yet freed. */
int fake_kernel_live_ion_buffers(void) {
    int live = 0;
    for (int i = 0; i < MAX_ION; ++i)
        live += ion_buffers[i].handle != 0;
    return live;
}

#ifdef FAKE_KERNEL_PRELOAD
/* Unset variables read as 0, meaning no override. */
static int env_int(const char* name) {
    const char* value = getenv(name);
    return value ? atoi(value) : 0;
}

/* Runs when the library loads, before the program's main, so the trace and configuration are in
   place before its first call. */
__attribute__((constructor)) static void preload_start(void) {
    resolve_real_calls();
    const struct fake_kernel_config from_env = {
        .sysfs_dir = getenv("DEVCAPTURE_FAKE_SYSFS"),
        .granted_buffers = env_int("DEVCAPTURE_FAKE_GRANT"),
        .enuminput_errno = env_int("DEVCAPTURE_FAKE_ENUMINPUT_ERRNO"),
        .video_open_errno = env_int("DEVCAPTURE_FAKE_VIDEO_ERRNO"),
        .ion_open_errno = env_int("DEVCAPTURE_FAKE_ION_ERRNO"),
        .ion_alloc_errno = env_int("DEVCAPTURE_FAKE_ALLOC_ERRNO"),
        .ion_mmap_errno = env_int("DEVCAPTURE_FAKE_MMAP_ERRNO"),
    };
    const char* trace_path = getenv("DEVCAPTURE_FAKE_TRACE");
    /* Opened with the real open so it is neither traced nor tracked. Opening it before the reset
       puts it in the baseline, and leftovers skip it as well. */
    if (trace_path) trace_file = real_open(trace_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fake_kernel_reset(&from_env);
}

__attribute__((destructor)) static void preload_end(void) {
    /* Nothing is written when no trace file was opened. */
    if (trace_file < 0) return;
    char text[2048];
    const size_t leftovers = fake_kernel_leftover_descriptors(text, sizeof text);
    if (leftovers) {
        /* The "leftover: " prefix precedes only the first listed line; the rest follow as written. */
        real_write(trace_file, "leftover: ", 10);
        real_write(trace_file, text, strlen(text));
    }
    char line[64];
    /* The final count and the "end" marker go out in one write. */
    const int n = snprintf(line, sizeof line, "live ion buffers: %d\nend\n", fake_kernel_live_ion_buffers());
    real_write(trace_file, line, (size_t)n);
    real_close(trace_file);
    trace_file = -1;
}
#endif
