// What a whole devcapture run against the faked kernel must look like: the system calls in order and
// the lines printed at the default verbosity. Written out from the capture sequence, not from the code.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace expected {

// The last path component also names the fake descriptor in the trace; see attributeWrite.
inline const std::string kSensorState = "/sys/devices/10260000.i2c/i2c-3/3-0064/addi903x_dev_state";
inline const std::string kFpgaLoad = "/sys/devices/10240000.i2c/i2c-1/1-0040/xo3lf2100_load_fw";

// 480x480 YUYV is 460800 bytes: 113 pages rounded up, plus one page less one byte of room to start
// at a page boundary.
inline constexpr int kBufferSize = 466943;
// 480 × 480 pixels at two bytes each in YUYV. The buffer size above is 113 × 4096 = 462848 plus
// 4095, which gives 466943.
inline constexpr int kImageSize = 460800;

// Input enumeration stops when index 1 returns EINVAL. The REQBUFS line echoes the count the
// driver granted back to the request for 4.
inline std::vector<std::string> traceUntilBuffers(int granted) {
    return {
        "open /dev/ion O_RDWR = ion",
        "open /dev/video5 O_RDWR = video",
        "ioctl video VIDIOC_QUERYCAP = 0",
        "ioctl video VIDIOC_ENUMINPUT index=0 = 0",
        "ioctl video VIDIOC_ENUMINPUT index=1 = -1 EINVAL",
        "ioctl video VIDIOC_S_INPUT 0 = 0",
        "ioctl video VIDIOC_S_FMT type=1 480x480 pixelformat=0x56595559 sizeimage=460800 = 0",
        "ioctl video VIDIOC_REQBUFS count=4 type=1 memory=2 = 0 granted=" + std::to_string(granted),
    };
}

inline std::vector<std::string> bufferSetUp(int i) {
    // The fake kernel numbers handles, ION descriptors and mappings from 1. For example, buffer 0
    // uses handle 1, ion-buf1 and ion-map1.
    const std::string k = std::to_string(i + 1);
    return {
        "ioctl video VIDIOC_QUERYBUF index=" + std::to_string(i) + " = 0",
        "ioctl ion ION_IOC_ALLOC len=466943 align=0 heap_id_mask=0x10 flags=0 = 0 handle=" + k,
        "ioctl ion ION_IOC_MAP handle=" + k + " = 0 fd=ion-buf" + k,
        "mmap64 ion-buf" + k + " length=466943 prot=RW flags=SHARED offset=0 = ion-map" + k,
    };
}

inline std::string queueBuffer(int i) {
    // The queued length is the 460800-byte image, not the larger ION allocation, and the pointer
    // is the start of mapping i+1.
    return "ioctl video VIDIOC_QBUF index=" + std::to_string(i) + " type=1 memory=USERPTR userptr=ion-map" +
           std::to_string(i + 1) + "+0 length=460800 = 0";
}

inline std::vector<std::string> attributeWrite(const std::string& path, const char* value) {
    // For example, kSensorState yields the descriptor name "addi903x_dev_state". The write returns
    // 2, the value byte plus its newline.
    const std::string base = path.substr(path.rfind('/') + 1);
    return {"open " + path + " O_WRONLY = " + base, "write " + base + " \"" + value + "\\n\" = 2",
            "close " + base + " = 0"};
}

inline void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// The whole run: set-up with `buffers` queued, sensor to FPGA update, stream on, firmware load, sensor
// back to run; then the clean-up: stream off before any buffer goes, ION buffers, device, allocator.
inline std::vector<std::string> wholeTrace(int buffers) {
    // Every buffer is queried, allocated and mapped before any of them is queued.
    std::vector<std::string> t = traceUntilBuffers(buffers);
    for (int i = 0; i < buffers; ++i)
        append(t, bufferSetUp(i));
    for (int i = 0; i < buffers; ++i)
        t.push_back(queueBuffer(i));
    append(t, attributeWrite(kSensorState, "1"));
    t.push_back("ioctl video VIDIOC_STREAMON type=1 = 0");
    append(t, attributeWrite(kFpgaLoad, "1"));
    append(t, attributeWrite(kSensorState, "0"));
    t.push_back("ioctl video VIDIOC_STREAMOFF type=1 = 0");
    // Each handle is freed before its descriptor is closed, and all of this comes after STREAMOFF.
    for (int i = 0; i < buffers; ++i) {
        const std::string k = std::to_string(i + 1);
        t.push_back("ioctl ion ION_IOC_FREE handle=" + k + " = 0");
        t.push_back("close ion-buf" + k + " = 0");
    }
    t.push_back("close video = 0");
    t.push_back("close ion = 0");
    return t;
}

inline std::string hexAddress(unsigned long address) {
    char text[32];
    // The address is uppercase hex padded to at least eight digits. For example, 0x1F000 prints as
    // "0x0001F000".
    std::snprintf(text, sizeof text, "0x%08lX", address);
    return text;
}

// field and userptr depend on where the dump is printed: QUERYBUF dumps show field 1 and a null
// pointer, while QBUF dumps show field 0 and the queued address.
inline std::vector<std::string> bufferDump(int i, int field, const std::string& userptr) {
    return {
        "> index:     " + std::to_string(i),
        "> type:      VIDEO_CAPTURE [1]",
        "> bytesused: 0",
        "> flags:     0x00000000",
        "> field:     " + std::to_string(field),
        "> timestamp: 0.000000",
        "> timecode:  type:0 flags:0x0 00:00:00.0",
        "> sequence:  0",
        "> memory:    USERPTR [2]",
        "> userptr:   " + userptr,
        "> length:    460800",
    };
}

// Standard output of a whole run; `userptrs` are the addresses queued, one per buffer.
inline std::vector<std::string> wholeOutput(const std::string& program, int ionFd,
                                            const std::vector<std::string>& userptrs) {
    // The granted count printed after REQBUFS is taken from the number of addresses given, so
    // userptrs must hold one entry per granted buffer.
    std::vector<std::string> o = {
        "Starting " + program,
        "v4l2_demo",
        "Open fd for  ion memory management (fd=" + std::to_string(ionFd) + ").",
        "OPEN video device `/dev/video5'",
        "VIDIOC_QUERYCAP",
        "> driver:       `fake-csi'",
        "> card:         `tof-capture'",
        "> bus_info:     `platform:10250000.csi'",
        "> version:      4.4.194",
        "VIDIOC_ENUMINPUT (index=0)",
        "> index:        0",
        "> name:         `ToF sensor'",
        "> type:         V4L2_INPUT_TYPE_CAMERA [2]",
        "> audioset:     0",
        "> tuner:        0",
        "> std:          0",
        "> status:       0x00000000",
        "> capabilities: 0x00000000",
        "> reserved[0]:  0x00000000",
        "> reserved[1]:  0x00000000",
        "> reserved[2]:  0x00000000",
        "VIDIOC_ENUMINPUT (index=1)",
        "VIDIOC_S_INPUT <- 0",
        "itd_vidioc_fmt",
        "VIDIOC_S_FMT",
        "< type:          VIDEO_CAPTURE [1]",
        "< width:         480",
        "< height:        480",
        "< pixelformat:   YUYV [0x56595559]",
        "< field:         0",
        "< bytesperline:  0",
        "< sizeimage:     460800",
        "< colorspace:    0",
        "< priv:          0",
        "VIDIOC_S_FMT ioctl",
        "> type:          VIDEO_CAPTURE [1]",
        "> width:         480",
        "> height:        480",
        "> pixelformat:   YUYV [0x56595559]",
        "> field:         1",
        "> bytesperline:  960",
        "> sizeimage:     460800",
        "> colorspace:    8",
        "> priv:          0",
        "VIDIOC_REQBUFS",
        ": count:   4",
        ": type:    VIDEO_CAPTURE [1]",
        ": memory:  USERPTR [2]",
        "> count:   " + std::to_string(userptrs.size()),
        "======save file===",
    };
    for (size_t i = 0; i < userptrs.size(); ++i) {
        o.push_back("VIDIOC_QUERYBUF index:" + std::to_string(i));
        append(o, bufferDump(int(i), 1, "0x00000000"));
        o.push_back("run ion_alloc");
    }
    for (size_t i = 0; i < userptrs.size(); ++i) {
        o.push_back("VIDIOC_QBUF  tof-capture,  index:" + std::to_string(i) + " ");
        append(o, bufferDump(int(i), 0, userptrs[i]));
    }
    // The "ret=2" lines report the two bytes each sensor-state write returned.
    append(o, {
                  "set state to fpga update ret=2",
                  "VIDIOC_STREAMON (type=VIDEO_CAPTURE [1]  tof-capture)",
                  "write err is 2",
                  "set state to camera run ret=2",
                  "v4l2_cleanup",
                  "VIDIOC_STREAMOFF (type=VIDEO_CAPTURE [1]  tof-capture)",
                  "CLOSED video device",
              });
    return o;
}

}  // namespace expected
