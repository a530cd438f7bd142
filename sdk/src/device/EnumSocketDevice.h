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
    // Serial numbers one address may announce: a new one beyond them is refused. Cameras
    // remembered at once: every address of a /24 at that share fits, far above a real network's
    // few dozen. When full, a new camera takes the place of the least recently heard one of an
    // address that announces the most, and more than the new one's own address, never of one open
    // here (else it is refused): a flood's records give way before a camera alone at its address.
    static constexpr std::size_t kMaxRecordsPerAddress = 4;
    static constexpr std::size_t kMaxRecords = 1024;
    static_assert(kMaxRecords >= 254 * kMaxRecordsPerAddress, "a whole /24 fits");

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
    // with the new address, unless that address announced its share. False when it is refused.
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
        bool open = false;                 // its entry's device was open at the last update pass
        std::size_t* atAddress = nullptr;  // the count of its address in perAddress_
    };
    using Records = std::list<Record>;
    static std::unique_ptr<DeviceInfo> makeEntry(const Record& record);
    // The rest run with mutex_ held and log once while refusing or giving way.
    // Whether ip may announce one more camera.
    bool roomAt(const std::string& ip);
    // Full: the least recently heard record, not open, of an address that holds the most, and
    // more than ip, gives way. False when there is none.
    bool makeRoom(const std::string& ip);
    // Gives the record the address ip (counted at that address).
    void moveRecord(Record& record, const std::string& ip);
    void leaveAddress(Record& record);
    Records::iterator eraseRecord(Records::iterator record);

    const uint16_t port_;
    int socket_ = -1;
    mutable std::mutex mutex_;
    // Least recently heard first; by serial number; how many of them each address announced.
    Records records_;
    std::unordered_map<std::string, Records::iterator> bySerial_;
    std::unordered_map<std::string, std::size_t> perAddress_;
    bool refusingLogged_ = false;
    bool givingWayLogged_ = false;
};
