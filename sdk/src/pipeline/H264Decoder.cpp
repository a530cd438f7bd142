/*
 * Decodes H.264 colour blocks with libavcodec into planar images. The constructor builds a parser,
 * a codec context, a packet and a frame once. decode copies each block into a zero-padded buffer,
 * splits it with the parser and hands every unit to decodePacket, which sends the unit and drains
 * the decoded images into the caller's Frame. Any object that failed to build is left null and
 * makes decode return false. The objects are reused from call to call with no lock, so one decoder
 * must not be driven from two threads at once.
 */
#include "H264Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cstring>

#include "Frame.h"
#include "device/LogCustom.h"

H264Decoder::H264Decoder(uint32_t maxInputBytes)
    : input_(new uint8_t[maxInputBytes + AV_INPUT_BUFFER_PADDING_SIZE]), maxInputBytes_(maxInputBytes) {
    // libavcodec may read past the end of its input, so the padding behind the largest block is
    // zeroed once here; decode copies at most maxInputBytes, so the padding is never overwritten.
    std::memset(input_.get() + maxInputBytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) MX_LOG("av_packet_alloc Failed!\n");
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        MX_LOG("Codec not found!\n");
        return;
    }
    parser_ = av_parser_init(codec->id);
    if (parser_ == nullptr) {
        MX_LOG("parser not found!\n");
    } else {
        // One access unit per block: the parser hands each block on whole, at once.
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) {
        MX_LOG("Could not allocate video codec context!\n");
        return;
    }
    // Frames leave in the call that gave their data: no frame threads, no reordering delay.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // On failure the context is freed and set to null, which later makes decode refuse every call.
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        MX_LOG("Could not open codec!\n");
        avcodec_free_context(&context_);
    }
    frame_ = av_frame_alloc();
    if (frame_ == nullptr) MX_LOG("Could not allocate video frame!\n");
}

H264Decoder::~H264Decoder() {
    if (parser_ != nullptr) av_parser_close(parser_);
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

int32_t H264Decoder::pixelFormatOf(int avPixelFormat) {
    switch (avPixelFormat) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            // YUVJ420P has the same three-plane layout as YUV420P, so both map to I420.
            return kDecodedI420;
        case AV_PIX_FMT_NV12:
            return kDecodedNv12;
        default:
            MX_LOG("[Error] avformat:%d is undefined.\n", avPixelFormat);
            return kDecodedNv12;
    }
}

bool H264Decoder::decode(const uint8_t* data, uint32_t size, Frame& out) {
    if (context_ == nullptr || parser_ == nullptr || packet_ == nullptr || frame_ == nullptr) return false;
    if (data == nullptr || size == 0) return false;
    if (size > maxInputBytes_) {
        MX_LOG("H.264 data of %u bytes exceeds %u\n", size, maxInputBytes_);
        return false;
    }
    std::memcpy(input_.get(), data, size);
    const uint8_t* in = input_.get();
    int left = static_cast<int>(size);
    bool got = false;
    while (left > 0) {
        uint8_t* unit = nullptr;
        int unitSize = 0;
        // Each call consumes used bytes and may give back one unit; in complete-frame mode a block
        // normally comes back whole as a single unit.
        const int used = av_parser_parse2(parser_, context_, &unit, &unitSize, in, left, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0) {
            MX_LOG("Error while parsing\n");
            break;
        }
        in += used;
        left -= used;
        // decodePacket is written first so the || never skips it; when several units yield images,
        // the last one stays in out.
        if (unitSize > 0) got = decodePacket(unit, unitSize, out) || got;
        // No bytes taken and no unit given means the parser makes no progress, so the loop stops
        // instead of spinning.
        if (used == 0 && unitSize == 0) break;
    }
    return got;
}

bool H264Decoder::decodePacket(const uint8_t* data, int size, Frame& out) {
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    int ret = avcodec_send_packet(context_, packet_);
    // The packet only borrows the parser's bytes; clearing them keeps it from pointing at them
    // after the send.
    packet_->data = nullptr;
    packet_->size = 0;
    if (ret < 0) {
        MX_LOG("Error sending a packet for decoding\n");
        return false;
    }
    bool got = false;
    while (true) {
        ret = avcodec_receive_frame(context_, frame_);
        // EAGAIN means the decoder wants more input, so every frame this packet produced has been
        // drained.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            MX_LOG("Error during decoding\n");
            break;
        }
        const int w = frame_->width;
        const int h = frame_->height;
        const auto format = static_cast<AVPixelFormat>(frame_->format);
        // Example: a 1280x720 I420 frame needs 1,382,400 bytes, but out.capacity must reach
        // 1280*720*3 = 2,764,800 for the check below to pass; sides above 0xFFFF are refused
        // because out stores them in 16 bits.
        const int bytes = av_image_get_buffer_size(format, w, h, 1);
        // The buffer must also hold the 24-bit image the planar one is converted into.
        if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || bytes <= 0 ||
            static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3 > out.capacity ||
            static_cast<uint32_t>(bytes) > out.capacity) {
            MX_LOG("decoded image %dx%d does not fit %u bytes\n", w, h, out.capacity);
        } else if (av_image_copy_to_buffer(out.pFrameData, static_cast<int>(out.capacity), frame_->data,
                                           frame_->linesize, format, w, h, 1) >= 0) {
            out.dataLen = static_cast<uint32_t>(bytes);
            out.pixelFormat = pixelFormatOf(format);
            out.width = static_cast<uint16_t>(w);
            out.height = static_cast<uint16_t>(h);
            got = true;
        }
        // Releases the frame's buffers so the next receive can reuse frame_.
        av_frame_unref(frame_);
    }
    return got;
}
