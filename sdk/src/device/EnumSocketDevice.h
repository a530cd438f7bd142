// Network camera discovery: listens for the cameras' announcements on UDP port 9007, keeps a
// record of every camera heard, and turns the records into entries of the device list when the
// device manager's thread asks.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "DeviceSources.h"
#include "StoppableThread.h"

class EnumSocketDevice : public StoppableThread, public NetworkDiscovery {
public:
    static constexpr uint16_t kDiscoveryPort = 9007;
    static constexpr std::size_t kDatagramBytes = 64;
    static constexpr uint16_t kFirstCmdPort = 9008;
    static constexpr uint16_t kFirstDataPort = 9009;
    static constexpr uint16_t kPortStep = 10;
    // Update passes without an announcement before a camera's record (and, when the camera is
    // not open, its entry) is dropped.
    static constexpr int kMaxSilentPasses = 5;
    // Sessions a camera may announce.
    static constexpr uint8_t kMaxSessions = 8;
    // Cameras remembered at once (a real network has a few dozen), and serial numbers one
    // address may announce: an announcement beyond either is refused until records age out.
    static constexpr std::size_t kMaxRecords = 64;
    static constexpr std::size_t kMaxRecordsPerAddress = 4;

    // The announcement as it travels.
#pragma pack(push, 1)
    struct broadCast {
        uint8_t header;
        uint8_t bcc;
        uint8_t len;
        uint8_t tof;
        uint8_t rgb;
        char ip[16];
        uint8_t deviceType;
        char sn[30];
        uint8_t camerastate;
        char peerip[11];
    };
#pragma pack(pop)
    static_assert(sizeof(broadCast) == kDatagramBytes, "announcement layout");

    // port: where to listen (tests use their own).
    explicit EnumSocketDevice(uint16_t port = kDiscoveryPort);
    ~EnumSocketDevice() override;

    // NetworkDiscovery
    void Start() override;
    void Stop() override;
    void UpdateDeviceListInfo(std::vector<std::unique_ptr<DeviceInfo>>& list) override;

    // Takes one announcement of length bytes that came from sender (an IPv4 address, network
    // order). One record per serial number: a camera heard at a new address keeps its record
    // with the new address. False when it is refused.
    bool HandleDatagram(const uint8_t* data, std::size_t length, in_addr sender);
    std::size_t RecordCount() const;

protected:
    void Run() override;

private:
    struct Record {
        uint8_t tof = 0;
        uint8_t rgb = 0;
        char ip[16] = {};
        int32_t deviceType = 0;  // 0: not a network model
        char sn[31] = {};
        uint8_t camerastate = 0;
        bool updated = false;
        int silentPasses = 0;
    };
    static std::unique_ptr<DeviceInfo> makeEntry(const Record& record);
    // Room for a new record from ip; logs once while there is none. mutex_ held.
    bool roomFor(const std::string& ip);

    const uint16_t port_;
    int socket_ = -1;
    mutable std::mutex mutex_;
    // In the order first heard, and by serial number.
    std::list<Record> records_;
    std::unordered_map<std::string, std::list<Record>::iterator> bySerial_;
    bool fullLogged_ = false;
};
