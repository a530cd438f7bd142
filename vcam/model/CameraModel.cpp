/*
 * Keeps CameraState behind mutex_ so each extension-unit, HID and stream call sees one consistent
 * state, and logs each transfer in transfers_ until TakeTransfers hands them over. Blocks go to
 * handleCommandWrite and handleCommandRead and reports to handleHidReport, all under the same
 * lock.
 */
#include "CameraModel.h"

#include "StatusRecord.h"

namespace vcam {

namespace {
// Once the log holds this many transfers, new ones go unlogged until TakeTransfers empties it.
constexpr std::size_t kMaxLoggedTransfers = 4096;
}

CameraModel::CameraModel(int32_t deviceType, const std::string& serial)
    : deviceType_(deviceType), state_(defaultCameraState(deviceType)) {
    state_.serial = serial;
}

std::string CameraModel::Serial() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.serial;
}

bool CameraModel::Write(uint32_t group, const CommandBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before handling, so a refused write is recorded too.
    if (transfers_.size() < kMaxLoggedTransfers) transfers_.push_back({true, group, block});
    return handleCommandWrite(state_, group, block);
}

bool CameraModel::Read(uint32_t group, CommandBlock& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ok = handleCommandRead(state_, group, reply);
    if (transfers_.size() < kMaxLoggedTransfers) transfers_.push_back({false, group, reply});
    return ok;
}

std::optional<HidReport> CameraModel::Hid(const HidReport& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged under the report's group without the get bit; the answer is logged only for a get
    // that produced a reply.
    const bool get = (report[1] & kHidGetBit) != 0;
    if (transfers_.size() < kMaxLoggedTransfers)
        transfers_.push_back({true, report[1] & 0x7Fu, report, true});
    auto reply = handleHidReport(state_, report);
    if (get && reply && transfers_.size() < kMaxLoggedTransfers)
        transfers_.push_back({false, report[1] & 0x7Fu, *reply, true});
    return reply;
}

StreamSettings CameraModel::Stream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    StreamSettings s;
    s.deviceType = deviceType_;
    s.dataMode = state_.dataMode;
    s.depthRange = state_.depthRange;
    const auto colour = state_.lenses.find(2);
    if (colour != state_.lenses.end()) {
        // Little-endian width at bytes 2-3 and height at 4-5: the default record gives 0x0280 by
        // 0x0168, that is 640 x 360.
        s.colourWidth = uint16_t(colour->second[2] | colour->second[3] << 8);
        s.colourHeight = uint16_t(colour->second[4] | colour->second[5] << 8);
    }
    s.statusPayload = buildStatusPayload(state_);
    return s;
}

CameraState CameraModel::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void CameraModel::Update(const std::function<void(CameraState&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    // change runs while mutex_ is held, so it must not call back into this model, which would lock
    // the same std::mutex again.
    change(state_);
}

std::vector<CameraModel::Transfer> CameraModel::TakeTransfers() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Transfer> out;
    out.swap(transfers_);
    return out;
}

}  // namespace vcam
