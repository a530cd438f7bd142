// Frames: the stream sizes of each data mode, the frame reads and the frame callback.
#include "BaseSession.h"
#include "device/LogCustom.h"

// --- frame modes ---

int BaseSession::SetFrameMode(int32_t dataMode) {
    // Each stream's size comes from the data mode. When the orientation is 0 or 2, width and
    // height are stored swapped, so mode 5 at orientation 0 keeps a 360x640 depth stream at 60
    // fps.
    MX_LOG("dataMode:%d\n", dataMode);
    const bool swap = info_.orientation == 0 || info_.orientation == 2;
    auto sized = [swap](int32_t w, int32_t h, int32_t fps) {
        return swap ? StreamSize{h, w, fps} : StreamSize{w, h, fps};
    };
    // A mode sets only the streams it names, and the other stream keeps its earlier size. An
    // unknown mode only logs, changes nothing and still returns 0.
    std::lock_guard<std::mutex> lock(stateMutex_);
    switch (dataMode) {
        case 1:
        case 12:
        case 100:
        case 101:
        case 102:
            irStream_ = sized(640, 480, 30);
            break;
        case 2:
        case 13:
            irStream_ = sized(640, 480, 30);
            depthStream_ = sized(640, 480, 30);
            break;
        case 5:
        case 8:
        case 9:
            depthStream_ = sized(640, 360, 60);
            break;
        case 6:
            irStream_ = sized(640, 360, 60);
            break;
        case 7:
            irStream_ = sized(640, 360, 30);
            depthStream_ = sized(640, 360, 30);
            break;
        case 10:
            irStream_ = sized(640, 480, 15);
            depthStream_ = sized(640, 480, 15);
            break;
        case 0:
        case 3:
        case 4:
        case 11:
            depthStream_ = sized(640, 480, 30);
            break;
        default:
            MX_LOG("dataMode:%d is invalid.\n", dataMode);
            break;
    }
    return 0;
}

int BaseSession::GetFrameMode(int32_t frameType, MxFrameMode* out) {
    // Only frame types 0, 1 and 3 are answered. Any other type leaves out untouched and still
    // returns 0.
    if (frameType != 0 && frameType != 1 && frameType != 3) {
        MX_LOG("frameType:%d is invalid.\n", frameType);
        return 0;
    }
    const StreamSize s = streamSize(frameType);
    // The stored size is swapped again when the rotation kept by SetImageRotation is 0 or 2, so a
    // stored 640x480 stream is reported as 480x640.
    const int32_t rot = rotationState_.load();
    const bool swapped = rot == 0 || rot == 2;
    out->resolutionWidth = swapped ? s.height : s.width;
    out->resolutionHeight = swapped ? s.width : s.height;
    out->fps = s.fps;
    return 0;
}

// --- frames ---

int BaseSession::ReadNextFrame(uint32_t* mask) {
    // Returns -2 without asking the pipeline for a frame when no stream is running.
    if (!pipeline_->streaming()) return -2;  // not streaming
    return pipeline_->ReadNextFrame(mask);
}

int BaseSession::GetFrame(int32_t frameType, Frame* out) {
    return pipeline_->GetFrame(frameType, out);
}

int BaseSession::SetColorPixelFormat(int32_t format) {
    pipeline_->setColourPixelFormat(format);
    return 0;
}

int BaseSession::GetColorPixelFormat(int32_t* format) {
    *format = pipeline_->colourPixelFormat();
    return 0;
}

int BaseSession::SetIRPixelFormat(int32_t format) {
    // The IR format is set on the pipeline's reader, while the colour format is held by the
    // pipeline itself.
    pipeline_->reader().setIrPixelFormat(format);
    return 0;
}

int BaseSession::RegisterNotify(FrameCallback callback) {
    return pipeline_->RegisterCallback(callback);
}
