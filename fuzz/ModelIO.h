// A transport over the virtual camera's model, for the entries that need a camera behind a session
// and for the seed writer: every command block is served as the camera serves it; no stream.
#pragma once

#include <cstring>

#include "model/CameraModel.h"
#include "platforms/IO.h"

namespace morvexfuzz {

class ModelIO : public IO {
public:
    explicit ModelIO(vcam::CameraModel& model) : model_(model) {}
    int OpenDevice(const IOOpenArgument&) override { return 0; }
    int CloseDevice() override { return 0; }
    int StartStream() override { return 0; }
    int StopStream() override { return 0; }
    int ReadData(uint8_t*, uint32_t, uint32_t*) override { return -1; }
    int SetConnectStatus(uint8_t) override { return 0; }
    int SetCmd(int32_t group, uint8_t* payload, int32_t length, int32_t, int32_t direction) override {
        vcam::CommandBlock block{};
        if (direction != kCmdGet) std::memcpy(block.data(), payload, std::size_t(length));
        const bool ok = exchange(group, direction, block);
        if (direction == kCmdGet) std::memcpy(payload, block.data(), std::size_t(length));
        return ok ? 0 : -1;
    }

protected:
    // One block to or from the camera: a get fills block with the answer.
    virtual bool exchange(int32_t group, int32_t direction, vcam::CommandBlock& block) {
        return direction == kCmdGet ? model_.Read(uint32_t(group), block)
                                    : model_.Write(uint32_t(group), block);
    }

private:
    vcam::CameraModel& model_;
};

}  // namespace morvexfuzz
