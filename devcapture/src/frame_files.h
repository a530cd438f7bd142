/* Frames kept by a device slot, written to files at clean-up. */
#ifndef DEVCAPTURE_FRAME_FILES_H
#define DEVCAPTURE_FRAME_FILES_H

#include "capture_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "<save path>_<w>x<h>_<nnn>.pgm" (16-bit PGM) for the 10- and 12-bit Bayer formats, ".yuv" with the
 * raw bytes for every other format. */
void write_saved_frames(const struct device_slot* slot);
void free_saved_frames(struct device_slot* slot);

#ifdef __cplusplus
}
#endif

#endif
