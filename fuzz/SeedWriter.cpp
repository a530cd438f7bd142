// Writes the starting inputs of every fuzz target, made by the code that writes those bytes for
// real: the virtual camera's stream, encoders and command answers, the bus message encoders, the
// SDK's own command writes, the bus layer's device names, the shipped ini files and this machine's
// mount table.
//
//   morvex-fuzz-seeds <folder>    writes <folder>/<target>/seed-<n> for every target
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandGets.h"
#include "FuzzEntries.h"
#include "HidPeer.h"
#include "HostilePeer.h"
#include "ModelIO.h"
#include "NetworkPeer.h"
#include "TinySource.h"
#include "VideoPeer.h"
#include "host/BusMessage.h"
#include "host/ByteOrder.h"
#include "host/DriveTable.h"
#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "model/HidResponder.h"
#include "net/NetworkCameraDevice.h"
#include "net/NetworkResponder.h"
#include "platforms/HIDIO.h"
#include "protocol/HidProtocol.h"
#include "protocol/SocketProtocol.h"
#include "protocol/UvcProtocol.h"
#include "session/FirmwareHead.h"
#include "stream/ColourEncoding.h"
#include "stream/Scene.h"
#include "stream/SceneStreamSource.h"
#include "usb/VirtualUsbCamera.h"
#ifdef MORVEX_FUZZ_TOOL
#include "ParamText.h"
#include "TftpPacket.h"
#endif
#ifdef MORVEX_FUZZ_DEVCAPTURE
#include "options.h"
#endif

namespace {

namespace bus = host::bus;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class SeedFolder {
public:
    SeedFolder(const fs::path& root, const char* target) : dir_(root / target) {
        fs::create_directories(dir_);
    }
    void add(const Bytes& bytes) {
        const fs::path path = dir_ / ("seed-" + std::to_string(++count_));
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    fs::path dir_;
    int count_ = 0;
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A transport over the virtual camera's model that records what crosses it: the writes as the
// camera requests target reads them (group, then the block), and the answers to the gets.
class RecordingIO : public morvexfuzz::ModelIO {
public:
    using ModelIO::ModelIO;
    Bytes requests;
    Bytes replies;

protected:
    bool exchange(int32_t group, int32_t direction, vcam::CommandBlock& block) override {
        if (direction != kCmdGet) {
            requests.push_back(uint8_t(group));
            requests.insert(requests.end(), block.begin(), block.end());
        }
        const bool ok = ModelIO::exchange(group, direction, block);
        if (direction == kCmdGet) {
            requests.push_back(uint8_t(0x80 | group));
            replies.insert(replies.end(), block.begin(), block.end());
        }
        return ok;
    }
};

void rawStreams(const fs::path& root) {
    SeedFolder out(root, "raw_stream");
    vcam::CameraModel model(VEXA_N, "SEED");
    for (uint8_t kind : {0x21, 0x23, 0x29, 0x44, 0x48, 0x4C, 0x53, 0x63, 0x68, 0x4F}) {
        vcam::SceneStreamOptions options;
        options.tofKind = kind;
        options.colourKind = 0x33;
        vcam::SceneStreamSource camera(options);
        vcam::StreamSettings settings = model.Stream();
        settings.colourWidth = 640;
        settings.colourHeight = 360;
        Bytes buffer(4u << 20);
        buffer.resize(camera.nextBuffer(buffer.data(), buffer.size(), 1, settings));
        // Device type VEXA_N, data mode 0 or 11, range 3, every switch on.
        out.add(concat({Bytes{0, uint8_t(kind == 0x4C ? 1 : 0), 3, 0x0F}, buffer}));
    }
}

void busMessages(const fs::path& root) {
    bus::Description d;
    d.vid = 0x1234;
    d.pid = 0x0101;
    d.interfaceClass = bus::kClassVideo;
    d.formats = {{bus::kFourccMjpg, 1920, 1080, 30}, {bus::kFourccH264, 1920, 1080, 30}};
    d.extensionUnits = {4};
    d.friendlyName = "Morvex camera";
    d.serial = "SEED";
    const Bytes block(bus::kBlockSize, 7);
    const Bytes lens = {2, 1, 0x00, 0x05, 0xD0, 0x02, 30, 2};  // 1280x720
    Bytes lensBlock(bus::kBlockSize, 0);
    std::copy(lens.begin(), lens.end(), lensBlock.begin());

    SeedFolder host(root, "bus_host");
    host.add(concat({bus::encodeMessage(bus::kDescribe | bus::kReplyBit, 1,
                                        bus::encodeReply(bus::kStatusOk, bus::encodeDescription(d).data(),
                                                         bus::encodeDescription(d).size())),
                     bus::encodeMessage(bus::kXuGet | bus::kReplyBit, 2,
                                        bus::encodeReply(bus::kStatusOk, block.data(), block.size())),
                     bus::encodeMessage(bus::kSample, 1, Bytes(64, 0x21))}));
    host.add(concat({bus::encodeMessage(bus::kSetFormat, 1, bus::encodeFormat(d.formats[0])),
                     bus::encodeMessage(bus::kXuSet, 2, bus::encodeXuRequest({4, 21}, lensBlock.data())),
                     bus::encodeMessage(bus::kXuGet, 3, bus::encodeXuRequest({4, 21}))}));

    SeedFolder camera(root, "bus_camera");
    camera.add(
        concat({bus::encodeMessage(bus::kDescribe, 1, {}),
                bus::encodeMessage(bus::kSetFormat, 2, bus::encodeFormat(d.formats[0])),
                bus::encodeMessage(bus::kXuSet, 3, bus::encodeXuRequest({4, 21}, lensBlock.data())),
                bus::encodeMessage(bus::kXuGetLength, 4, bus::encodeXuRequest({4, 2})),
                bus::encodeMessage(bus::kXuGet, 5, bus::encodeXuRequest({4, 21})),
                bus::encodeMessage(bus::kStreamStart, 6, {}), bus::encodeMessage(bus::kStreamStop, 7, {})}));
    camera.add(
        concat({bus::encodeMessage(bus::kStreamStart, 1, {}), bus::encodeMessage(bus::kStreamStop, 2, {}),
                bus::encodeMessage(bus::kStreamStart, 3, {})}));
}

Bytes counted(const Bytes& piece) {
    Bytes out{uint8_t(std::min<std::size_t>(piece.size(), 255))};
    out.insert(out.end(), piece.begin(), piece.begin() + out[0]);
    return out;
}

Bytes readFile(const fs::path& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// The SDK's own writes of a few settings and reads, as the camera gets them; and the camera's
// answers to every get.
void commands(const fs::path& root) {
    SeedFolder requests(root, "camera_requests");
    SeedFolder replies(root, "command_replies");
    for (int32_t type : {VEXA_N, VEXA_K}) {
        vcam::CameraModel model(type, "SEED");
        auto io = std::make_unique<RecordingIO>(model);
        RecordingIO* recorder = io.get();
        SessionInfo session;
        UvcProtocol protocol(&session, std::move(io));
        protocol.OpenDevice();
        LensRecord lens{2, 1, 1280, 720, 30, 2};
        protocol.SetLens(&lens);
        MxWDROutputMode wdr{};
        wdr.totalRange = 3;
        wdr.range1 = 0;
        wdr.range1Count = 1;
        wdr.range2 = 2;
        wdr.range2Count = 1;
        wdr.range3 = 5;
        wdr.range3Count = 1;
        protocol.SetWDRMode(&wdr);
        protocol.SetDataMode(11);
        protocol.SetDepthRange(4);
        protocol.SetThreshold(100);
        const Matrix3x3 intrinsic{{500, 0, 320, 0, 500, 240, 0, 0, 1}};
        const DistortionCoefficients distortion{{-0.2, 0.05, 0.001, 0.001, 0, 0, 0, 0}};
        protocol.SetCameraIntrinsic(kLensDepth, &intrinsic);
        protocol.SetCameraDistortion(kLensDepth, &distortion);
        requests.add(concat({Bytes{uint8_t(type == VEXA_K ? 1 : 0)}, recorder->requests}));

        recorder->replies.clear();
        Matrix3x3 m{};
        DistortionCoefficients c{};
        morvexfuzz::everyGet(protocol, 0, &m, &c);
        replies.add(recorder->replies);
    }
}

// The shipped ini files, as the configuration reads them and as a session applies them.
void iniFiles(const fs::path& root) {
    SeedFolder read(root, "ini_file");
    SeedFolder applied(root, "session_ini");
    for (const auto& entry : fs::directory_iterator(fs::path(MORVEX_SOURCE_DIR) / "sdk" / "config")) {
        const Bytes bytes = readFile(entry.path());
        if (bytes.empty()) continue;
        read.add(bytes);
        applied.add(bytes);
    }
}

// The head of an image the virtual camera's firmware takes: its date, version and marks, the
// image's size and its body's checksum.
Bytes firmwareHead(uint32_t imageSize, uint32_t checksum) {
    Bytes head(kFirmwareHeadBytes, 0);
    head[4] = 2026 & 0xFF;
    head[5] = 2026 >> 8;
    head[6] = 12;
    head[7] = 1;
    head[45] = 31;
    head[49] = 0;
    head[50] = 2;
    wire::put32(head.data() + 51, imageSize);
    wire::put32(head.data() + 55, checksum);
    return head;
}

void firmwareHeads(const fs::path& root) {
    SeedFolder out(root, "firmware_head");
    const std::string version = vcam::CameraState{}.firmwareVersion;
    out.add(concat({firmwareHead(0x1000, 0), Bytes(version.begin(), version.end())}));
}

// Firmware images as the upgrade copies them: a body (a frame of the virtual camera's colour
// stream) under a head that states its size and checksum, and one whose head states a checksum
// the body does not have.
void firmwareImages(const fs::path& root) {
    SeedFolder out(root, "upgrade_copy");
    std::vector<uint8_t> rgb;
    vcam::Scene().renderColour(640, 360, rgb);
    Bytes body;
    if (!vcam::JpegEncoder().encode(rgb.data(), 640, 360, 30, body)) return;
    uint32_t checksum = 0;
    for (uint8_t v : body)
        checksum += uint32_t(int32_t(int8_t(v)));
    const uint32_t size = uint32_t(kFirmwareHeadBytes + body.size());
    out.add(concat({firmwareHead(size, checksum), body}));
    out.add(concat({firmwareHead(size, checksum + 1), body}));

    // The same image checked against a camera's firmware version: the virtual camera's own, and
    // one of the same version and an older one as a camera reports them.
    SeedFolder checked(root, "upgrade_check");
    const std::string own = vcam::CameraState{}.firmwareVersion;
    for (const std::string& version : {own, std::string("VX_20240315_V31"), std::string("VX_20240315_V30")}) {
        const Bytes text(version.begin(), version.end());
        checked.add(concat({counted(text), firmwareHead(size, checksum), body}));
    }
}

void colourPayloads(const fs::path& root) {
    SeedFolder out(root, "colour_payload");
    vcam::Scene scene;
    for (const auto& size : {std::pair<int, int>{640, 360}, {1920, 1080}}) {
        std::vector<uint8_t> rgb;
        scene.renderColour(size.first, size.second, rgb);
        const uint8_t stream = size.first == 640 ? 3 : 0;
        Bytes jpeg;
        vcam::JpegEncoder jpegEncoder;
        if (jpegEncoder.encode(rgb.data(), size.first, size.second, 85, jpeg))
            out.add(concat({Bytes{stream, 0x11, 0}, jpeg}));
        vcam::H264Encoder h264(size.first, size.second, 30);
        Bytes unit;
        if (h264.ok() && h264.encode(rgb.data(), unit)) out.add(concat({Bytes{stream, 0x10, 0}, unit}));
    }
}

// Every get of the HID protocol over the real HID transport, answered by the virtual camera's
// HID responder: its answers are the device's input reports, the host's reports its requests.
void hidReports(const fs::path& root) {
    SeedFolder replies(root, "hid_replies");
    SeedFolder camera(root, "hid_camera");
    for (int32_t type : {VEXA_K, VEXA_N}) {
        morvexfuzz::TempFolder bus;
        vcam::CameraModel model(type, "SEED");
        Bytes inputs;
        Bytes outputs;
        uint32_t tag = 0;
        {
            morvexfuzz::HidPeer peer(bus.path(), [&](const morvexfuzz::HidReportBytes& output) {
                outputs = concat({outputs, bus::encodeMessage(bus::kHidOutput, ++tag, Bytes(output.begin(), output.end()))});
                vcam::HidReport report;
                std::copy(output.begin(), output.end(), report.begin());
                morvexfuzz::HidReportBytes input{};
                model.Update([&](vcam::CameraState& state) {
                    if (const auto answer = vcam::handleHidReport(state, report))
                        std::copy(answer->begin(), answer->end(), input.begin());
                });
                inputs.insert(inputs.end(), input.begin(), input.end());
                return std::optional<morvexfuzz::HidReportBytes>(input);
            });
            SessionInfo session;
            session.linkType = 1;
            session.usb.vid = morvexfuzz::HidPeer::kVid;
            session.usb.pid = morvexfuzz::HidPeer::kPid;
            HidProtocol protocol(&session, std::make_unique<HIDIO>(bus.path()));
            if (protocol.OpenDevice() == 0) {
                protocol.SetDataMode(2);
                protocol.SetRgbExplosureTimeAndGain(10.0f, 2.0f);
                morvexfuzz::everyHidGet(protocol);
                protocol.CloseDevice();
            }
        }
        replies.add(inputs);
        camera.add(concat({bus::encodeMessage(bus::kDescribe, 0, {}), outputs}));
    }
}

// Every get of the network protocol over the real transport, answered by the virtual camera's
// network responder (framed as its command channel frames them); the host's requests as the camera
// reads them; a data message of the scene; the camera's announcements.
void network(const fs::path& root) {
    SeedFolder replies(root, "network_replies");
    SeedFolder requests(root, "network_camera");
    SeedFolder dataMessages(root, "network_data");
    SeedFolder announcements(root, "discovery");
    for (int32_t type : {VEXA_P, VEXA_Plite}) {
        vcam::CameraModel model(type, "SEED");
        vcam::NetworkResponder responder(model);
        Bytes frames;
        Bytes seen;
        {
            morvexfuzz::NetworkPeer peer(
                [&](uint8_t id, const Bytes& payload) {
                    Bytes reply;
                    responder.Handle(id, payload.data(), payload.size(), &reply);
                    reply.resize(std::min<std::size_t>(reply.size(), 255));
                    Bytes frame(11);
                    wire::put32(frame.data(), 0xAA);
                    wire::put32(frame.data() + 4, uint32_t(3 + reply.size()));
                    frame[8] = 0xAA;
                    frame[9] = id;
                    frame[10] = uint8_t(reply.size());
                    frame = concat({frame, reply});
                    frames = concat({frames, counted(frame)});
                    return std::optional<Bytes>(frame);
                },
                {},
                [&](uint8_t id, const Bytes& payload) {
                    if ((id & 0x80) == 0) responder.Handle(id, payload.data(), payload.size(), nullptr);
                    seen = concat({seen, counted(concat({Bytes{id}, payload}))});
                });
            const uint8_t loopback[4] = {127, 0, 0, 1};
            SessionInfo session;
            session.linkType = 2;
            SocketProtocol protocol(&session, std::make_unique<SocketCtl>(loopback, peer.commandPort(), peer.dataPort()));
            if (protocol.OpenDevice() == 0) {
                protocol.SetDataMode(0);
                protocol.SetThreshold(100);
                morvexfuzz::everyNetworkGet(protocol);
                protocol.CloseDevice();
            }
        }
        replies.add(frames);
        requests.add(seen);

        vcam::SceneStreamSource source{vcam::SceneStreamOptions{}};
        vcam::StreamSettings settings = model.Stream();
        Bytes buffer(4u << 20);
        buffer.resize(source.nextBuffer(buffer.data(), buffer.size(), 1, settings));
        Bytes head(8);
        wire::put32(head.data(), 1);
        wire::put32(head.data() + 4, uint32_t(buffer.size()));
        dataMessages.add(concat({head, buffer, head, buffer}));

        vcam::NetworkCameraDevice device(model, source, vcam::NetworkCameraOptions{});
        announcements.add(concat({counted(device.Announcement()), counted(device.Announcement())}));
    }
}

// A firmware fetch as a server answers it: the first blocks of an image, the short last block.
void tftp(const fs::path& root) {
#ifdef MORVEX_FUZZ_TOOL
    SeedFolder fetch(root, "tftp_fetch");
    const Bytes image(kTftpBlockBytes + 100, 0x5A);
    Bytes packet(4 + kTftpBlockBytes);
    Bytes run;
    for (uint16_t block = 1; block <= 2; ++block) {
        const int offset = (block - 1) * kTftpBlockBytes;
        const int length = std::min<int>(kTftpBlockBytes, int(image.size()) - offset);
        packet.resize(4 + kTftpBlockBytes);
        packet.resize(std::size_t(tftpMakeData(block, image.data() + offset, length, packet.data())));
        // A counted piece holds at most 255 bytes: a whole block is sent as its first 255.
        run = concat({run, counted(packet)});
    }
    fetch.add(run);
#else
    (void)root;
#endif
}

// The shipped settings file; the texts the panel shows for records of the virtual camera.
void toolTexts(const fs::path& root) {
#ifdef MORVEX_FUZZ_TOOL
    SeedFolder ini(root, "tool_ini");
    ini.add(readFile(fs::path(MORVEX_SOURCE_DIR) / "tool" / "VevozIziveruradEriviz" / "RArez.ini"));
    SeedFolder texts(root, "param_text");
    const double intrinsic[9] = {500, 0, 320, 0, 500, 240, 0, 0, 1};
    const QByteArray record(reinterpret_cast<const char*>(intrinsic), sizeof intrinsic);
    for (int g = 0; g < paramtext::GroupCount; ++g) {
        if (g == paramtext::RegVal) continue;
        const QByteArray text = paramtext::readoutText(paramtext::ParamGroup(g), record).toUtf8();
        texts.add(concat({Bytes{uint8_t(g), 0x10}, Bytes(text.begin(), text.end())}));
    }
    const QByteArray registers = paramtext::registerText({0x10, 0x20}, {0x1234, 0x5678}).toUtf8();
    texts.add(concat({Bytes{uint8_t(paramtext::RegVal), 0}, Bytes(registers.begin(), registers.end())}));
#else
    (void)root;
#endif
}

// Every option name of devcapture's tables with a value: a symbolic one where the table has names.
void devcaptureOptions(const fs::path& root) {
#ifdef MORVEX_FUZZ_DEVCAPTURE
    SeedFolder out(root, "devcapture_options");
    for (const token_row* table : {format_tokens, reqbufs_tokens}) {
        std::string option;
        for (const token_row* row = table; row->name != nullptr; ++row) {
            if (!option.empty()) option += ',';
            option += row->name;
            option += '=';
            option += row->symbols != nullptr ? row->symbols[0].name : "480";
        }
        out.add(Bytes(option.begin(), option.end()));
    }
#else
    (void)root;
#endif
}

// The virtual USB camera's answers to what the host's video transport asks, relayed from a real
// camera on a bus of its own: each sample that came before an answer as a sample piece, the answer
// as a reply piece.
void usbReplies(const fs::path& root) {
    SeedFolder out(root, "usb_replies");
    morvexfuzz::TempFolder cameraBus;
    morvexfuzz::TempFolder hostBus;
    morvexfuzz::TinySource source;
    vcam::VirtualUsbCamera camera(cameraBus.path(), VEXA_N, "SEED", 500.0, &source);
    if (camera.attachResult != 0) return;
    host::UniqueFd link(host::connectBusSocket(cameraBus.path(), camera.device.DevicePath()));
    if (!link.valid()) return;
    Bytes input;
    morvexfuzz::VideoPeer peer(hostBus.path(), [&](const bus::Head& request, const Bytes& payload) {
        morvexfuzz::VideoPeer::Answer answer;
        const Bytes message = bus::encodeMessage(request.kind, request.tag, payload);
        answer.end = host::writeFully(link.get(), message.data(), message.size(), std::chrono::seconds(1)) !=
                     host::IoResult::Ok;
        while (!answer.end) {
            bus::Head head;
            Bytes body;
            const auto wait = std::chrono::seconds(2);
            if (host::readMessage(link.get(), &head, &body, wait, wait) != host::IoResult::Ok) {
                answer.end = true;
                break;
            }
            const bool reply = head.kind == (request.kind | bus::kReplyBit) && head.tag == request.tag;
            if (!reply && head.kind != bus::kSample) continue;
            input = concat({input, counted(concat({Bytes{uint8_t(reply ? 0 : 1)}, body}))});
            const Bytes relayed = bus::encodeMessage(head.kind, head.tag, body);
            answer.bytes.insert(answer.bytes.end(), relayed.begin(), relayed.end());
            if (reply) break;
        }
        return answer;
    });
    if (!peer.listening()) return;
    morvexfuzz::driveVideoHost(hostBus.path(), peer.devicePath(), [](IO&) {});
    out.add(input);
}

// The names the bus layer writes for every model's interfaces and drive, each list cut by zero
// bytes.
void devicePaths(const fs::path& root) {
    SeedFolder out(root, "device_path");
    for (int32_t type : {VEXA_K, VEXA_L, VEXA_M, VEXA_N, DEVICE_HID_CONTROL}) {
        const vcam::CameraModelInfo* info = vcam::cameraModelOfType(type);
        if (info == nullptr) continue;
        std::string names;
        for (const std::string& name :
             {host::makeUsbDevicePath(info->vid, info->pid, "SEED", host::UsbInterface::Video),
              host::makeUsbDevicePath(info->vid, info->pid, "SEED", host::UsbInterface::Hid),
              host::makeUsbDrivePath(info->vid, info->pid, "SEED")}) {
            if (!names.empty()) names += '\0';
            names += name;
        }
        out.add(Bytes(names.begin(), names.end()));
    }
}

// This machine's mount table as the kernel writes it, and one with a removable disk mounted at a
// folder whose name holds a space and a backslash.
void mountTables(const fs::path& root) {
    SeedFolder out(root, "mount_table");
    const Bytes own = readFile("/proc/self/mounts");
    if (!own.empty()) out.add(own);
    const std::string removable =
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
        "/dev/sdb1 /media/user/MY\\040CAMERA vfat rw,nosuid,nodev,relatime,uid=1000 0 0\n"
        "/dev/sdb1 /run/media/a\\134b vfat rw 0 0\n";
    out.add(Bytes(removable.begin(), removable.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    rawStreams(root);
    busMessages(root);
    commands(root);
    iniFiles(root);
    firmwareHeads(root);
    firmwareImages(root);
    colourPayloads(root);
    hidReports(root);
    network(root);
    tftp(root);
    toolTexts(root);
    devcaptureOptions(root);
    usbReplies(root);
    devicePaths(root);
    mountTables(root);
    for (const morvexfuzz::Target& t : morvexfuzz::targets())
        fs::create_directories(root / t.name);
    return 0;
}
