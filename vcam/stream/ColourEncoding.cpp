/*
 * Compresses R,G,B images for the camera's colour stream. JpegEncoder wraps one TurboJPEG
 * compressor handle and writes 4:2:0 JPEG into a caller's vector. H264Encoder opens libx264 by
 * name, or else any H.264 encoder libavcodec has, configured for low latency with no B-frames and
 * one thread. Its encode converts R,G,B to YUV 4:2:0 itself, sends one frame and drains the
 * resulting packets into one access unit. ok() is false whenever setup failed.
 */
#include "ColourEncoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}
#include <turbojpeg.h>

#include <algorithm>

namespace vcam {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
    if (handle_ != nullptr) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::encode(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>& out) {
    if (handle_ == nullptr || rgb == nullptr) return false;
    // The vector is sized to TurboJPEG's worst case and TJFLAG_NOREALLOC makes it write there. The
    // returned size is the actual length, so the vector is shrunk to it afterwards. Pitch 0 means
    // rows are packed at width × 3 bytes.
    unsigned long size = tjBufSize(width, height, TJSAMP_420);
    out.resize(size);
    unsigned char* dst = out.data();
    if (tjCompress2(static_cast<tjhandle>(handle_), rgb, width, 0, height, TJPF_RGB, &dst, &size, TJSAMP_420,
                    quality, TJFLAG_NOREALLOC) != 0)
        return false;
    out.resize(size);
    return true;
}

H264Encoder::H264Encoder(int width, int height, int fps, int gop) : width_(width), height_(height) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return;
    name_ = codec->name;
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) return;
    context_->width = width;
    context_->height = height;
    context_->time_base = AVRational{1, fps};
    context_->framerate = AVRational{fps, 1};
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    context_->gop_size = gop;
    context_->max_b_frames = 0;
    context_->thread_count = 1;
    // Four bits per pixel per second: 640 × 360 gives 921,600 bit/s.
    context_->bit_rate = static_cast<int64_t>(width) * height * 4;
    // preset and tune are encoder-private options and are only set when the encoder has a private
    // context.
    if (context_->priv_data != nullptr) {
        av_opt_set(context_->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        avcodec_free_context(&context_);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 0) < 0) avcodec_free_context(&context_);
}

H264Encoder::~H264Encoder() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool H264Encoder::encode(const uint8_t* rgb, std::vector<uint8_t>& accessUnit) {
    if (context_ == nullptr || rgb == nullptr) return false;
    // Ensures the encoder no longer shares the frame's buffers before they are overwritten.
    if (av_frame_make_writable(frame_) < 0) return false;
    // BT.601 studio range.
    for (int y = 0; y < height_; ++y) {
        uint8_t* yRow = frame_->data[0] + y * frame_->linesize[0];
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = rgb + (static_cast<std::size_t>(y) * width_ + x) * 3;
            yRow[x] = static_cast<uint8_t>(
                std::clamp((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16, 0, 255));
        }
    }
    // Chroma takes the top-left pixel of each 2×2 block rather than an average; white gives 128
    // for both planes.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* uRow = frame_->data[1] + y * frame_->linesize[1];
        uint8_t* vRow = frame_->data[2] + y * frame_->linesize[2];
        for (int x = 0; x < width_ / 2; ++x) {
            const uint8_t* p = rgb + (static_cast<std::size_t>(2 * y) * width_ + 2 * x) * 3;
            uRow[x] = static_cast<uint8_t>(
                std::clamp((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) / 256 + 128, 0, 255));
            vRow[x] = static_cast<uint8_t>(
                std::clamp((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) / 256 + 128, 0, 255));
        }
    }
    // One tick per call in the 1/fps time base.
    frame_->pts = pts_++;
    if (avcodec_send_frame(context_, frame_) < 0) return false;
    accessUnit.clear();
    // Collects every packet ready now; false is returned if the encoder buffered the frame and
    // produced none yet.
    while (true) {
        const int ret = avcodec_receive_packet(context_, packet_);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) return false;
        accessUnit.insert(accessUnit.end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    return !accessUnit.empty();
}

}  // namespace vcam
