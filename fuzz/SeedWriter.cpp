// Writes the starting inputs of every fuzz target, made by the code that writes those bytes for
// real: the virtual camera's stream, encoders and command answers, the bus message encoders, the
// SDK's own command writes, and the shipped ini files.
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
#include "host/BusMessage.h"
#include "model/CameraModel.h"
#include "protocol/UvcProtocol.h"
#include "session/FirmwareHead.h"
#include "stream/ColourEncoding.h"
#include "stream/Scene.h"
#include "stream/SceneStreamSource.h"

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
class RecordingIO : public IO {
public:
    explicit RecordingIO(vcam::CameraModel& model) : model_(model) {}
    int OpenDevice(const IOOpenArgument&) override { return 0; }
    int CloseDevice() override { return 0; }
    int StartStream() override { return 0; }
    int StopStream() override { return 0; }
    int ReadData(uint8_t*, uint32_t, uint32_t*) override { return -1; }
    int SetConnectStatus(uint8_t) override { return 0; }
    int SetCmd(int32_t group, uint8_t* payload, int32_t length, int32_t, int32_t direction) override {
        vcam::CommandBlock block{};
        if (direction == kCmdGet) {
            const bool ok = model_.Read(uint32_t(group), block);
            requests.push_back(uint8_t(0x80 | group));
            replies.insert(replies.end(), block.begin(), block.end());
            std::memcpy(payload, block.data(), std::size_t(length));
            return ok ? 0 : -1;
        }
        std::memcpy(block.data(), payload, std::size_t(length));
        requests.push_back(uint8_t(group));
        requests.insert(requests.end(), block.begin(), block.end());
        return model_.Write(uint32_t(group), block) ? 0 : -1;
    }

    Bytes requests;
    Bytes replies;

private:
    vcam::CameraModel& model_;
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

void iniFiles(const fs::path& root) {
    SeedFolder out(root, "ini_file");
    for (const auto& entry : fs::directory_iterator(fs::path(MORVEX_SOURCE_DIR) / "sdk" / "config")) {
        std::FILE* f = std::fopen(entry.path().c_str(), "rb");
        if (f == nullptr) continue;
        Bytes bytes;
        uint8_t chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        out.add(bytes);
    }
}

void firmwareHeads(const fs::path& root) {
    SeedFolder out(root, "firmware_head");
    Bytes head(kFirmwareHeadBytes, 0);
    head[4] = 2026 & 0xFF;
    head[5] = 2026 >> 8;
    head[6] = 12;
    head[7] = 1;
    head[45] = 31;
    head[49] = 0;
    head[50] = 2;
    head[51] = 0x00;
    head[52] = 0x10;
    const std::string version = vcam::CameraState{}.firmwareVersion;
    out.add(concat({head, Bytes(version.begin(), version.end())}));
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
    colourPayloads(root);
    for (const morvexfuzz::Target& t : morvexfuzz::targets())
        fs::create_directories(root / t.name);
    return 0;
}
