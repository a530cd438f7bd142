// morvex-vcam: a virtual camera on the virtual USB bus.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "model/CameraState.h"
#include "stream/SceneStreamSource.h"
#include "usb/UsbCameraDevice.h"
#include "usb/UsbHidDevice.h"

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: morvex-vcam [options]\n"
                 "A virtual time-of-flight camera attached to the virtual USB bus.\n"
                 "\n"
                 "Options:\n"
                 "  --model NAME          camera model: %s (default VEXA_N)\n"
                 "  --serial TEXT         serial number, 1 to 32 of [A-Za-z0-9._-] (default MV0000001)\n"
                 "  --fps N               frame rate of the stream (default 30)\n"
                 "  --bus DIR             bus folder (default %s; MORVEX_USB_BUS sets it)\n"
                 "  --codec NAME          colour stream: jpeg or h264 (default jpeg)\n"
                 "  --unplug-after N      detach from the bus after N frames\n"
                 "  --refuse-commands     refuse every extension-unit request\n"
                 "  --mute-commands       never answer extension-unit requests\n"
                 "  --zero-probe          answer 0 bytes to the size probe of a get\n"
                 "  --oversize-blocks[=N] append a depth block of N payload bytes to every frame\n"
                 "                        (default 8696254, more than a reader's buffer)\n"
                 "HID interface (VEXA_K, HID_CONTROL, the HID-only upgrade interface):\n"
                 "  --hid-mute            acknowledge output reports, never answer them\n"
                 "  --hid-delay MS        answer each report MS milliseconds late\n"
                 "  --hid-other-first     send an answer to another command before each answer\n"
                 "  --hid-overcount       answer with a count byte of 255\n"
                 "  --upgrade-states LIST upgrade states to report, one per read, the last one\n"
                 "                        staying: STATE:VALUE[:EXTRA],... (numbers 0 to 255)\n"
                 "  --no-upgrade          report that upgrading is not supported\n"
                 "  --help                show this text\n",
                 vcam::cameraModelNames().c_str(), host::usbBusFolder().c_str());
}

bool parseNumber(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

// "3:40,3:100,4:1" -> (3, 40, 0), (3, 100, 0), (4, 1, 0).
bool parseUpgradeStates(const char* text, std::deque<vcam::CameraState::UpgradeReport>* out) {
    std::string list(text);
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        unsigned long parts[3] = {0, 0, 0};
        std::size_t n = 0, from = 0;
        bool whole = false;  // the item ended after at most three numbers
        while (n < 3 && !whole) {
            const std::size_t colon = std::min(item.find(':', from), item.size());
            if (!parseNumber(item.substr(from, colon - from).c_str(), 255, &parts[n])) return false;
            ++n;
            whole = colon == item.size();
            from = colon + 1;
        }
        if (n < 2 || !whole) return false;
        out->push_back({uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2])});
        at = end + 1;
    }
    return !out->empty();
}

}  // namespace

int main(int argc, char** argv) {
    enum {
        kModel = 1,
        kSerial,
        kFps,
        kBus,
        kCodec,
        kUnplug,
        kRefuse,
        kMute,
        kZeroProbe,
        kOversize,
        kHidMute,
        kHidDelay,
        kHidOtherFirst,
        kHidOvercount,
        kUpgradeStates,
        kNoUpgrade,
        kHelp
    };
    static const option kOptions[] = {
        {"model", required_argument, nullptr, kModel},
        {"serial", required_argument, nullptr, kSerial},
        {"fps", required_argument, nullptr, kFps},
        {"bus", required_argument, nullptr, kBus},
        {"codec", required_argument, nullptr, kCodec},
        {"unplug-after", required_argument, nullptr, kUnplug},
        {"refuse-commands", no_argument, nullptr, kRefuse},
        {"mute-commands", no_argument, nullptr, kMute},
        {"zero-probe", no_argument, nullptr, kZeroProbe},
        {"oversize-blocks", optional_argument, nullptr, kOversize},
        {"hid-mute", no_argument, nullptr, kHidMute},
        {"hid-delay", required_argument, nullptr, kHidDelay},
        {"hid-other-first", no_argument, nullptr, kHidOtherFirst},
        {"hid-overcount", no_argument, nullptr, kHidOvercount},
        {"upgrade-states", required_argument, nullptr, kUpgradeStates},
        {"no-upgrade", no_argument, nullptr, kNoUpgrade},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };

    std::string modelName = "VEXA_N";
    vcam::ColourCodec codec = vcam::ColourCodec::Jpeg;
    std::string serial = "MV0000001";
    vcam::UsbCameraOptions options;
    unsigned long unplugAfter = 0;
    unsigned long oversize = 0;
    bool refuse = false;
    bool mute = false;
    bool zeroProbe = false;
    bool hidMute = false;
    unsigned long hidDelay = 0;
    bool hidOtherFirst = false;
    bool hidOvercount = false;
    bool noUpgrade = false;
    std::deque<vcam::CameraState::UpgradeReport> upgradeStates;

    for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        unsigned long value = 0;
        switch (c) {
            case kModel:
                modelName = optarg;
                break;
            case kSerial:
                serial = optarg;
                break;
            case kFps:
                if (!parseNumber(optarg, 1000, &value) || value == 0) {
                    std::fprintf(stderr, "morvex-vcam: --fps takes 1 to 1000\n");
                    return 2;
                }
                options.fps = double(value);
                break;
            case kBus:
                options.busFolder = optarg;
                break;
            case kCodec:
                if (std::strcmp(optarg, "jpeg") == 0) {
                    codec = vcam::ColourCodec::Jpeg;
                } else if (std::strcmp(optarg, "h264") == 0) {
                    codec = vcam::ColourCodec::H264;
                } else {
                    std::fprintf(stderr, "morvex-vcam: --codec takes jpeg or h264\n");
                    return 2;
                }
                break;
            case kUnplug:
                if (!parseNumber(optarg, 0xFFFFFFFFul, &unplugAfter) || unplugAfter == 0) {
                    std::fprintf(stderr, "morvex-vcam: --unplug-after takes a positive number\n");
                    return 2;
                }
                break;
            case kRefuse:
                refuse = true;
                break;
            case kMute:
                mute = true;
                break;
            case kZeroProbe:
                zeroProbe = true;
                break;
            case kOversize:
                oversize = 8696254;
                if (optarg != nullptr && (!parseNumber(optarg, 0xFFFFFF, &oversize) || oversize == 0)) {
                    std::fprintf(stderr, "morvex-vcam: --oversize-blocks takes 1 to 16777215\n");
                    return 2;
                }
                break;
            case kHidMute:
                hidMute = true;
                break;
            case kHidDelay:
                if (!parseNumber(optarg, 60000, &hidDelay)) {
                    std::fprintf(stderr, "morvex-vcam: --hid-delay takes 0 to 60000\n");
                    return 2;
                }
                break;
            case kHidOtherFirst:
                hidOtherFirst = true;
                break;
            case kHidOvercount:
                hidOvercount = true;
                break;
            case kUpgradeStates:
                if (!parseUpgradeStates(optarg, &upgradeStates)) {
                    std::fprintf(stderr, "morvex-vcam: --upgrade-states takes STATE:VALUE[:EXTRA],...\n");
                    return 2;
                }
                break;
            case kNoUpgrade:
                noUpgrade = true;
                break;
            case kHelp:
                printUsage(stdout);
                return 0;
            default:
                printUsage(stderr);
                return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "morvex-vcam: unexpected argument '%s'\n", argv[optind]);
        return 2;
    }
    const vcam::CameraModelInfo* model = vcam::findCameraModel(modelName);
    if (model == nullptr) {
        std::fprintf(stderr, "morvex-vcam: unknown model '%s' (%s)\n", modelName.c_str(),
                     vcam::cameraModelNames().c_str());
        return 2;
    }
    if (!host::isValidSerial(serial)) {
        std::fprintf(stderr, "morvex-vcam: serial '%s' is not 1 to 32 of [A-Za-z0-9._-]\n", serial.c_str());
        return 2;
    }

    // Signals are taken synchronously below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vcam::CameraModel camera(model->deviceType, serial);
    camera.Update([&](vcam::CameraState& s) {
        if (noUpgrade) s.upgradeSupported = 0;
        s.upgradeScript = upgradeStates;
    });
    vcam::SceneStreamOptions streamOptions;
    streamOptions.codec = codec;
    vcam::SceneStreamSource stream(streamOptions);
    vcam::UsbCameraDevice device(camera, stream, options);
    device.Faults().unplugAfterFrames = uint32_t(unplugAfter);
    device.Faults().refuseCommands = refuse;
    device.Faults().muteCommands = mute;
    device.Faults().zeroLengthProbe = zeroProbe;
    device.Faults().oversizeBlockBytes = uint32_t(oversize);
    const bool video = (model->interfaces & vcam::kVideoInterface) != 0;
    std::unique_ptr<vcam::UsbHidDevice> hid;
    if ((model->interfaces & vcam::kHidInterface) != 0) {
        vcam::UsbHidOptions hidOptions;
        hidOptions.busFolder = options.busFolder;
        hid = std::make_unique<vcam::UsbHidDevice>(camera, hidOptions);
        hid->Faults().muteReplies = hidMute;
        hid->Faults().replyDelayMs = uint32_t(hidDelay);
        hid->Faults().otherReplyFirst = hidOtherFirst;
        hid->Faults().overCount = hidOvercount;
    }

    if (video) {
        if (const int rc = device.Attach(); rc != 0) {
            std::fprintf(stderr, "morvex-vcam: cannot attach to %s: %s\n", device.BusFolder().c_str(),
                         std::strerror(-rc));
            return 1;
        }
        std::printf("%s %s attached as %s/%s\n", model->name, serial.c_str(), device.BusFolder().c_str(),
                    device.DevicePath().c_str());
    }
    if (hid) {
        if (const int rc = hid->Attach(); rc != 0) {
            std::fprintf(stderr, "morvex-vcam: cannot attach the HID interface to %s: %s\n",
                         device.BusFolder().c_str(), std::strerror(-rc));
            return 1;
        }
        if (video) hid->FollowUnplugOf(&device);
        std::printf("%s %s attached as %s/%s\n", model->name, serial.c_str(), device.BusFolder().c_str(),
                    hid->DevicePath().c_str());
    }
    std::fflush(stdout);

    const timespec slice{0, 100 * 1000 * 1000};
    while (video ? device.IsAttached() : hid->IsAttached()) {
        if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) break;
    }
    if (hid) hid->Detach();
    device.Detach();
    if (video) {
        std::printf("%s %s detached after %u frames\n", model->name, serial.c_str(), device.SamplesSent());
    } else {
        std::printf("%s %s detached after %u reports\n", model->name, serial.c_str(), hid->ReportsServed());
    }
    return 0;
}
