/* The capture program's state: one instance, zeroed at the start of the set-up step. */
#ifndef DEVCAPTURE_CAPTURE_STATE_H
#define DEVCAPTURE_CAPTURE_STATE_H

#include <stddef.h>
#include <sys/time.h>

#include <linux/videodev2.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DEVICE_SLOTS = 6,
    RING_BUFFERS = 20,
    CARD_NAME_LENGTH = 32,
};

struct ion_buffer {
    int share_fd; /* the buffer's shareable descriptor from the map request */
    int handle;
};

struct buffer_record {
    struct v4l2_buffer buffer;
    void* mmap_address;         /* MMAP memory: the mapping of the device's buffer */
    unsigned char* ion_address; /* USERPTR memory: the ION mapping ... */
    unsigned long user_pointer; /* ... and its first page boundary, handed to the driver */
    int queued;
};

struct saved_frame {
    int width;
    int height;
    unsigned int pixel_format;
    unsigned char* data; /* owned */
    size_t size;
};

struct device_slot {
    int fd;
    char* save_path; /* owned */
    struct v4l2_format format;
    struct v4l2_requestbuffers request;
    struct buffer_record buffers[RING_BUFFERS];
    int saved_count;
    struct saved_frame* saved; /* owned */
    char name[CARD_NAME_LENGTH + 1];
    int streaming;
    int in_use;
};

struct capture_state {
    struct timeval start_time;
    long page_size;
    unsigned long page_mask;
    int ion_fd; /* -1 while /dev/ion is not open */
    struct ion_buffer ion[RING_BUFFERS];
    struct device_slot slots[DEVICE_SLOTS];
    int current;
};

extern struct capture_state capture;

#if defined(__arm__) && !defined(__cplusplus)
/* The camera's 32-bit ARM with its 32-bit time: the driver's buffer record is 68 bytes there. */
_Static_assert(sizeof(struct v4l2_buffer) == 68, "v4l2_buffer on 32-bit ARM");
#endif

#ifdef __cplusplus
}
#endif

#endif
