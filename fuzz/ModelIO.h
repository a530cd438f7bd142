// Transports without a stream for the entries and the seed writer: one of commands only, and one
// over the virtual camera's model, which serves every command block as the camera serves it.
#pragma once

#include <algorithm>
#include <cstring>

#include "model/CameraModel.h"
#include "platforms/IO.h"

namespace morvexfuzz {

// A transport of commands only: open, close, start and stop succeed, nothing is ever read.
class CommandOnlyIO : public IO {
public:
    int OpenDevice(const IOOpenArgument&) override { return 0; }
    int CloseDevice() override { return 0; }
    int StartStream() override { return 0; }
    int StopStream() override { return 0; }
    int ReadData(uint8_t*, uint32_t, uint32_t*) override { return -1; }
    int SetConnectStatus(uint8_t) override { return 0; }
};

class ModelIO : public CommandOnlyIO {
public:
    explicit ModelIO(vcam::CameraModel& model) : model_(model) {}
    int SetCmd(int32_t group, uint8_t* payload, int32_t length, int32_t, int32_t direction) override {
        vcam::CommandBlock block{};
        // A command is one block: a longer length is cut to it.
        const std::size_t n = std::min(std::size_t(std::max(length, 0)), block.size());
        if (direction != kCmdGet && n > 0) std::memcpy(block.data(), payload, n);
        const bool ok = exchange(group, direction, block);
        if (direction == kCmdGet && n > 0) std::memcpy(payload, block.data(), n);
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
