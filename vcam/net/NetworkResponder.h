// The camera side of the network command channel: a request without the read bit changes the
// camera's state (and is never answered); a request with it names what to answer inline, as its
// first payload bytes, and gets one reply.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/CameraModel.h"

namespace vcam {

// What only the network module keeps.
struct NetworkModuleState {
    std::string serial;
    std::string mac = "02:00:00:00:00:01";
    std::string softwareVersion = "NET_1.0.3";
    std::string ip = "127.0.0.1";
    std::string subnetMask = "255.0.0.0";
    std::string upgradeFrom;  // the PC address of the last upgrade flag
    std::array<uint8_t, 11> talDelay{};
    bool streaming = false;
};

class NetworkResponder {
public:
    static constexpr uint8_t kReadBit = 0x80;

    explicit NetworkResponder(CameraModel& model);

    // One request of command id (read bit included) with its payload. True with the reply
    // payload in reply for a get; false when nothing is answered (a set, or a get the camera
    // cannot answer).
    bool Handle(uint8_t id, const uint8_t* payload, std::size_t size, std::vector<uint8_t>* reply);

    // Called, outside the responder's lock, with the text of every upgrade flag the host sets (up
    // to its first zero byte): the address of the PC that serves the firmware image.
    void SetUpgradeHandler(std::function<void(const std::string&)> handler);

    NetworkModuleState Module() const;
    void UpdateModule(const std::function<void(NetworkModuleState&)>& change);
    bool Streaming() const;
    // Requests that the camera did not accept, so far.
    uint32_t Refused() const;

private:
    bool Set(uint8_t group, const CommandBlock& block, std::size_t size);
    bool Get(uint8_t group, const CommandBlock& request, std::size_t size, std::vector<uint8_t>* reply);

    CameraModel& model_;
    mutable std::mutex mutex_;
    std::function<void(const std::string&)> onUpgrade_;  // set before the sessions start
    NetworkModuleState module_;
    uint32_t refused_ = 0;
};

}  // namespace vcam
