#include "EnumSocketDevice.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "LogCustom.h"
#include "types.h"

namespace {

constexpr int kReceiveSlice = 100;  // ms: the loop notices a stop within this

const char* modelWord(int32_t type) {
    return type == VEXA_P ? "VEXA_P" : type == VEXA_Plite ? "VEXA_Plite" : nullptr;
}

// A text field that must end inside its bytes; false when it does not.
bool fieldText(const char* field, std::size_t size, std::string* out) {
    const std::size_t n = strnlen(field, size);
    if (n == size) return false;
    out->assign(field, n);
    return true;
}

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isgraph(static_cast<unsigned char>(c)); });
}

// The serial part of a network entry's uri ("VEXA_P:<serial>").
const char* uriSerial(const DeviceInfo& entry) {
    const char* colon = std::strchr(entry.uri, ':');
    return colon != nullptr ? colon + 1 : nullptr;
}

}  // namespace

EnumSocketDevice::EnumSocketDevice(uint16_t port) : StoppableThread("EnumSocketDevice"), port_(port) {}

EnumSocketDevice::~EnumSocketDevice() {
    // The thread goes before the socket it reads.
    StopAndJoin();
    if (socket_ >= 0) ::close(socket_);
}

void EnumSocketDevice::Start() {
    StoppableThread::Start();
}

void EnumSocketDevice::Stop() {
    StopAndJoin();
}

std::size_t EnumSocketDevice::RecordCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

void EnumSocketDevice::Run() {
    MX_LOG("start\n");
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (socket_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        MX_LOG("Error in setting Broadcast option\n");
        return;
    }
    // Several programs on one PC may listen for cameras at once.
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // No network cameras for this process; nothing waits for a person.
        MX_LOG("Error in BINDING:%d\n", errno);
        return;
    }
    MX_LOG("recvfrom\n");
    uint8_t datagram[kDatagramBytes + 1];
    while (isRunning()) {
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kReceiveSlice);
        if (ready <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // One byte more than an announcement: a longer datagram shows as such.
        const ssize_t n =
            ::recvfrom(socket_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN) MX_LOG("recvfrom error:%d\n", errno);
            continue;
        }
        HandleDatagram(datagram, std::size_t(n), from.sin_addr);
    }
}

bool EnumSocketDevice::HandleDatagram(const uint8_t* data, std::size_t length, in_addr sender) {
    if (length != kDatagramBytes) {
        MX_LOG("datagram of %zu bytes refused (%zu expected).\n", length, kDatagramBytes);
        return false;
    }
    broadCast b;
    std::memcpy(&b, data, sizeof b);
    std::string ip, sn;
    in_addr announced{};
    if (!fieldText(b.ip, sizeof b.ip, &ip) || ::inet_pton(AF_INET, ip.c_str(), &announced) != 1) {
        MX_LOG("datagram refused: ip is not a terminated IPv4 address.\n");
        return false;
    }
    // The camera connects from the address it announces; another sender does not name cameras.
    if (announced.s_addr != sender.s_addr) {
        char from[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &sender, from, sizeof from);
        MX_LOG("datagram refused: ip:%s announced by %s.\n", ip.c_str(), from);
        return false;
    }
    const std::size_t snLength = strnlen(b.sn, sizeof b.sn);
    sn.assign(b.sn, snLength);
    if (sn.empty() || !printable(sn)) {
        MX_LOG("datagram refused: sn is empty or not printable.\n");
        return false;
    }
    if (b.tof == 0 || b.tof > kMaxSessions || b.rgb > b.tof) {
        MX_LOG("datagram refused: tof:%d rgb:%d.\n", b.tof, b.rgb);
        return false;
    }
    const int peerLength = int(strnlen(b.peerip, sizeof b.peerip));

    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto known = bySerial_.find(sn); known != bySerial_.end()) {
        Record& record = *known->second;
        if (record.camerastate != b.camerastate || ip != record.ip) {
            // A camera heard at a new address counts at that address.
            if (ip != record.ip && !roomAt(ip)) return false;
            MX_LOG(
                " true header:0x%x, bcc:0x%x, len:%d, tof:%d, rgb:%d, ip:%s, deviceType:%d, sn:%s, "
                "camerastate:%d, "
                "peerip:%.*s\n",
                b.header, b.bcc, b.len, b.tof, b.rgb, ip.c_str(), b.deviceType, sn.c_str(), b.camerastate,
                peerLength, b.peerip);
            record.camerastate = b.camerastate;
            moveRecord(record, ip);
        }
        record.updated = true;
        records_.splice(records_.end(), records_, known->second);  // now the most recently heard
        return true;
    }
    if (!roomAt(ip)) return false;
    // While records give way, a line for each new camera would let a flood fill the log.
    const bool gaveWay = records_.size() >= kMaxRecords;
    if (gaveWay && !makeRoom(ip)) return false;
    if (!gaveWay) {
        MX_LOG(
            " false header:0x%x, bcc:0x%x, len:%d, tof:%d, rgb:%d, ip:%s, deviceType:%d, sn:%s, "
            "camerastate:%d, "
            "peerip:%.*s\n",
            b.header, b.bcc, b.len, b.tof, b.rgb, ip.c_str(), b.deviceType, sn.c_str(), b.camerastate,
            peerLength, b.peerip);
        // Lines of refusing and giving way come again only after a camera's own line.
        refusingLogged_ = false;
        givingWayLogged_ = false;
    }
    Record record;
    record.tof = b.tof;
    record.rgb = b.rgb;
    copyText(record.sn, sizeof record.sn, sn);
    record.camerastate = b.camerastate;
    record.updated = true;
    if (b.deviceType == 1) {
        record.deviceType = VEXA_P;
    } else if (b.deviceType == 2) {
        record.deviceType = VEXA_Plite;
    } else if (!gaveWay) {
        MX_LOG("broadCast.deviceType:%d is invalid.\n", b.deviceType);
    }
    records_.push_back(record);
    moveRecord(records_.back(), ip);
    bySerial_.emplace(sn, std::prev(records_.end()));
    return true;
}

bool EnumSocketDevice::roomAt(const std::string& ip) {
    const auto known = perAddress_.find(ip);
    const std::size_t fromIp = known != perAddress_.end() ? known->second : 0;
    if (fromIp < kMaxRecordsPerAddress) return true;
    // One line while refusing, not one per announcement.
    if (!refusingLogged_) {
        MX_LOG("announcement refused: %zu cameras known at %s.\n", fromIp, ip.c_str());
        refusingLogged_ = true;
    }
    return false;
}

bool EnumSocketDevice::makeRoom(const std::string& ip) {
    // One line while full, not one per announcement.
    if (!givingWayLogged_) {
        MX_LOG("%zu cameras known: a new one takes the place of one at an address that announces more.\n",
               records_.size());
        givingWayLogged_ = true;
    }
    const auto at = perAddress_.find(ip);
    const std::size_t own = at != perAddress_.end() ? at->second : 0;
    // From the least recently heard on: the first record, not open, of an address that holds the
    // most. A full share cannot be beaten, so a flood's oldest record usually ends the walk.
    auto givesWay = records_.end();
    std::size_t most = own;
    for (auto r = records_.begin(); r != records_.end() && most < kMaxRecordsPerAddress; ++r) {
        if (!r->open && *r->atAddress > most) {
            most = *r->atAddress;
            givesWay = r;
        }
    }
    if (givesWay == records_.end()) return false;
    eraseRecord(givesWay);
    return true;
}

void EnumSocketDevice::moveRecord(Record& record, const std::string& ip) {
    if (record.atAddress != nullptr) leaveAddress(record);
    copyText(record.ip, sizeof record.ip, ip);
    // A map's elements stay where they are while it grows.
    record.atAddress = &++perAddress_[ip];
}

void EnumSocketDevice::leaveAddress(Record& record) {
    if (--*record.atAddress == 0) perAddress_.erase(record.ip);
    record.atAddress = nullptr;
}

EnumSocketDevice::Records::iterator EnumSocketDevice::eraseRecord(Records::iterator record) {
    leaveAddress(*record);
    bySerial_.erase(record->sn);
    return records_.erase(record);
}

std::unique_ptr<DeviceInfo> EnumSocketDevice::makeEntry(const Record& record) {
    auto info = std::make_unique<DeviceInfo>(record.deviceType);
    info->setUri(std::string(modelWord(record.deviceType)) + ":" + record.sn);
    in_addr addr{};
    ::inet_pton(AF_INET, record.ip, &addr);
    const auto* octets = reinterpret_cast<const uint8_t*>(&addr.s_addr);
    info->sessions.clear();
    for (uint8_t i = 0; i < record.tof; ++i) {
        SessionInfo s;
        s.deviceType = record.deviceType;
        s.linkType = kLinkNetwork;
        std::copy(octets, octets + 4, s.network.ip);
        s.network.cmdPort = uint16_t(kFirstCmdPort + kPortStep * i);
        s.network.dataPort = uint16_t(kFirstDataPort + kPortStep * i);
        s.orientation = -1;
        s.supportModes = {0, 1, 2, 10, 11, 12, 13};
        if (i < record.rgb) s.featureFlags |= 1;
        info->sessions.push_back(std::move(s));
    }
    return info;
}

void EnumSocketDevice::UpdateDeviceListInfo(std::vector<std::unique_ptr<DeviceInfo>>& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The network entries by serial number (the first listed of each).
    std::unordered_map<std::string, DeviceInfo*> entries;
    for (const auto& e : list) {
        const char* serial = e->deviceType == VEXA_P || e->deviceType == VEXA_Plite ? uriSerial(*e) : nullptr;
        if (serial != nullptr) entries.emplace(serial, e.get());
    }
    std::unordered_set<const DeviceInfo*> heard;
    for (auto it = records_.begin(); it != records_.end();) {
        Record& record = *it;
        const auto found = entries.find(record.sn);
        DeviceInfo* entry = found != entries.end() ? found->second : nullptr;
        bool drop = false;
        if (record.updated) {
            record.updated = false;
            record.silentPasses = 0;
            if (entry != nullptr) {
                in_addr addr{};
                ::inet_pton(AF_INET, record.ip, &addr);
                const auto* octets = reinterpret_cast<const uint8_t*>(&addr.s_addr);
                for (auto& s : entry->sessions)
                    std::copy(octets, octets + 4, s.network.ip);
                if (!entry->lost()) {
                    // The heartbeat counts the misses of a camera open here: an announcement
                    // does not prove that its command channel answers.
                    if (!entry->pDevice) entry->missCount = 0;
                    entry->state = record.camerastate == 0   ? MX_DEVICE_STATE_PRESENT
                                   : record.camerastate == 1 ? MX_DEVICE_STATE_OPENED
                                                             : 0;
                }
            } else if (record.camerastate == 0 && record.deviceType != 0) {
                list.push_back(makeEntry(record));
                entry = list.back().get();
            }
        } else if (entry != nullptr && entry->state == MX_DEVICE_STATE_OPENED && entry->pDevice) {
            if (entry->missCount > 4) {
                MX_LOG("DeviceInfo->missCount %d  isdelete\n", entry->missCount);
                drop = true;
            } else {
                ++entry->missCount;
            }
        } else if (++record.silentPasses >= kMaxSilentPasses) {
            drop = true;
            if (entry != nullptr && !entry->pDevice) MX_LOG("uri:%s is silent, removed.\n", entry->uri);
        }
        if (drop) {
            it = eraseRecord(it);
            continue;
        }
        record.open = entry != nullptr && entry->pDevice != nullptr;
        if (entry != nullptr) heard.insert(entry);
        ++it;
    }
    // A camera is heard while it has a record; the device list lets the others go once no device
    // holds their entries.
    for (auto& e : list) {
        if (e->deviceType == VEXA_P || e->deviceType == VEXA_Plite) e->cameraGone = heard.count(e.get()) == 0;
    }
}
