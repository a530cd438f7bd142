/*
 * Owns one session per session description in a copied device description, and passes device-level
 * calls on to them. Opening stops at the first failure, a connect status goes to every session,
 * and the serial number is read from the first session by a path chosen by device type.
 */
#include "BaseDevice.h"

#include "LogCustom.h"
#include "session/BaseSession.h"

BaseDevice::BaseDevice(const DeviceInfo& info) : info_(info) {
    info_.pDevice.reset();  // the copy must not keep its own device alive
    for (int i = 0; i < info_.sessionCount(); ++i) {
        auto session = std::make_unique<BaseSession>(info_.sessions[i]);
        // Each session is set up from its device type and its own index.
        session->ResetByIniFile(info_.deviceType, i);
        sessions_.push_back(std::move(session));
    }
}

BaseDevice::~BaseDevice() {
    MX_LOG("devicetype:%d.\n", info_.deviceType);
    sessions_.clear();
}

BaseSession* BaseDevice::GetSession(int index) {
    if (index < 0 || index >= static_cast<int>(sessions_.size())) {
        MX_LOG("sessionIndex:%d is invalid.\n", index);
        return nullptr;
    }
    return sessions_[index].get();
}

int BaseDevice::OpenSessions() {
    for (auto& session : sessions_) {
        const int rc = session->OpenDevice();
        // Sessions opened before the failing one stay open; the caller must close them.
        if (rc != 0) return rc;
    }
    return 0;
}

void BaseDevice::CloseSessions() {
    for (auto& session : sessions_) session->Close();
}

int BaseDevice::GetSN(char* buffer, int length) {
    if (sessions_.empty()) return -1;
    switch (info_.deviceType) {
        case VEXA_K:
        case VEXA_L:
        case VEXA_M:
        case VEXA_N:
            return sessions_[0]->GetSN(reinterpret_cast<uint8_t*>(buffer), length);
        case VEXA_P:
        case VEXA_Plite: {
            // A copy, because GetProperty takes the size through a pointer.
            int size = length;
            return sessions_[0]->GetProperty(0xE0000099u, buffer, &size);
        }
        default:
            MX_LOG("devicetype:%d is invalid.\n", info_.deviceType);
            // An unknown type returns 0 without writing the buffer.
            return 0;
    }
}

int BaseDevice::NotifyConnectStatus(int status) {
    if (status != 1) return 0;
    int rc = 0;
    // rc holds only the result of the last session.
    for (auto& session : sessions_) rc = session->SetConnectStatus(1);
    return rc;
}

LinkState BaseDevice::StreamLink() const {
    LinkState state = LinkState::Unknown;
    for (const auto& session : sessions_) {
        const LinkState link = session->streamLink();
        // One session that is Down makes the whole device Down, even when others are Up.
        if (link == LinkState::Down) return link;
        if (link == LinkState::Up) state = link;
    }
    return state;
}
