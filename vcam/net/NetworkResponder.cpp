/*
 * Turns each command on the network channel into a change of state or an answer. Handle splits the
 * id into a group and the read bit, copies the payload into a fixed CommandBlock, and passes sets
 * to Set and gets to Get. Module texts, the tal delay and the stream flag live in this responder
 * under its own mutex. Other groups go through CameraModel::Update, where handleCommandWrite and
 * handleCommandRead do the work, after Get has stored the request's selector bytes in the camera
 * state. Each refused request raises the refused count.
 */
#include "NetworkResponder.h"

#include <algorithm>
#include <cstring>

namespace vcam {

namespace {

// Groups of the network command channel.
enum : uint8_t {
    kSettings = 2,
    kAnnouncement = 3,
    kRegisters = 4,
    kMeasuringRange = 6,
    kDataMode = 7,
    kHtp = 14,
    kOffsets = 15,
    kCalibration = 16,
    kIdentity = 19,
    kImu = 20,
    kLensOrList = 21,
    kModule = 24,
    kTalDelay = 26,
    kStream = 27,
    kHeartBeat = 28,
};

// Data mode by the first byte of the 11-byte data-mode request.
int dataModeOf(uint8_t code) {
    switch (code) {
        case 0x00:
        case 0x01:
        case 0x02:
            return code;
        case 0x03:
            return 10;
        case 0x0B:
        case 0x0C:
        case 0x0D:
            return code;
        default:
            return -1;
    }
}

// Bytes of the camera's answer by group (and sub-command), as the host's buffer holds them.
std::size_t replyLength(uint8_t group, const CommandBlock& r, const CameraState& s) {
    switch (group) {
        case kSettings:
            switch (r[0]) {
                case 1:
                    return 3;
                case 10:
                    return 8;
                case 15:
                    return 4;
                default:
                    return 2;
            }
        case kRegisters:
            // Two bytes plus the size of the register selection.
            return 2 + s.registerSelection.size();
        case 5:
            return 28;
        case kMeasuringRange:
            return 19;
        case kDataMode:
        case 8:
        case 9:
        case 12:
            return 1;
        case 10:
            return 20;
        case 11:
        case 13:
            return 2;
        case kHtp:
            return 37;
        case kOffsets:
            return 54;
        case kCalibration:
            return r[0] == 10 ? 25 : (r[0] == 2 || r[0] == 3 || r[0] == 6 || r[0] == 7) ? 33 : 41;
        case 18:
            return 5;
        case kImu:
            return (r[0] == 1 || r[0] == 17) ? 37 : (r[0] == 2 || r[0] == 18) ? 16 : 12;
        default:
            return kCommandBlock;
    }
}

}  // namespace

// The module serial starts as the model's serial until a module set with sub-command 2 replaces
// it.
NetworkResponder::NetworkResponder(CameraModel& model) : model_(model) {
    module_.serial = model.Serial();
}

void NetworkResponder::SetUpgradeHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    onUpgrade_ = std::move(handler);
}

NetworkModuleState NetworkResponder::Module() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_;
}

void NetworkResponder::UpdateModule(const std::function<void(NetworkModuleState&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(module_);
}

bool NetworkResponder::Streaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.streaming;
}

uint32_t NetworkResponder::Refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

// Payloads longer than a block are cut to kCommandBlock bytes, and the rest of the block stays
// zero, so handlers read zeros beyond the payload.
bool NetworkResponder::Handle(uint8_t id, const uint8_t* payload, std::size_t size,
                              std::vector<uint8_t>* reply) {
    CommandBlock block{};
    size = std::min(size, kCommandBlock);
    if (size > 0) std::memcpy(block.data(), payload, size);
    const uint8_t group = id & uint8_t(~kReadBit);
    bool ok;
    if ((id & kReadBit) != 0) {
        ok = Get(group, block, size, reply);
    } else {
        ok = Set(group, block, size);
    }
    if (!ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++refused_;
    }
    // A set is never answered, even when accepted.
    return ok && (id & kReadBit) != 0;
}

bool NetworkResponder::Set(uint8_t group, const CommandBlock& b, std::size_t size) {
    switch (group) {
        case kAnnouncement:
            return false;  // network gets carry their selectors themselves
        case kDataMode: {
            // Only an 11-byte request counts, and its first byte picks the mode.
            const int mode = size == 11 ? dataModeOf(b[0]) : -1;
            if (mode < 0) return false;
            model_.Update([&](CameraState& s) { s.dataMode = uint8_t(mode); });
            return true;
        }
        case kModule: {
            // A unique_lock, because the upgrade case has to release it before calling the
            // handler.
            std::unique_lock<std::mutex> lock(mutex_);
            // The text is the payload after its sub-command byte, zero bytes included; an empty
            // payload leaves b[0] zero, which is refused.
            const std::string text(reinterpret_cast<const char*>(b.data() + 1), size > 0 ? size - 1 : 0);
            switch (b[0]) {
                case 1: {
                    module_.upgradeFrom = text;
                    // The handler is copied and the lock released before the call, so a handler
                    // that uses the responder does not block on its mutex.
                    const auto handler = onUpgrade_;
                    lock.unlock();
                    // Only the text up to the first zero byte is passed on, while upgradeFrom
                    // keeps all of it.
                    if (handler) handler(text.substr(0, text.find('\0')));
                    return true;
                }
                case 2:
                    module_.serial = text;
                    return true;
                case 3:
                    module_.mac = text;
                    return true;
                case 4:
                    module_.softwareVersion = text;
                    return true;
                case 5:
                    module_.ip = text;
                    return true;
                case 6:
                    module_.subnetMask = text;
                    return true;
                default:
                    return false;
            }
        }
        case kTalDelay: {
            if (size != 11) return false;
            std::lock_guard<std::mutex> lock(mutex_);
            std::copy_n(b.begin(), 11, module_.talDelay.begin());
            return true;
        }
        case kStream: {
            // Only a 1-byte payload of 0 or 1 is accepted.
            if (size != 1 || b[0] > 1) return false;
            std::lock_guard<std::mutex> lock(mutex_);
            module_.streaming = b[0] == 1;
            return true;
        }
        default: {
            bool ok = false;
            model_.Update([&](CameraState& s) { ok = handleCommandWrite(s, group, b); });
            return ok;
        }
    }
}

bool NetworkResponder::Get(uint8_t group, const CommandBlock& q, std::size_t size,
                           std::vector<uint8_t>* reply) {
    CommandBlock r{};
    std::size_t length = 0;
    bool ok = false;
    switch (group) {
        case kModule: {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::string* text = nullptr;
            // Sub-commands 11 to 16 read back what set sub-commands 1 to 6 store.
            switch (q[0]) {
                case 11:
                    text = &module_.upgradeFrom;
                    break;
                case 12:
                    text = &module_.serial;
                    break;
                case 13:
                    text = &module_.mac;
                    break;
                case 14:
                    text = &module_.softwareVersion;
                    break;
                case 15:
                    text = &module_.ip;
                    break;
                case 16:
                    text = &module_.subnetMask;
                    break;
                default:
                    return false;
            }
            r[0] = q[0];
            // The answer echoes the sub-command, then at most a block minus one byte of text,
            // zero-padded to a full block.
            std::copy_n(text->begin(), std::min(text->size(), kCommandBlock - 1), &r[1]);
            ok = true;
            length = kCommandBlock;
            break;
        }
        case kTalDelay: {
            std::lock_guard<std::mutex> lock(mutex_);
            std::copy(module_.talDelay.begin(), module_.talDelay.end(), r.begin());
            ok = true;
            length = 11;
            break;
        }
        case kHeartBeat:
            // The heartbeat answers its own bytes.
            reply->assign(q.begin(), q.begin() + long(size));
            return true;
        default:
            // The selector is stored and the read done inside one Update call, so the read sees
            // the selector just set.
            model_.Update([&](CameraState& s) {
                switch (group) {
                    case kSettings:
                        s.announcement = {0, q[0], 0};
                        break;
                    case kMeasuringRange:
                    case kHtp:
                        s.announcement = {q[0], 0, 0};
                        break;
                    case kOffsets:
                        // With fewer than three bytes nothing is stored and ok stays false, so the
                        // get is refused.
                        if (size < 3) return;
                        s.announcement = {q[0], q[1], q[2]};
                        break;
                    case kCalibration:
                        s.announcement = {0, q[0], 0};
                        break;
                    case kIdentity:
                        // Only selectors 1 to 5 are accepted, stored as 17 to 21.
                        if (q[0] < 1 || q[0] > 5) return;
                        s.identitySelection = uint8_t(q[0] + 16);
                        break;
                    case kLensOrList:
                        // A lens get names its lens; a list read answers the list selected before.
                        if ((q[0] & 0xF0) == 0x10) s.lensSelection.assign(q.begin(), q.begin() + 3);
                        break;
                    default:
                        break;
                }
                ok = handleCommandRead(s, group, r);
                // Settings passes the request because its length depends on the sub-command asked;
                // other groups pass the filled reply.
                if (ok) length = replyLength(group, group == kSettings ? q : r, s);
            });
            break;
    }
    if (!ok) return false;
    reply->assign(r.begin(), r.begin() + long(std::min(length, kCommandBlock)));
    return true;
}

}  // namespace vcam
