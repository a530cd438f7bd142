/* The capture set-up and FPGA load sequence, and its clean-up. */
#ifndef DEVCAPTURE_CAPTURE_H
#define DEVCAPTURE_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up the capture device, streams and has the FPGA load its firmware: 0, or 1 after die(). */
int v4l2_demo(void);

/* Stops streaming and releases every buffer and descriptor: 0, or 1 after die(). */
int v4l2_cleanup(void);

/* The whole program: both steps; the exit status is always 1. */
int devcapture_main(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
