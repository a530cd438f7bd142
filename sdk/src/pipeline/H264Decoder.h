// The H.264 decoder of one colour stream (libavcodec): parser, codec context, one packet and one
// frame, made once. Each colour block is one access unit and is decoded in its own call.
#pragma once

#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct Frame;

class H264Decoder {
public:
    // Pixel formats of a decoded image as the library's conversion takes them.
    static constexpr int32_t kDecodedNv12 = 5;
    static constexpr int32_t kDecodedI420 = 6;

    explicit H264Decoder(uint32_t maxInputBytes);
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Decodes the stream bytes into out (planar image, out.dataLen its size, out.pixelFormat the
    // decoded format). Returns true when an image was copied into out.
    bool decode(const uint8_t* data, uint32_t size, Frame& out);

    static int32_t pixelFormatOf(int avPixelFormat);

    // Bare libavcodec objects, for comparisons in benchmarks and tests.
    AVCodecContext* context() { return context_; }

private:
    bool decodePacket(const uint8_t* data, int size, Frame& out);

    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::unique_ptr<uint8_t[]> input_;  // block bytes with the decoder's zero padding behind them
    uint32_t maxInputBytes_;
};
