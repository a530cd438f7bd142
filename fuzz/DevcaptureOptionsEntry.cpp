#include <linux/videodev2.h>

#include <string>

#include "FuzzEntries.h"
#include "die_trap.h"

namespace morvexfuzz {

// An option string of devcapture's command line ("name=value,..."), read as the format and as the
// buffer request options. devcapture ends on an option it cannot read (die); the traps jump back
// here instead, so one process reads any number of inputs.
int devcaptureOptions(const uint8_t* data, std::size_t size) {
    const std::string option(reinterpret_cast<const char*>(data), size);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    trap_parse_format(option.c_str(), &format);
    v4l2_requestbuffers request{};
    trap_parse_reqbufs(option.c_str(), &request);
    return 0;
}

}  // namespace morvexfuzz
