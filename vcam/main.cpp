// morvex-vcam: a virtual camera on the virtual USB bus, or a network camera on loopback.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "model/CameraState.h"
#include "net/NetworkCameraDevice.h"
#include "stream/SceneStreamSource.h"
#include "usb/UsbCameraDevice.h"
#include "usb/UsbHidDevice.h"

namespace {

// Used for --help on stdout and after any option getopt_long refuses on stderr. The two %s are
// filled with the table's model names and the bus folder in use.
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

// Base-10, and the whole text must be consumed. Resetting errno first lets an overflow (ERANGE) be
// caught. Example: "12" stores 12; "", "12x" or "300" with max 255 return false and leave out
// untouched.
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
    // Appends to out, so a repeated --upgrade-states extends the list, and items parsed before a
    // bad one stay appended. The outer loop runs while at <= size, so a trailing comma yields an
    // empty item that fails: "3:40," is refused.
    std::string list(text);
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        unsigned long parts[3] = {0, 0, 0};
        std::size_t n = 0, from = 0;
        bool whole = false;  // the item ended after at most three numbers
        // Takes up to three colon-separated numbers. whole turns true once the colon search
        // reaches the item's end. Example: "3:40:7" gives 3, 40, 7 with whole true, while
        // "3:40:7:1" stops after three numbers with whole still false.
        while (n < 3 && !whole) {
            const std::size_t colon = std::min(item.find(':', from), item.size());
            if (!parseNumber(item.substr(from, colon - from).c_str(), 255, &parts[n])) return false;
            ++n;
            whole = colon == item.size();
            from = colon + 1;
        }
        // Example: "3" alone (n == 1) and "1:2:3:4" (not whole) are both refused.
        if (n < 2 || !whole) return false;
        out->push_back({uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2])});
        at = end + 1;
    }
    return !out->empty();
}

// "N" or "A:N": a number, or two separated by a colon (first absent: none).
bool parsePair(const char* text, unsigned long maxFirst, unsigned long maxSecond,
               std::optional<unsigned long>* first, unsigned long* second) {
    // Splits at the first colon. "5" gives no first and 5 as second; "2:7" gives 2 and 7; ":7"
    // fails on the empty first; "2:3:4" fails because "3:4" is not a number.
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

// A number from min to max into out.
template <typename T>
bool numberInto(const char* text, unsigned long min, unsigned long max, T* out) {
    // The max check inside parseNumber comes first, then min. The value is cast to T only after
    // both pass.
    unsigned long v = 0;
    if (!parseNumber(text, max, &v) || v < min) return false;
    *out = T(v);
    return true;
}

// The fault switches as the command line gives them, one struct for each front's faults.
struct UsbFaultSwitches {
    uint32_t unplugAfter = 0;
    bool refuse = false;
    bool mute = false;
    bool zeroProbe = false;
    uint32_t oversizeBlocks = 0;

    void ApplyTo(vcam::UsbFaults& f) const {
        f.unplugAfterFrames = unplugAfter;
        f.refuseCommands = refuse;
        f.muteCommands = mute;
        f.zeroLengthProbe = zeroProbe;
        f.oversizeBlockBytes = oversizeBlocks;
    }
};

struct HidFaultSwitches {
    bool mute = false;
    uint32_t delayMs = 0;
    bool otherFirst = false;
    bool overCount = false;

    void ApplyTo(vcam::HidFaults& f) const {
        f.muteReplies = mute;
        f.replyDelayMs = delayMs;
        f.otherReplyFirst = otherFirst;
        f.overCount = overCount;
    }
};

struct NetFaultSwitches {
    bool mute = false;
    bool closeMidFrame = false;
    uint32_t oversizeMessages = 0;
    bool noAnnounce = false;
    uint32_t replyDelayMs = 0;
    uint32_t replyByteGapMs = 0;

    void ApplyTo(vcam::NetworkFaults& f) const {
        f.muteCommands = mute;
        f.closeMidFrame = closeMidFrame;
        f.oversizeMessageBytes = oversizeMessages;
        f.stopAnnouncing = noAnnounce;
        f.replyDelayMs = replyDelayMs;
        f.replyByteGapMs = replyByteGapMs;
    }
};

// The answer faults, for either front.
struct AnswerSwitches {
    // Without a GROUP, --drop-answer keeps kAnyCommand. lateCommand stays kNoCommand unless
    // --late-command names a group.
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

// Everything the command line sets.
struct Settings {
    // These defaults match the ones printUsage states.
    std::string model = "VEXA_N";
    std::string serial = "MV0000001";
    vcam::ColourCodec codec = vcam::ColourCodec::Jpeg;
    vcam::UsbCameraOptions usb;
    vcam::NetworkCameraOptions net;
    bool noUpgrade = false;
    std::deque<vcam::CameraState::UpgradeReport> upgradeStates;
    UsbFaultSwitches usbFaults;
    HidFaultSwitches hidFaults;
    NetFaultSwitches netFaults;
    AnswerSwitches answers;
};

// More than a reader's buffer: the default of --oversize-blocks.
constexpr uint32_t kOversizeBlockBytes = 8696254;

// One option: its name, whether it takes a value, what is said when its value is refused, and
// where the value goes (false: refused).
struct OptionRule {
    // argument holds getopt's has_arg value. refusal is null only for rules whose take always
    // returns true, so parseOptions never prints a null refusal. Keep that pairing when adding a
    // rule.
    const char* name;
    int argument;
    const char* refusal;
    bool (*take)(Settings& s, const char* value);
};

// A rule's position sets the value getopt_long returns for it (kFirstRule + index), so rules may
// be reordered or added freely. The capture-free lambdas convert to the plain function pointer
// take expects.
const OptionRule kOptionRules[] = {
    {"model", required_argument, nullptr,
     [](Settings& s, const char* v) {
         s.model = v;
         return true;
     }},
    {"serial", required_argument, nullptr,
     [](Settings& s, const char* v) {
         s.serial = v;
         return true;
     }},
    {"fps", required_argument, "--fps takes 1 to 1000",
     [](Settings& s, const char* v) { return numberInto(v, 1, 1000, &s.usb.fps); }},
    {"bus", required_argument, nullptr,
     [](Settings& s, const char* v) {
         s.usb.busFolder = v;
         return true;
     }},
    {"codec", required_argument, "--codec takes jpeg or h264",
     [](Settings& s, const char* v) {
         // Anything other than exactly "jpeg" or "h264" is refused, including a different letter
         // case.
         const bool jpeg = std::strcmp(v, "jpeg") == 0;
         if (!jpeg && std::strcmp(v, "h264") != 0) return false;
         s.codec = jpeg ? vcam::ColourCodec::Jpeg : vcam::ColourCodec::H264;
         return true;
     }},
    {"unplug-after", required_argument, "--unplug-after takes a positive number",
     [](Settings& s, const char* v) { return numberInto(v, 1, 0xFFFFFFFFul, &s.usbFaults.unplugAfter); }},
    {"refuse-commands", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.usbFaults.refuse = true;
         return true;
     }},
    // Both fronts: the one the model has is served.
    {"mute-commands", no_argument, nullptr,
     [](Settings& s, const char*) {
         // Sets the mute fault on both the USB and the network fronts.
         s.usbFaults.mute = s.netFaults.mute = true;
         return true;
     }},
    {"zero-probe", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.usbFaults.zeroProbe = true;
         return true;
     }},
    {"oversize-blocks", optional_argument, "--oversize-blocks takes 1 to 16777215",
     [](Settings& s, const char* v) {
         // The default is stored first, so a bare --oversize-blocks keeps 8696254. With
         // optional_argument, getopt_long takes a value only in the --oversize-blocks=N form; a
         // separate N is left over and refused as an unexpected argument.
         s.usbFaults.oversizeBlocks = kOversizeBlockBytes;
         return v == nullptr || numberInto(v, 1, 0xFFFFFF, &s.usbFaults.oversizeBlocks);
     }},
    {"hid-mute", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.hidFaults.mute = true;
         return true;
     }},
    {"hid-delay", required_argument, "--hid-delay takes 0 to 60000",
     [](Settings& s, const char* v) { return numberInto(v, 0, 60000, &s.hidFaults.delayMs); }},
    {"hid-other-first", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.hidFaults.otherFirst = true;
         return true;
     }},
    {"hid-overcount", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.hidFaults.overCount = true;
         return true;
     }},
    {"upgrade-states", required_argument, "--upgrade-states takes STATE:VALUE[:EXTRA],...",
     [](Settings& s, const char* v) { return parseUpgradeStates(v, &s.upgradeStates); }},
    {"no-upgrade", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.noUpgrade = true;
         return true;
     }},
    {"session", required_argument, "--session takes 0 to 5",
     [](Settings& s, const char* v) { return numberInto(v, 0, 5, &s.net.firstSession); }},
    {"tof", required_argument, "--tof, --rgb and --state take 0 to 8",
     [](Settings& s, const char* v) { return numberInto(v, 0, 8, &s.net.announcedTof); }},
    {"rgb", required_argument, "--tof, --rgb and --state take 0 to 8",
     [](Settings& s, const char* v) { return numberInto(v, 0, 8, &s.net.announcedRgb); }},
    {"state", required_argument, "--tof, --rgb and --state take 0 to 8",
     [](Settings& s, const char* v) { return numberInto(v, 0, 8, &s.net.announcedState); }},
    {"close-mid-frame", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.netFaults.closeMidFrame = true;
         return true;
     }},
    {"oversize-messages", required_argument, "--oversize-messages takes a positive number",
     [](Settings& s, const char* v) {
         return numberInto(v, 1, 0xFFFFFFFFul, &s.netFaults.oversizeMessages);
     }},
    {"no-announce", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.netFaults.noAnnounce = true;
         return true;
     }},
    {"net-delay", required_argument, "--net-delay takes 0 to 60000",
     [](Settings& s, const char* v) { return numberInto(v, 0, 60000, &s.netFaults.replyDelayMs); }},
    {"net-byte-gap", required_argument, "--net-byte-gap takes 0 to 60000",
     [](Settings& s, const char* v) { return numberInto(v, 0, 60000, &s.netFaults.replyByteGapMs); }},
    {"tftp-port", required_argument, "--tftp-port takes 1 to 65535",
     [](Settings& s, const char* v) { return numberInto(v, 1, 65535, &s.net.tftpPort); }},
    {"drop-answer", required_argument, "--drop-answer takes [GROUP:]N, GROUP 0 to 127, N from 1",
     [](Settings& s, const char* v) {
         std::optional<unsigned long> group;
         unsigned long nth = 0;
         // "5" drops the 5th answer of any group; "3:5" drops the 5th answer of group 3; an N of 0
         // is refused.
         if (!parsePair(v, 127, 0xFFFFFFFFul, &group, &nth) || nth == 0) return false;
         s.answers.dropCommand = group ? int(*group) : vcam::AnswerFaults::kAnyCommand;
         s.answers.dropNth = uint32_t(nth);
         return true;
     }},
    {"answer-twice", no_argument, nullptr,
     [](Settings& s, const char*) {
         s.answers.twice = true;
         return true;
     }},
    {"late-command", required_argument, "--late-command takes GROUP:MS, GROUP 0 to 127, MS 0 to 60000",
     [](Settings& s, const char* v) {
         std::optional<unsigned long> group;
         unsigned long ms = 0;
         // A group is required here: "500" alone is refused because parsePair leaves group empty.
         if (!parsePair(v, 127, 60000, &group, &ms) || !group) return false;
         s.answers.lateCommand = int(*group);
         s.answers.lateMs = uint32_t(ms);
         return true;
     }},
    {"swap-answer", required_argument, "--swap-answer takes a positive number",
     [](Settings& s, const char* v) { return numberInto(v, 1, 0xFFFFFFFFul, &s.answers.swapNth); }},
};

// Reads the options into settings: -1 to go on, else the program's exit status (0 after --help,
// 2 after a refusal).
int parseOptions(int argc, char** argv, Settings* settings) {
    // getopt_long's own answers ('?', ':') stay below the values of the rules.
    constexpr int kFirstRule = 256;
    // The short-option string passed to getopt_long is empty, so only long options are accepted.
    // --help takes the value just after the last rule, so it can be told apart from any rule.
    const int ruleCount = int(std::size(kOptionRules));
    const int help = kFirstRule + ruleCount;
    std::vector<option> options;
    for (int i = 0; i < ruleCount; ++i)
        options.push_back({kOptionRules[i].name, kOptionRules[i].argument, nullptr, kFirstRule + i});
    options.push_back({"help", no_argument, nullptr, help});
    // getopt_long needs this all-zero entry to find the table's end.
    options.push_back({nullptr, 0, nullptr, 0});
    for (int c; (c = getopt_long(argc, argv, "", options.data(), nullptr)) != -1;) {
        if (c == help) {
            printUsage(stdout);
            return 0;
        }
        // Catches '?', which getopt_long returns for an unknown option or a missing value after it
        // has printed its own message, and any other value outside the rules.
        if (c < kFirstRule || c >= help) {
            printUsage(stderr);
            return 2;
        }
        const OptionRule& rule = kOptionRules[c - kFirstRule];
        // optarg is null for no_argument options and for a bare optional one. A take that refuses
        // may already have written part of its setting, which does no harm because the program
        // exits with 2.
        if (!rule.take(*settings, optarg)) {
            std::fprintf(stderr, "morvex-vcam: %s\n", rule.refusal);
            return 2;
        }
    }
    // Positional arguments are refused: every input arrives through an option.
    if (optind < argc) {
        std::fprintf(stderr, "morvex-vcam: unexpected argument '%s'\n", argv[optind]);
        return 2;
    }
    return -1;
}

// The host's text with anything unprintable replaced.
std::string printable(std::string text) {
    // char is signed on common platforms, so bytes of 0x80 and above are negative and caught by ch
    // < 0x20. Every byte outside printable ASCII becomes '?'.
    for (char& ch : text)
        if (ch < 0x20 || ch > 0x7E) ch = '?';
    return text;
}

int runNetworkCamera(vcam::CameraModel& camera, vcam::SceneStreamSource& stream, const Settings& s,
                     const sigset_t& stopSignals) {
    // A copy of the network options, with fps taken from usb.fps because --fps writes there.
    vcam::NetworkCameraOptions options = s.net;
    options.fps = s.usb.fps;
    // Reports each TFTP fetch. s and camera are captured by reference, which holds because the
    // device that calls this lives only inside this function. The file name is copied when the
    // lambda is made. The fflush makes each line appear at once when stdout is a pipe.
    options.onFetched = [&s, &camera, file = options.tftpFile](const vcam::TftpFetchStatus& f) {
        if (f.state == vcam::TftpFetchStatus::Done) {
            std::printf("%s %s fetched %s from %s: %zu bytes, crc32 %08x\n", s.model.c_str(),
                        camera.Serial().c_str(), file.c_str(), printable(f.from).c_str(), f.data.size(),
                        unsigned(f.crc32));
        } else {
            std::printf("%s %s could not fetch %s from %s: %s\n", s.model.c_str(), camera.Serial().c_str(),
                        file.c_str(), printable(f.from).c_str(), printable(f.error).c_str());
        }
        std::fflush(stdout);
    };
    vcam::NetworkCameraDevice device(camera, stream, options);
    // Faults are applied after construction but before Start, so the first commands served already
    // see them.
    s.netFaults.ApplyTo(device.Faults());
    s.answers.ApplyTo(device.Faults().answers);
    // Start reports failure as a negative errno, hence strerror(-rc).
    if (const int rc = device.Start(); rc != 0) {
        std::fprintf(stderr, "morvex-vcam: cannot serve session %d on 127.0.0.1:%u: %s\n",
                     options.firstSession, device.CommandPort(options.firstSession), std::strerror(-rc));
        return 1;
    }
    std::printf("%s %s serving session %d on 127.0.0.1:%u/%u\n", s.model.c_str(), camera.Serial().c_str(),
                options.firstSession, device.CommandPort(options.firstSession),
                device.DataPort(options.firstSession));
    std::fflush(stdout);
    const timespec slice{0, 100 * 1000 * 1000};
    // sigtimedwait returns the signal number on SIGINT or SIGTERM and -1 on a 100 ms timeout or an
    // interruption. Only a stop signal ends this loop; a network camera has no unplug.
    while (sigtimedwait(&stopSignals, nullptr, &slice) <= 0) {
    }
    // Stopped before FramesSent is read, so the count printed is final.
    device.Stop();
    std::printf("%s %s stopped after %u frames\n", s.model.c_str(), camera.Serial().c_str(),
                device.FramesSent());
    return 0;
}

// The video interface, the HID interface or both, as the model has them, until unplugged or stopped.
int runUsbCamera(vcam::CameraModel& camera, vcam::SceneStreamSource& stream,
                 const vcam::CameraModelInfo& model, const Settings& s, const sigset_t& stopSignals) {
    // The video device is built even for a HID-only model, because its bus folder is used in the
    // HID messages and Detach is called on it at the end.
    vcam::UsbCameraDevice device(camera, stream, s.usb);
    s.usbFaults.ApplyTo(device.Faults());
    const bool video = (model.interfaces & vcam::kVideoInterface) != 0;
    std::unique_ptr<vcam::UsbHidDevice> hid;
    if ((model.interfaces & vcam::kHidInterface) != 0) {
        vcam::UsbHidOptions hidOptions;
        hidOptions.busFolder = s.usb.busFolder;
        hid = std::make_unique<vcam::UsbHidDevice>(camera, hidOptions);
        s.hidFaults.ApplyTo(hid->Faults());
        s.answers.ApplyTo(hid->Faults().answers);
    }

    if (video) {
        if (const int rc = device.Attach(); rc != 0) {
            std::fprintf(stderr, "morvex-vcam: cannot attach to %s: %s\n", device.BusFolder().c_str(),
                         std::strerror(-rc));
            return 1;
        }
        std::printf("%s %s attached as %s/%s\n", model.name, s.serial.c_str(), device.BusFolder().c_str(),
                    device.DevicePath().c_str());
    }
    if (hid) {
        if (const int rc = hid->Attach(); rc != 0) {
            std::fprintf(stderr, "morvex-vcam: cannot attach the HID interface to %s: %s\n",
                         device.BusFolder().c_str(), std::strerror(-rc));
            return 1;
        }
        // Called only when the model also has the video interface.
        if (video) hid->FollowUnplugOf(&device);
        std::printf("%s %s attached as %s/%s\n", model.name, s.serial.c_str(), device.BusFolder().c_str(),
                    hid->DevicePath().c_str());
    }
    std::fflush(stdout);

    const timespec slice{0, 100 * 1000 * 1000};
    // With video, the video device's attached state decides the loop, so --unplug-after ends it. A
    // HID-only model follows the HID device instead. A stop signal breaks out early.
    while (video ? device.IsAttached() : hid->IsAttached()) {
        if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) break;
    }
    // HID detaches first, then the video device, which is detached here even when it was never
    // attached.
    if (hid) hid->Detach();
    device.Detach();
    if (video) {
        std::printf("%s %s detached after %u frames\n", model.name, s.serial.c_str(), device.SamplesSent());
    } else {
        std::printf("%s %s detached after %u reports\n", model.name, s.serial.c_str(), hid->ReportsServed());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    // parseOptions returns -1 to continue; 0 (help) or 2 (refusal) become the exit status.
    if (const int status = parseOptions(argc, argv, &s); status >= 0) return status;
    // Network models are recognised by name, not by the model table, so model may be null for
    // them. It is dereferenced only on the USB path.
    const bool network = s.model == "VEXA_P" || s.model == "VEXA_Plite";
    const vcam::CameraModelInfo* model = vcam::findCameraModel(s.model);
    if (model == nullptr && !network) {
        std::fprintf(stderr, "morvex-vcam: unknown model '%s' (%s)\n", s.model.c_str(),
                     vcam::cameraModelNames().c_str());
        return 2;
    }
    if (!host::isValidSerial(s.serial)) {
        std::fprintf(stderr, "morvex-vcam: serial '%s' is not 1 to 32 of [A-Za-z0-9._-]\n", s.serial.c_str());
        return 2;
    }
    // A network serial is limited to 30 characters, tighter than the 32 the general check allows.
    if (network && s.serial.size() > 30) {
        std::fprintf(stderr, "morvex-vcam: a network camera announces at most 30 characters of serial\n");
        return 2;
    }

    // Signals are taken synchronously below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the caller's signal mask. Blocking here keeps SIGINT and SIGTERM pending
    // for sigtimedwait instead of ending the process or landing on a worker thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // USB models take the device type from the table; the two network models map their names to
    // fixed types.
    vcam::CameraModel camera(network ? (s.model == "VEXA_P" ? VEXA_P : VEXA_Plite) : model->deviceType,
                             s.serial);
    // The upgrade settings are placed in the camera state before any device serves it.
    // upgradeSupported is cleared only with --no-upgrade and otherwise keeps the model's value.
    camera.Update([&](vcam::CameraState& state) {
        if (s.noUpgrade) state.upgradeSupported = 0;
        state.upgradeScript = s.upgradeStates;
    });
    vcam::SceneStreamOptions streamOptions;
    streamOptions.codec = s.codec;
    vcam::SceneStreamSource stream(streamOptions);
    // One stream source serves whichever front the model uses.
    if (network) return runNetworkCamera(camera, stream, s, stopSignals);
    return runUsbCamera(camera, stream, *model, s, stopSignals);
}
