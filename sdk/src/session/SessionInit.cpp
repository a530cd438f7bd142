// Device initialisation on the first stream start: the camera's identity and calibration, the
// depth-to-world table built from its intrinsics, the pipeline's configuration, and the settings
// sent or read back before frames are used.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseSession.h"
#include "device/LogCustom.h"

namespace {
// The focal lengths fx and fy are divisors in the depth-to-world table, so values that are not
// finite or lie within 1e-9 of zero are refused. The matrix is read row-major: fx at index 0, cx
// at 2, fy at 4 and cy at 5.
bool usableIntrinsics(const Matrix3x3& m) {
    const double fx = m.m[0], fy = m.m[4], cx = m.m[2], cy = m.m[5];
    return std::isfinite(fx) && std::isfinite(fy) && std::isfinite(cx) && std::isfinite(cy) &&
           std::fabs(fx) > 1e-9 && std::fabs(fy) > 1e-9;
}

// The text of a reply of at most max characters, ending at its first zero.
std::string replyText(const uint8_t* text, std::size_t max) {
    // strnlen stops at max, so a reply that has no zero within max characters still gives a
    // bounded string.
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, max));
}
}  // namespace

int BaseSession::readDeviceIdentity() {
    DeviceIdentity id;
    // The buffer is larger than the 63 characters asked for. A field is filled only when its read
    // returns 0, and a failed read leaves that field as it was constructed.
    uint8_t text[128] = {};
    if (protocol_->GetFWVer(text, 63) == 0)
        copyText(id.firmwareVersion, sizeof id.firmwareVersion, replyText(text, 63));
    // The buffer is cleared between the two reads so that the serial number cannot pick up the
    // tail of the firmware text.
    std::memset(text, 0, sizeof text);
    if (protocol_->GetSN(text, 63) == 0)
        copyText(id.serialNumber, sizeof id.serialNumber, replyText(text, 63));
    protocol_->GetCameraIntrinsic(1, &id.depthIntrinsic);
    protocol_->GetCameraDistortion(1, &id.depthDistortion);
    protocol_->GetCameraIntrinsic(2, &id.colourIntrinsic);
    protocol_->GetCameraDistortion(2, &id.colourDistortion);
    protocol_->GetCameraRotation(&id.rotation);
    protocol_->GetCameraTransfer(&id.transfer);
    protocol_->GetCameraE(&id.e);
    protocol_->GetCameraF(&id.f);
    {
        // The identity is built in a local and copied in one step under the lock, so readers never
        // see it half-filled.
        std::lock_guard<std::mutex> lock(stateMutex_);
        identity_ = id;
    }
    // The table is built after the identity is stored, because it reads the depth intrinsics from
    // it.
    buildDepthToWorldTable();
    for (uint8_t g = 0; g < 3; ++g) {
        RangeOffsetRecord offset{};
        offset.group = g;
        int32_t size = sizeof offset;
        // Each of the three groups is kept only when its read succeeds. A measuring range is also
        // dropped when the camera answers for a different group than the one asked.
        if (protocol_->GetProperty(kPropRangeOffset, &offset, &size) == 0) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            rangeOffsets_[g] = offset;
        }
        MxMeasuringRange range{};
        range.rangeGroup = g;
        if (protocol_->GetMeasuringRange(&range) == 0 && range.rangeGroup == g) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            measuringRanges_[g] = range;
        }
    }
    // Applies the synchronisation switch kept from the ini file, or whatever value the switch
    // already held.
    pipeline_->SetSynchronizeEnabled(syncSwitch_.load() != 0);
    return 0;
}

void BaseSession::buildDepthToWorldTable() {
    Matrix3x3 m;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        m = identity_.depthIntrinsic;
    }
    if (!usableIntrinsics(m)) {
        MX_LOG("depth intrinsics are not usable, no depth-to-world table.\n");
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Clearing the table makes getDepthToWorldTable return null, so callers must check for it.
        depthToWorld_.reset();
        return;
    }
    auto table = std::make_shared<DepthToWorldTable>();
    // VEXA_K is laid out 480 wide and 640 high, and every other type 640 wide and 480 high.
    table->width = deviceType_ == VEXA_K ? 480 : 640;
    table->height = deviceType_ == VEXA_K ? 640 : 480;
    table->factors.resize(static_cast<std::size_t>(table->width) * table->height * 2);
    const double fx = m.m[0], fy = m.m[4], cx = m.m[2], cy = m.m[5];
    // The factors are interleaved per pixel in row order: pixel (i, j) has its x factor at
    // 2*(i*width+j) and its y factor right after it. Pixel (0, 0) therefore gets -cx/fx and
    // -cy/fy.
    std::size_t k = 0;
    for (int i = 0; i < table->height; ++i) {
        for (int j = 0; j < table->width; ++j) {
            table->factors[k++] = (j - cx) / fx;
            table->factors[k++] = (i - cy) / fy;
        }
    }
    // The finished table replaces the old one under the lock. Because the table is shared, a
    // caller still holding the old pointer keeps the old table alive.
    std::lock_guard<std::mutex> lock(stateMutex_);
    depthToWorld_ = std::move(table);
}

std::shared_ptr<const DepthToWorldTable> BaseSession::getDepthToWorldTable() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return depthToWorld_;
}

PipelineConfig BaseSession::pipelineConfig() const {
    PipelineConfig c;
    std::lock_guard<std::mutex> lock(stateMutex_);
    c.deviceType = deviceType_;
    std::memcpy(c.serialNumber, identity_.serialNumber, sizeof c.serialNumber);
    // The last byte is forced to zero so the copied serial number stays terminated even when it
    // fills the buffer.
    c.serialNumber[sizeof c.serialNumber - 1] = '\0';
    c.dataMode = dataMode_.load();
    c.orientation = info_.orientation;
    std::memcpy(c.depthIntrinsics.data(), identity_.depthIntrinsic.m, sizeof identity_.depthIntrinsic.m);
    std::memcpy(c.colourIntrinsics.data(), identity_.colourIntrinsic.m, sizeof identity_.colourIntrinsic.m);
    c.colourStream = {static_cast<uint32_t>(colourStream_.width), static_cast<uint32_t>(colourStream_.height),
                      static_cast<uint32_t>(colourStream_.fps)};
    c.depthStream = {static_cast<uint32_t>(depthStream_.width), static_cast<uint32_t>(depthStream_.height),
                     static_cast<uint32_t>(depthStream_.fps)};
    for (int g = 0; g < 3; ++g) {
        c.measuringRanges[g] = measuringRanges_[g];
        std::memcpy(c.rangeOffsets[g].data(), &rangeOffsets_[g], sizeof rangeOffsets_[g]);
    }
    c.wdrMode = wdrMode_;
    c.fusionThreshold[0] = fusionThreshold_[0];
    c.fusionThreshold[1] = fusionThreshold_[1];
    c.planeCorrection.valid = planeValid_;
    c.planeCorrection.value = planeValue_;
    // The config holds a pointer into planeCorrection_ rather than a copy of it. That pointer is
    // usable only while the vector is not swapped or resized. paramBytes counts 4 bytes per word.
    c.planeCorrection.params = reinterpret_cast<const uint8_t*>(planeCorrection_.data());
    c.planeCorrection.paramBytes = static_cast<uint32_t>(planeCorrection_.size() * sizeof(uint32_t));
    return c;
}

int BaseSession::InitDevice() {
    // The identity must be read first, because pipelineConfig takes the serial number, intrinsics,
    // measuring ranges and offsets from it.
    readDeviceIdentity();
    pipeline_->SetMode(pipelineConfig());
    pipeline_->Start();
    // Sends the kept threshold once the pipeline is running. With no ini file applied, this is
    // whatever threshold_ already held.
    SetThreshold(threshold_.load());
    {
        uint16_t value = 0;
        int32_t count = 0;
        std::vector<uint32_t> words(kPlaneCorrectionWords, 0);
        const int rc = protocol_->GetPlaneCorrectionParam(&value, words.data(),
                                                          static_cast<int32_t>(words.size()), &count);
        std::lock_guard<std::mutex> lock(stateMutex_);
        // A read that filled nothing (the camera's total out of range, or larger than the table)
        // leaves no table to use.
        planeValid_ = rc == 0 && count > 0 && static_cast<std::size_t>(count) <= words.size();
        if (planeValid_) {
            planeValue_ = value;
            // On success the filled buffer is swapped in. On failure the earlier table stays in
            // place but is marked invalid.
            planeCorrection_.swap(words);
        }
    }
    // Runs after the identity read, because the VEXA_M and VEXA_N default ranges are worked out
    // from the measuring ranges read there.
    fillDefaultLists();
    if (iniApplied_.load()) {
        // The range is sent before the data mode. dataMode_ already holds the ini mode at this
        // point, so for modes 11 to 13 SetDepthRange refuses the range.
        SetDepthRange(depthRange_.load());
        SetDataMode(dataMode_.load());
        const uint8_t mode = dataMode_.load();
        // The WDR record is sent only in modes 11 to 13, and it is copied out under the lock
        // first.
        if (mode >= 11 && mode <= 13) {
            MxWDROutputMode wdr;
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                wdr = wdrMode_;
            }
            SetWDRMode(&wdr);
        }
        SetGMMGain(gmmGain_.load(), 0);
        SetPulseCount(pulseCount_.load());
        SetIRS2Enable(s2Enable_.load());
    } else {
        // Without an ini file, the camera's values are read back into the session. VEXA_K skips
        // the data mode read, and the WDR record is read only in mode 11.
        int32_t range = 0;
        GetDepthRange(&range);
        if (deviceType_ != VEXA_K) {
            uint8_t mode = 0;
            GetDataMode(&mode);
        }
        if (dataMode_.load() == 11) {
            MxWDROutputMode wdr{};
            GetWDRMode(&wdr);
        }
    }
    // In VEXA_K modes 100 and 101, the colour stream is fixed at 640x480 at 30 fps, whatever the
    // ini file chose.
    if (deviceType_ == VEXA_K && (dataMode_.load() == 100 || dataMode_.load() == 101)) {
        setColourStream(640, 480, 30);
    }
    LensRecord lens;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        lens = lens_;
    }
    // The lens record is copied out under stateMutex_ beforehand, so the two locks are never held
    // together.
    std::lock_guard<std::mutex> lock(lensMutex());
    protocol_->SetLens(&lens);
    return 0;
}
