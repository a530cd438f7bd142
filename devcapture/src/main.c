/* devcapture: prepares the camera's capture device and has the FPGA load its firmware. It takes no
 * options and always ends with status 1. */
#include "capture.h"

int main(int argc, char** argv) {
    return devcapture_main(argc, argv);
}
