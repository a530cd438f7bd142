/* The capture set-up: the V4L2 device with ION-backed user-pointer buffers, the ToF sensor switched
 * into its FPGA-update state around the stream start and the FPGA firmware load, then the clean-up. */
#include "capture.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "capture_state.h"
#include "frame_files.h"
#include "ion_alloc.h"
#include "log.h"
#include "options.h"

/* close_device and the cleanup treat -1 as closed. Descriptor 0 is a valid one, so the static
   state sets -1 explicitly instead of relying on zero-fill. */
#define CLOSED_SLOT \
    { .fd = -1 }
/* There is one CLOSED_SLOT for each of the DEVICE_SLOTS entries, and every other field starts at
   zero. */
struct capture_state capture = {
    .ion_fd = -1,
    .slots = {CLOSED_SLOT, CLOSED_SLOT, CLOSED_SLOT, CLOSED_SLOT, CLOSED_SLOT, CLOSED_SLOT},
};

/* These fixed strings take the place of options. format_option and reqbufs_option go through
   parse_format_option and parse_reqbufs_option, and save_path becomes the capture slot's file
   prefix. */
static const char video_device[] = "/dev/video5";
static const char format_option[] = "type=1,width=480,height=480,pixelformat=YUYV,sizeimage=460800";
static const char reqbufs_option[] = "type=VIDEO_CAPTURE,count=4,memory=USERPTR";
static const char save_path[] = "/tmp/mainpath";
static const char sensor_state_attribute[] = "/sys/devices/10260000.i2c/i2c-3/3-0064/addi903x_dev_state";
static const char fpga_load_attribute[] = "/sys/devices/10240000.i2c/i2c-1/1-0040/xo3lf2100_load_fw";

/* CAPTURE_SLOT is the only slot set_up marks in_use. ION_HEAP_MASK is passed to ion_alloc as its
   heap-id mask. */
enum {
    CAPTURE_SLOT = 2,
    ION_HEAP_MASK = 0x10,
};

/* Every device helper below acts on the slot picked by capture.current. Callers must set
   capture.current first, as the loops in set_up and clean_up do. */
static struct device_slot* current_slot(void) {
    return &capture.slots[capture.current];
}

/* Any nonzero ioctl result ends the running step through die(). When this returns, the result is
   therefore always 0. */
static int dev_ioctl(const char* name, unsigned long request, void* argument) {
    const struct device_slot* slot = current_slot();
    const int ret = ioctl(slot->fd, request, argument);
    if (ret != 0) die("%s failed on fd %i", name, slot->fd);
    return ret;
}

/* Streaming is switched with the slot's buffer type. A request for the state it is already in only
   draws a warning, and the ioctl is still issued. */
static int set_streaming(int on) {
    struct device_slot* slot = current_slot();
    log_msg(1, "VIDIOC_STREAM%s (type=%s  %s)\n", on ? "ON" : "OFF",
            value_name((int)slot->request.type, buffer_type_names), slot->name);
    if (slot->streaming == on) log_msg(0, "warning: streaming is already in this state\n");
    int type = (int)slot->request.type;
    const int ret = on ? dev_ioctl("VIDIOC_STREAMON", VIDIOC_STREAMON, &type)
                       : dev_ioctl("VIDIOC_STREAMOFF", VIDIOC_STREAMOFF, &type);
    /* This is reached only after the ioctl succeeded, so clean_up's streaming check stops only
       streams that really started. */
    slot->streaming = on;
    return ret;
}

/* A slot that is already closed is left alone, so clean_up can call this for every slot, including
   ones never opened. */
static void close_device(void) {
    struct device_slot* slot = current_slot();
    if (slot->fd == -1) return;
    close(slot->fd);
    slot->fd = -1;
    log_msg(1, "CLOSED video device\n");
}

/* The ION entries are shared by all slots and released in slot 0's pass. */
static void release_buffers(void) {
    struct device_slot* slot = current_slot();
    for (int i = 0; i < RING_BUFFERS; ++i) {
        if (capture.current == 0) {
            struct ion_buffer* ion = &capture.ion[i];
            /* A zero handle marks an empty entry, and the handle is reset to zero after freeing,
               so a second release skips it. */
            if (capture.ion_fd >= 0 && ion->handle != 0) {
                if (ion_free(capture.ion_fd, ion->handle) != 0) die("ion_free failed");
                ion->handle = 0;
            }
            if (ion->share_fd > 0) {
                close(ion->share_fd);
                ion->share_fd = 0;
            }
        }
        struct buffer_record* record = &slot->buffers[i];
        /* MMAP records are unmapped with the length QUERYBUF reported. USERPTR records have no
           mmap_address and are only cleared. */
        if (record->mmap_address && munmap(record->mmap_address, record->buffer.length) != 0)
            die("munmap failed");
        /* Zeroing the record also clears queued, so after the next prepare queue_slot_buffers
           queues every buffer again. */
        memset(record, 0, sizeof *record);
    }
}

/* Everything zero, no descriptor open. The program name and the jump target are not state. */
static void reset_state(void) {
    memset(&capture, 0, sizeof capture);
    /* The -1 values are written after the memset because a zero would read as open descriptor 0. */
    capture.ion_fd = -1;
    for (int s = 0; s < DEVICE_SLOTS; ++s)
        capture.slots[s].fd = -1;
    verbosity = 0;
}

/* Whatever the slot had open is closed first, so reopening never leaks the old descriptor. A
   failed open ends the step through die(). */
static void open_device(void) {
    struct device_slot* slot = current_slot();
    close_device();
    log_msg(1, "OPEN video device `%s'\n", video_device);
    const int fd = open(video_device, O_RDWR);
    if (fd < 0) die("failed to open `%s'", video_device);
    slot->fd = fd;
}

static void query_capabilities(void) {
    struct device_slot* slot = current_slot();
    struct v4l2_capability cap;
    memset(&cap, 0, sizeof cap);
    dev_ioctl("VIDIOC_QUERYCAP", VIDIOC_QUERYCAP, &cap);
    log_msg(1, "VIDIOC_QUERYCAP\n");
    log_msg(2, "> driver:       `%.16s'\n", (const char*)cap.driver);
    log_msg(2, "> card:         `%.32s'\n", (const char*)cap.card);
    log_msg(2, "> bus_info:     `%.32s'\n", (const char*)cap.bus_info);
    log_msg(2, "> version:      %i.%u.%u\n", (int)(cap.version >> 16), (cap.version >> 8) & 0xFFu,
            cap.version & 0xFFu);
    /* The card name, cut to 32 characters, labels this slot in the streaming and QBUF log lines. */
    snprintf(slot->name, sizeof slot->name, "%.32s", (const char*)cap.card);
}

static void enumerate_inputs(void) {
    const struct device_slot* slot = current_slot();
    /* Indexes 0, 1, 2 and so on are asked for until the driver answers EINVAL. The inputs are only
       logged here, and select_input makes the choice. */
    for (int index = 0;; ++index) {
        struct v4l2_input input;
        memset(&input, 0, sizeof input);
        input.index = (unsigned int)index;
        log_msg(1, "VIDIOC_ENUMINPUT (index=%i)\n", index);
        if (ioctl(slot->fd, VIDIOC_ENUMINPUT, &input) != 0) {
            if (errno != EINVAL) die("VIDIOC_ENUMINPUT failed");
            /* EINVAL is the end of the list, not a failure for a later message to report. */
            errno = 0;
            return;
        }
        log_msg(2, "> index:        %i\n", (int)input.index);
        log_msg(2, "> name:         `%.32s'\n", (const char*)input.name);
        log_msg(2, "> type:         %s\n", value_name((int)input.type, input_type_names));
        log_msg(2, "> audioset:     %i\n", (int)input.audioset);
        log_msg(2, "> tuner:        %i\n", (int)input.tuner);
        log_msg(2, "> std:          %lli\n", (long long)input.std);
        log_msg(2, "> status:       0x%08X\n", input.status);
        log_msg(2, "> capabilities: 0x%08X\n", input.capabilities);
        log_msg(2, "> reserved[0]:  0x%08X\n", input.reserved[0]);
        log_msg(2, "> reserved[1]:  0x%08X\n", input.reserved[1]);
        log_msg(2, "> reserved[2]:  0x%08X\n", input.reserved[2]);
    }
}

/* Input 0 is always selected, whatever enumerate_inputs listed. */
static void select_input(void) {
    int input = 0;
    log_msg(1, "VIDIOC_S_INPUT <- %i\n", input);
    dev_ioctl("VIDIOC_S_INPUT", VIDIOC_S_INPUT, &input);
}

static void set_format(void) {
    struct device_slot* slot = current_slot();
    log_msg(0, "itd_vidioc_fmt\n");
    struct v4l2_format format;
    memset(&format, 0, sizeof format);
    /* The type comes from the request that set_up filled in, because set_format runs before
       request_buffers. */
    format.type = slot->request.type;
    parse_format_option(format_option, &format);
    log_msg(0, "VIDIOC_S_FMT\n");
    print_format(0, &format, '<');
    dev_ioctl("VIDIOC_S_FMT", VIDIOC_S_FMT, &format);
    log_msg(0, "VIDIOC_S_FMT ioctl\n");
    /* The format is kept as the driver returned it from VIDIOC_S_FMT, which may adjust it. The
       USERPTR buffers are sized from its sizeimage. */
    slot->format = format;
    print_format(2, &slot->format, '>');
}

static void request_buffers(void) {
    struct device_slot* slot = current_slot();
    /* After VIDIOC_REQBUFS, request.count holds the count the driver granted. That count bounds
       the prepare and queue loops. */
    parse_reqbufs_option(reqbufs_option, &slot->request);
    log_msg(1, "VIDIOC_REQBUFS\n");
    log_msg(2, ": count:   %i\n", (int)slot->request.count);
    log_msg(2, ": type:    %s\n", value_name((int)slot->request.type, buffer_type_names));
    log_msg(2, ": memory:  %s\n", value_name((int)slot->request.memory, memory_names));
    dev_ioctl("VIDIOC_REQBUFS", VIDIOC_REQBUFS, &slot->request);
    log_msg(2, "> count:   %i\n", (int)slot->request.count);
}

/* Queries buffer i and gives it memory: the device's own mapping, or an ION buffer one page larger
 * than the image so that the image can start at a page boundary. */
static void prepare_buffer(struct device_slot* slot, unsigned int i) {
    struct buffer_record* record = &slot->buffers[i];
    memset(record, 0, sizeof *record);
    record->buffer.type = slot->request.type;
    record->buffer.memory = slot->request.memory;
    record->buffer.index = i;
    log_msg(1, "VIDIOC_QUERYBUF index:%i\n", (int)i);
    /* QUERYBUF fills in length and m.offset, which the MMAP branch needs for its mapping. */
    dev_ioctl("VIDIOC_QUERYBUF", VIDIOC_QUERYBUF, &record->buffer);
    print_buffer(&record->buffer);

    if (slot->request.memory == V4L2_MEMORY_MMAP) {
        void* address = mmap(NULL, record->buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, slot->fd,
                             record->buffer.m.offset);
        if (address == MAP_FAILED) die("mmap failed");
        record->mmap_address = address;
        return;
    }
    const unsigned long page_size = (unsigned long)capture.page_size;
    /* sizeimage is rounded up to whole pages. For example, 460800 with 4096-byte pages becomes 113
       pages, 462848 bytes. */
    const unsigned long image_pages = (slot->format.fmt.pix.sizeimage + page_size - 1) & capture.page_mask;
    /* page_size - 1 extra bytes are enough. The first page boundary lies at most that far into the
       mapping, and at least image_pages bytes remain after it. The example gives 466943. */
    const size_t size = page_size + image_pages - 1;
    struct ion_buffer* ion = &capture.ion[i];
    if (ion_alloc(capture.ion_fd, size, 0, ION_HEAP_MASK, 0, &ion->handle) != 0) die("ion_alloc failed");
    unsigned char* address = 0;
    ion_map(capture.ion_fd, ion->handle, size, PROT_READ | PROT_WRITE, MAP_SHARED, 0, &address,
            &ion->share_fd);
    if (!address) die("malloc failed");
    memset(address, 0xFE, size);
    record->ion_address = address;
    /* The address is rounded up to the next page boundary. For example, 0x1234 with 4096-byte
       pages gives 0x2000. */
    record->user_pointer = ((unsigned long)address + page_size - 1) & capture.page_mask;
}

static void prepare_slot_buffers(void) {
    struct device_slot* slot = current_slot();
    /* Whatever the slot held before is released first, so preparing twice does not leak mappings. */
    release_buffers();
    if (slot->request.memory != V4L2_MEMORY_MMAP && slot->request.memory != V4L2_MEMORY_USERPTR)
        die("unsupported memory type");
    /* buffers[] and capture.ion[] hold RING_BUFFERS entries, so a larger granted count would index
       past them. */
    if (slot->request.count > RING_BUFFERS) die("too many ring buffers");
    for (unsigned int i = 0; i < slot->request.count; ++i)
        prepare_buffer(slot, i);
}

/* Each pass queues the lowest-numbered buffer not yet queued and returns once none are left. A
   repeated call therefore queues only unmarked buffers. */
static void queue_slot_buffers(void) {
    struct device_slot* slot = current_slot();
    for (unsigned int n = 0; n < slot->request.count; ++n) {
        unsigned int i = 0;
        while (i < slot->request.count && slot->buffers[i].queued)
            ++i;
        if (i == slot->request.count) return;
        struct buffer_record* record = &slot->buffers[i];
        struct v4l2_buffer buffer;
        memset(&buffer, 0, sizeof buffer);
        buffer.index = i;
        buffer.type = slot->request.type;
        buffer.memory = slot->request.memory;
        /* USERPTR gives the driver the page-aligned address with sizeimage as the length, not the
           larger ION size. MMAP needs only index, type and memory. */
        if (buffer.memory == V4L2_MEMORY_USERPTR) {
            buffer.m.userptr = record->user_pointer;
            buffer.length = slot->format.fmt.pix.sizeimage;
        } else if (buffer.memory != V4L2_MEMORY_MMAP) {
            die("unsupported capture memory");
        }
        log_msg(1, "VIDIOC_QBUF  %s,  index:%i \n", slot->name, (int)i);
        print_buffer(&buffer);
        dev_ioctl("VIDIOC_QBUF", VIDIOC_QBUF, &buffer);
        /* The buffer is marked only after QBUF succeeded, because a failure dies. */
        record->queued = 1;
    }
}

/* The sensor driver's state attribute: "1" the FPGA-update state, "0" the camera-run state. An
 * attribute that is not there is skipped. */
static void set_sensor_state(int fpga_update) {
    const int fd = open(sensor_state_attribute, O_WRONLY);
    if (fd > 0) {
        /* Two bytes are written: the digit and the newline. */
        const ssize_t written = write(fd, fpga_update ? "1\n" : "0\n", 2);
        if (fpga_update)
            printf("set state to fpga update ret=%d\n", (int)written);
        else
            printf("set state to camera run ret=%d\n", (int)written);
    }
    if (fd >= 0) close(fd);
}

static void load_fpga_firmware(void) {
    const int fd = open(fpga_load_attribute, O_WRONLY);
    /* The attribute gets "1\n", and the write's result is only logged. */
    const ssize_t written = write(fd, "1\n", 2);
    log_msg(1, "write err is %d\n", (int)written);
    if (fd >= 0) close(fd);
}

static void set_up(void) {
    log_msg(0, "v4l2_demo\n");
    /* ION is opened first, because prepare_buffer allocates through capture.ion_fd. */
    capture.ion_fd = ion_open();
    log_msg(0, "Open fd for  ion memory management (fd=%d).\n", capture.ion_fd);

    capture.page_size = sysconf(_SC_PAGESIZE);
    /* The mask clears the offset-in-page bits. 4096-byte pages give ~0xFFF, which prepare_buffer
       uses for rounding. */
    capture.page_mask = ~((unsigned long)capture.page_size - 1);
    if (gettimeofday(&capture.start_time, NULL) != 0) die("getting start time failed");
    /* Only this slot is configured and marked in_use. The loops below skip all the others, and
       capture.current must point at it before open_device. */
    struct device_slot* slot = &capture.slots[CAPTURE_SLOT];
    slot->in_use = 1;
    slot->request.count = 2;
    slot->request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    slot->request.memory = V4L2_MEMORY_USERPTR;
    verbosity = 2;
    capture.current = CAPTURE_SLOT;

    open_device();
    query_capabilities();
    enumerate_inputs();
    select_input();
    set_format();
    request_buffers();

    /* The slot owns the copy, and clean_up frees it. */
    slot->save_path = strdup(save_path);
    if (!slot->save_path) die("out of memory");
    log_msg(1, "======save file===\n");

    /* Every slot gets its buffers before any is queued, and all are queued before any stream
       starts. */
    for (int s = 0; s < DEVICE_SLOTS; ++s) {
        if (!capture.slots[s].in_use) continue;
        capture.current = s;
        prepare_slot_buffers();
    }
    for (int s = 0; s < DEVICE_SLOTS; ++s) {
        if (!capture.slots[s].in_use) continue;
        capture.current = s;
        queue_slot_buffers();
    }

    /* The sensor stays in its FPGA-update state through the stream start and the firmware load,
       and only then returns to the run state. */
    set_sensor_state(1);
    for (int s = 0; s < DEVICE_SLOTS; ++s) {
        if (!capture.slots[s].in_use) continue;
        capture.current = s;
        set_streaming(1);
    }
    load_fpga_firmware();
    set_sensor_state(0);
}

int v4l2_demo(void) {
    /* Zeroed before the jump target and the ION descriptor are set, so that neither is lost. */
    reset_state();
    /* setjmp returns 0 on the first pass. die() makes it return 1, and whatever set_up had
       acquired stays in capture for v4l2_cleanup to release. */
    if (setjmp(die_target)) {
        die_target_set = 0;
        return 1;
    }
    /* The flag is raised only while this frame's jump target is valid. A die() outside a step
       exits instead. */
    die_target_set = 1;
    set_up();
    die_target_set = 0;
    return 0;
}

static void clean_up(void) {
    log_msg(0, "v4l2_cleanup\n");
    /* Frames are written out before any stream stops or any memory goes. */
    for (int s = 0; s < DEVICE_SLOTS; ++s)
        write_saved_frames(&capture.slots[s]);
    /* Every stream stops before any buffer memory goes: the driver may still write into queued
     * user pointers while it streams. */
    for (int s = 0; s < DEVICE_SLOTS; ++s) {
        /* This is set per slot because set_streaming acts on the current slot. */
        capture.current = s;
        if (capture.slots[s].streaming) set_streaming(0);
    }
    /* Slot 0 comes first, so the shared ION buffers are freed in the first pass, after every
       stream has stopped. */
    for (int s = 0; s < DEVICE_SLOTS; ++s) {
        struct device_slot* slot = &capture.slots[s];
        capture.current = s;
        release_buffers();
        free_saved_frames(slot);
        close_device();
        free(slot->save_path);
        slot->save_path = NULL;
    }
    /* /dev/ion is closed last, after release_buffers has freed every ION handle through it. */
    if (capture.ion_fd >= 0) {
        close(capture.ion_fd);
        capture.ion_fd = -1;
    }
}

int v4l2_cleanup(void) {
    if (setjmp(die_target)) {
        die_target_set = 0;
        return 1;
    }
    die_target_set = 1;
    clean_up();
    die_target_set = 0;
    return 0;
}

/* argv[0] replaces the default name only when it is present. */
int devcapture_main(int argc, char** argv) {
    if (argc > 0 && argv[0]) program_name = argv[0];
    log_msg(0, "Starting %s\n", program_name);
    /* v4l2_demo returns 0 or 1, so the clean-up runs whether the set-up finished or died. */
    if (v4l2_demo() >= 0) v4l2_cleanup();
    return 1;
}
