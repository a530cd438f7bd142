// The camera's colour compressors: JPEG through TurboJPEG, H.264 access units through the
// encoder that libavcodec offers (libx264 when present).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vcam {

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Compresses a 24-bit R,G,B image; false on failure.
    bool encode(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>& out);

private:
    void* handle_ = nullptr;
};

class H264Encoder {
public:
    H264Encoder(int width, int height, int fps, int gop = 15);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& encoderName() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Encodes one 24-bit R,G,B image into one Annex B access unit (start codes included).
    bool encode(const uint8_t* rgb, std::vector<uint8_t>& accessUnit);

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::string name_;
    int width_;
    int height_;
    int64_t pts_ = 0;
};

}  // namespace vcam
