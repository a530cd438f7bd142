/* Frames kept by a device slot, written to files at clean-up. */
#include "frame_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "log.h"
#include "options.h"

/* This is the longest save path accepted. The name buffer adds 64 bytes for the suffix and
   numbers. */
enum { MAX_SAVE_PATH = 250 };

/* Frames in the four 10-bit Bayer orders or 12-bit BGGR are written as PGM, and every other format
   as raw .yuv. */
static int is_pgm_format(unsigned int format) {
    return format == V4L2_PIX_FMT_SBGGR10 || format == V4L2_PIX_FMT_SGBRG10 ||
           format == V4L2_PIX_FMT_SGRBG10 || format == V4L2_PIX_FMT_SRGGB10 || format == V4L2_PIX_FMT_SBGGR12;
}

void write_saved_frames(const struct device_slot* slot) {
    /* A slot with no frames or no save path writes nothing, so clean_up can call this for every
       slot. */
    if (slot->saved_count <= 0 || !slot->save_path) return;
    if (strlen(slot->save_path) > MAX_SAVE_PATH) die("too long filename");
    for (int i = 0; i < slot->saved_count; ++i) {
        const struct saved_frame* frame = &slot->saved[i];
        const int pgm = is_pgm_format(frame->pixel_format);
        /* Room for the longest path and the widest numbers; still checked, never cut. */
        char name[MAX_SAVE_PATH + 64];
        /* For example, save path /tmp/mainpath with the third frame at 480x480 in YUYV gives
           /tmp/mainpath_480x480_002.yuv. */
        const int n = snprintf(name, sizeof name, "%s_%dx%d_%03i.%s", slot->save_path, frame->width,
                               frame->height, i, pgm ? "pgm" : "yuv");
        if (n < 0 || (size_t)n >= sizeof name) die("too long filename");
        FILE* file = fopen(name, "wb");
        if (!file) die("can not open file `%s'", name);
        /* The header declares maxval 65535, so readers take two bytes per sample. The frame data
           follows unchanged. */
        if (pgm && fprintf(file, "P5\n%d %d\n%d\n", frame->width, frame->height, 65535) < 0) {
            fclose(file);
            die("failed to write data to file");
        }
        /* The file is closed before die() because die() never returns here. */
        if (fwrite(frame->data, 1, frame->size, file) != frame->size) {
            fclose(file);
            die("failed to write data to file");
        }
        if (fclose(file) != 0) die("failed to close file");
        log_msg(1, "Writing buffer #%03i (%zu bytes) format %s to `%s'\n", i, frame->size,
                value_name((int)frame->pixel_format, pixel_format_names), name);
    }
}

/* Each frame's data is freed, then the array. The count and pointer are zeroed so that later calls
   to either function find nothing. */
void free_saved_frames(struct device_slot* slot) {
    for (int i = 0; i < slot->saved_count; ++i)
        free(slot->saved[i].data);
    free(slot->saved);
    slot->saved = 0;
    slot->saved_count = 0;
}
