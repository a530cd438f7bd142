// morvex-vcam: a virtual camera on the virtual USB bus, or a network camera on loopback.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "model/CameraState.h"
#include "net/NetworkCameraDevice.h"
#include "stream/SceneStreamSource.h"
#include "usb/UsbCameraDevice.h"
#include "usb/UsbHidDevice.h"

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: morvex-vcam [options]\n"
                 "A virtual time-of-flight camera attached to the virtual USB bus, or (VEXA_P,\n"
                 "VEXA_Plite) announced on 127.255.255.255:9007 and served on 127.0.0.1.\n"
                 "\n"
                 "Options:\n"
                 "  --model NAME          camera model: %s, VEXA_P, VEXA_Plite (default VEXA_N)\n"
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
                 "Network models:\n"
                 "  --session N           session index served: ports 9008+10N and 9009+10N (default 0)\n"
                 "  --tof N               sessions announced (default N+1)\n"
                 "  --rgb N               sessions with colour announced (default 1)\n"
                 "  --state N             camera state announced (default: 1 while a host is connected)\n"
                 "  --close-mid-frame     close the data link half-way through the first frame\n"
                 "  --oversize-messages=N send a data message of N bytes before every frame\n"
                 "  --no-announce         never announce the camera\n"
                 "  --net-delay MS        answer each command MS milliseconds late\n"
                 "  --net-byte-gap MS     send each answer one byte at a time, MS milliseconds apart\n"
                 "  --tftp-port N         UDP port of the PC's TFTP server an upgrade flag fetches\n"
                 "                        update.img from (default 69)\n"
                 "Answers (network command channel, HID input reports):\n"
                 "  --drop-answer [GROUP:]N  never send the Nth answer (of command group GROUP)\n"
                 "  --answer-twice        send every answer twice\n"
                 "  --late-command GROUP:MS  answer command group GROUP MS milliseconds late, the\n"
                 "                        others at once\n"
                 "  --swap-answer N       send the Nth answer after the one that follows it\n"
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

// "N" or "A:N": a number, or two separated by a colon (first absent: none).
bool parsePair(const char* text, unsigned long maxFirst, unsigned long maxSecond, std::optional<unsigned long>* first,
               unsigned long* second) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        first->reset();
        return parseNumber(text, maxSecond, second);
    }
    unsigned long a = 0;
    if (!parseNumber(std::string(text, colon).c_str(), maxFirst, &a)) return false;
    *first = a;
    return parseNumber(colon + 1, maxSecond, second);
}

// The answer faults as the command line gives them, for either front.
struct AnswerSwitches {
    int dropCommand = vcam::AnswerFaults::kAnyCommand;
    uint32_t dropNth = 0;
    bool twice = false;
    int lateCommand = vcam::AnswerFaults::kNoCommand;
    uint32_t lateMs = 0;
    uint32_t swapNth = 0;

    void ApplyTo(vcam::AnswerFaults& f) const {
        f.dropCommand = dropCommand;
        f.dropNth = dropNth;
        f.answerTwice = twice;
        f.lateCommand = lateCommand;
        f.lateCommandMs = lateMs;
        f.swapNth = swapNth;
    }
};

// The host's text with anything unprintable replaced.
std::string printable(std::string text) {
    for (char& ch : text)
        if (ch < 0x20 || ch > 0x7E) ch = '?';
    return text;
}

// The network front's fault switches as the command line gives them.
struct NetFaultSwitches {
    bool mute = false;
    bool closeMidFrame = false;
    uint32_t oversizeMessages = 0;
    bool noAnnounce = false;
    uint32_t replyDelayMs = 0;
    uint32_t replyByteGapMs = 0;
};

int runNetworkCamera(vcam::CameraModel& camera, vcam::SceneStreamSource& stream,
                     const vcam::NetworkCameraOptions& options, const std::string& modelName,
                     const sigset_t& stopSignals, const NetFaultSwitches& faults, const AnswerSwitches& answers) {
    vcam::NetworkCameraOptions withReport = options;
    withReport.onFetched = [&modelName, &camera, file = options.tftpFile](const vcam::TftpFetchStatus& s) {
        if (s.state == vcam::TftpFetchStatus::Done) {
            std::printf("%s %s fetched %s from %s: %zu bytes, crc32 %08x\n", modelName.c_str(),
                        camera.Serial().c_str(), file.c_str(), printable(s.from).c_str(), s.data.size(),
                        unsigned(s.crc32));
        } else {
            std::printf("%s %s could not fetch %s from %s: %s\n", modelName.c_str(), camera.Serial().c_str(),
                        file.c_str(), printable(s.from).c_str(), printable(s.error).c_str());
        }
        std::fflush(stdout);
    };
    vcam::NetworkCameraDevice device(camera, stream, withReport);
    device.Faults().muteCommands = faults.mute;
    device.Faults().closeMidFrame = faults.closeMidFrame;
    device.Faults().oversizeMessageBytes = faults.oversizeMessages;
    device.Faults().stopAnnouncing = faults.noAnnounce;
    device.Faults().replyDelayMs = faults.replyDelayMs;
    device.Faults().replyByteGapMs = faults.replyByteGapMs;
    answers.ApplyTo(device.Faults().answers);
    if (const int rc = device.Start(); rc != 0) {
        std::fprintf(stderr, "morvex-vcam: cannot serve session %d on 127.0.0.1:%u: %s\n",
                     options.firstSession, device.CommandPort(options.firstSession), std::strerror(-rc));
        return 1;
    }
    std::printf("%s %s serving session %d on 127.0.0.1:%u/%u\n", modelName.c_str(), camera.Serial().c_str(),
                options.firstSession, device.CommandPort(options.firstSession),
                device.DataPort(options.firstSession));
    std::fflush(stdout);
    const timespec slice{0, 100 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &slice) <= 0) {
    }
    device.Stop();
    std::printf("%s %s stopped after %u frames\n", modelName.c_str(), camera.Serial().c_str(),
                device.FramesSent());
    return 0;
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
        kHelp,
        kSession,
        kTof,
        kRgb,
        kState,
        kCloseMidFrame,
        kOversizeMessages,
        kNoAnnounce,
        kNetDelay,
        kNetByteGap,
        kTftpPort,
        kDropAnswer,
        kAnswerTwice,
        kLateCommand,
        kSwapAnswer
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
        {"session", required_argument, nullptr, kSession},
        {"tof", required_argument, nullptr, kTof},
        {"rgb", required_argument, nullptr, kRgb},
        {"state", required_argument, nullptr, kState},
        {"close-mid-frame", no_argument, nullptr, kCloseMidFrame},
        {"oversize-messages", required_argument, nullptr, kOversizeMessages},
        {"no-announce", no_argument, nullptr, kNoAnnounce},
        {"net-delay", required_argument, nullptr, kNetDelay},
        {"net-byte-gap", required_argument, nullptr, kNetByteGap},
        {"tftp-port", required_argument, nullptr, kTftpPort},
        {"drop-answer", required_argument, nullptr, kDropAnswer},
        {"answer-twice", no_argument, nullptr, kAnswerTwice},
        {"late-command", required_argument, nullptr, kLateCommand},
        {"swap-answer", required_argument, nullptr, kSwapAnswer},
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
    vcam::NetworkCameraOptions netOptions;
    bool closeMidFrame = false;
    bool noAnnounce = false;
    uint32_t netDelay = 0;
    uint32_t netByteGap = 0;
    unsigned long oversizeMessages = 0;
    AnswerSwitches answers;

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
            case kSession:
                if (!parseNumber(optarg, 5, &value)) {
                    std::fprintf(stderr, "morvex-vcam: --session takes 0 to 5\n");
                    return 2;
                }
                netOptions.firstSession = int(value);
                break;
            case kTof:
            case kRgb:
            case kState:
                if (!parseNumber(optarg, 8, &value)) {
                    std::fprintf(stderr, "morvex-vcam: --tof, --rgb and --state take 0 to 8\n");
                    return 2;
                }
                if (c == kTof) netOptions.announcedTof = uint8_t(value);
                if (c == kRgb) netOptions.announcedRgb = uint8_t(value);
                if (c == kState) netOptions.announcedState = int(value);
                break;
            case kCloseMidFrame:
                closeMidFrame = true;
                break;
            case kOversizeMessages:
                if (!parseNumber(optarg, 0xFFFFFFFFul, &oversizeMessages) || oversizeMessages == 0) {
                    std::fprintf(stderr, "morvex-vcam: --oversize-messages takes a positive number\n");
                    return 2;
                }
                break;
            case kNoAnnounce:
                noAnnounce = true;
                break;
            case kNetDelay:
            case kNetByteGap:
                if (!parseNumber(optarg, 60000, &value)) {
                    std::fprintf(stderr, "morvex-vcam: --%s takes 0 to 60000\n",
                                 c == kNetDelay ? "net-delay" : "net-byte-gap");
                    return 2;
                }
                (c == kNetDelay ? netDelay : netByteGap) = uint32_t(value);
                break;
            case kTftpPort:
                if (!parseNumber(optarg, 65535, &value) || value == 0) {
                    std::fprintf(stderr, "morvex-vcam: --tftp-port takes 1 to 65535\n");
                    return 2;
                }
                netOptions.tftpPort = uint16_t(value);
                break;
            case kDropAnswer: {
                std::optional<unsigned long> group;
                if (!parsePair(optarg, 127, 0xFFFFFFFFul, &group, &value) || value == 0) {
                    std::fprintf(stderr, "morvex-vcam: --drop-answer takes [GROUP:]N, GROUP 0 to 127, N from 1\n");
                    return 2;
                }
                answers.dropCommand = group ? int(*group) : vcam::AnswerFaults::kAnyCommand;
                answers.dropNth = uint32_t(value);
                break;
            }
            case kAnswerTwice:
                answers.twice = true;
                break;
            case kLateCommand: {
                std::optional<unsigned long> group;
                if (!parsePair(optarg, 127, 60000, &group, &value) || !group) {
                    std::fprintf(stderr, "morvex-vcam: --late-command takes GROUP:MS, GROUP 0 to 127, MS 0 to 60000\n");
                    return 2;
                }
                answers.lateCommand = int(*group);
                answers.lateMs = uint32_t(value);
                break;
            }
            case kSwapAnswer:
                if (!parseNumber(optarg, 0xFFFFFFFFul, &value) || value == 0) {
                    std::fprintf(stderr, "morvex-vcam: --swap-answer takes a positive number\n");
                    return 2;
                }
                answers.swapNth = uint32_t(value);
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
    const bool network = modelName == "VEXA_P" || modelName == "VEXA_Plite";
    const vcam::CameraModelInfo* model = vcam::findCameraModel(modelName);
    if (model == nullptr && !network) {
        std::fprintf(stderr, "morvex-vcam: unknown model '%s' (%s)\n", modelName.c_str(),
                     vcam::cameraModelNames().c_str());
        return 2;
    }
    if (!host::isValidSerial(serial)) {
        std::fprintf(stderr, "morvex-vcam: serial '%s' is not 1 to 32 of [A-Za-z0-9._-]\n", serial.c_str());
        return 2;
    }

    if (network && serial.size() > 30) {
        std::fprintf(stderr, "morvex-vcam: a network camera announces at most 30 characters of serial\n");
        return 2;
    }

    // Signals are taken synchronously below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vcam::CameraModel camera(network ? (modelName == "VEXA_P" ? VEXA_P : VEXA_Plite) : model->deviceType,
                             serial);
    camera.Update([&](vcam::CameraState& s) {
        if (noUpgrade) s.upgradeSupported = 0;
        s.upgradeScript = upgradeStates;
    });
    vcam::SceneStreamOptions streamOptions;
    streamOptions.codec = codec;
    vcam::SceneStreamSource stream(streamOptions);
    if (network) {
        netOptions.fps = options.fps;
        NetFaultSwitches faults;
        faults.mute = mute;
        faults.closeMidFrame = closeMidFrame;
        faults.oversizeMessages = uint32_t(oversizeMessages);
        faults.noAnnounce = noAnnounce;
        faults.replyDelayMs = netDelay;
        faults.replyByteGapMs = netByteGap;
        return runNetworkCamera(camera, stream, netOptions, modelName, stopSignals, faults, answers);
    }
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
        answers.ApplyTo(hid->Faults().answers);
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
