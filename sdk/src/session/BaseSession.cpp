#include "BaseSession.h"

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "device/LogCustom.h"
#include "pipeline/WdrFusion.h"
#include "protocol/SocketProtocol.h"
#include "protocol/UvcProtocol.h"
#include "protocol/VEXA_K_Protocol.h"

using namespace std::chrono;

// --- ValidList ---

bool ValidList::contains(int value) const {
    if (count_ < 0) return true;
    for (int i = 0; i <= count_; ++i) {
        if (values_[i] == value) return true;
    }
    return false;
}

void ValidList::assign(const uint8_t* values, std::size_t n) {
    values_.fill(0xFF);
    n = std::min(n, kCapacity);
    if (n == 0) {
        count_ = -1;
        return;
    }
    std::memcpy(values_.data(), values, n);
    count_ = static_cast<int>(n) - 1;
}

std::vector<int> ValidList::parse(const std::string& text) {
    std::vector<int> out;
    if (text.empty()) {
        count_ = -1;
        return out;
    }
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') {
            if (parts.size() == kCapacity) break;  // more entries than the list holds
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    values_.fill(0xFF);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int v = std::atoi(parts[i].c_str());
        values_[i] = static_cast<uint8_t>(v);
        out.push_back(values_[i]);
    }
    count_ = static_cast<int>(parts.size()) - 1;
    return out;
}

// --- the protocol as the pipeline's raw source ---

class BaseSession::ProtocolSource : public RawSource {
public:
    explicit ProtocolSource(BaseProtocol* protocol) : protocol_(protocol) {}
    int ReadData(uint8_t* buf, uint32_t size) override {
        uint32_t length = 0;
        const int rc = protocol_->ReadData(buf, size, &length);
        if (rc != 0) return rc < 0 ? rc : -1;
        return length <= size ? static_cast<int>(length) : -1;
    }

private:
    BaseProtocol* const protocol_;
};

// --- construction ---

namespace {
std::unique_ptr<BaseProtocol> protocolFor(SessionInfo& info) {
    switch (info.deviceType) {
        case VEXA_M:
        case VEXA_N:
            return std::make_unique<UvcProtocol>(&info);
        case VEXA_K:
            return std::make_unique<VEXA_K_Protocol>(&info);
        case VEXA_P:
        case VEXA_Plite:
            if (info.linkType == kLinkNetwork) return std::make_unique<SocketProtocol>(&info);
            MX_LOG("devicetype:%d linkType:%d is invalid.\n", info.deviceType, info.linkType);
            return nullptr;
        default:
            MX_LOG("devicetype:%d is invalid.\n", info.deviceType);
            return nullptr;
    }
}

std::unique_ptr<APIVadAdiRuvuvoz> makeVad() {
    return std::unique_ptr<APIVadAdiRuvuvoz>(Get_APIVadAdiRuvuvoz());
}

}  // namespace

std::mutex& BaseSession::lensMutex() {
    static std::mutex m;
    return m;
}

BaseSession::BaseSession(const SessionInfo& info) : BaseSession(info, nullptr, makeVad()) {}

BaseSession::BaseSession(const SessionInfo& info, std::unique_ptr<BaseProtocol> protocol,
                         std::unique_ptr<APIVadAdiRuvuvoz> vad)
    : info_(info), deviceType_(info.deviceType) {
    protocol_ = protocol ? std::move(protocol) : protocolFor(info_);
    if (protocol_) source_ = std::make_unique<ProtocolSource>(protocol_.get());
    PipelineSetup setup;
    setup.deviceType = deviceType_;
    setup.source = source_.get();
    setup.status = &status_;
    setup.vad = std::move(vad);
    pipeline_ = std::make_unique<ImageProc>(std::move(setup));

    measuringRanges_[0] = MxMeasuringRange{0, {1848, 3175, 5075}, {1450, 3000, 4400}, {1, 1, 1}};
    measuringRanges_[1] = MxMeasuringRange{1, {5754, 6662, 8328}, {4800, 5600, 7500}, {1, 1, 1}};
    measuringRanges_[2] = MxMeasuringRange{2, {11508, 13324, 16656}, {9600, 11200, 15000}, {1, 1, 1}};
    planeCorrection_.assign(kPlaneCorrectionWords, 0);
    setColourStream(640, 360, 30);
    if (deviceType_ == VEXA_K) {
        dataMode_.store(2);
        setColourStream(640, 480, 30);
        syncSwitch_.store(1);
        if (APIVadAdiRuvuvoz* vadObj = pipeline_->vad()) {
            vadObj->SetDepthDistortionCorrection(false);
            vadObj->SetIrDistortionCorrection(false);
            vadObj->SetColourDistortionCorrection(false);
            pipeline_->reader().setMapperColourToDepth(true);
            pipeline_->reader().setMapperColourToIr(true);
        }
    }
    info_.usb.frameWidth = 1920;
    info_.usb.frameHeight = 1080;
    info_.usb.pOwnerSession = this;
    SetFrameMode(dataMode_.load());
}

BaseSession::~BaseSession() {
    Close();
    pipeline_.reset();  // joins the pipeline threads before the protocol goes
    source_.reset();
    protocol_.reset();
}

void BaseSession::Close() {
    if (pipeline_) {
        pipeline_->setStreaming(false);
    }
    if (protocol_ && opened_.load()) CloseDevice();
}

void BaseSession::setColourStream(int32_t width, int32_t height, int32_t fps) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    colourStream_ = {width, height, fps};
    lens_ = LensRecord{2, 1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 30, 2};
}

StreamSize BaseSession::streamSize(int32_t frameType) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    switch (frameType) {
        case 0:
            return depthStream_;
        case 1:
            return irStream_;
        default:
            return colourStream_;
    }
}

// --- ini ---

int BaseSession::ResetByIniFile(int32_t deviceType, int32_t sessionIndex) {
    auto config = Config::shared();
    const ConfigRecord ini = config->ReadIni(deviceType, sessionIndex);
    if (!ini.loaded || !ini.valid) {
        MX_LOG("no config file.\n");
        return 1;
    }
    iniApplied_.store(true);
    applyIni(ini);
    return 0;
}

void BaseSession::applyIni(const ConfigRecord& ini) {
    APIVadAdiRuvuvoz* vad = pipeline_->vad();
    if (vad != nullptr) {
        vad->SetRealDepthCorrection(ini.ComputeRealDepthEnabled != 0);
        vad->SetSmoothingFilter(ini.SmoothingFilterEnabled != 0);
        vad->SetDepthDistortionCorrection(ini.DepthDistortionEnabled != 0);
        vad->SetIrDistortionCorrection(ini.IRDistortionEnabled != 0);
        vad->SetColourDistortionCorrection(ini.RGBDistortionEnabled != 0);
        vad->SetColourCorrection(ini.RGBCorrectionEnabled != 0);
        pipeline_->reader().setMapperDepthToColour(ini.MapperDepthToRGBEnabled != 0);
        pipeline_->reader().setMapperColourToDepth(ini.MapperRGBToDepthEnabled != 0);
        pipeline_->reader().setMapperColourToIr(ini.MapperRGBToIREnabled != 0);
        vad->SetTimeFilter(ini.TimeFilterEnabled != 0);
        vad->SetSpatialFilter(ini.SpatialFilterEnabled != 0);
    }
    pipeline_->SetSynchronizeEnabled(ini.Sync != 0);
    if (vad != nullptr) {
        vad->SetOutOfMaxRange(ini.outofMaxRange);
        vad->SetTimeFilterDepth(ini.timeFilterDepth);
        VadFilterParams params{};
        ini.getFilterParams(params);
        vad->SetFilterParams(params);
        vad->SetAlgoType(ini.algoType);
    }
    gmmGain_.store(static_cast<uint16_t>(ini.GmmGain));
    threshold_.store(static_cast<uint16_t>(ini.BG_Threshold));

    std::lock_guard<std::mutex> lock(stateMutex_);
    if (ini.ValidRange.empty()) {
        MX_LOG("all  range valid.\n");
        validRanges_.clear();
    } else {
        MX_LOG("valid range:\n");
        for (int v : validRanges_.parse(ini.ValidRange))
            MX_LOG("%d  \n", v);
    }
    depthRange_.store(ini.DepthRange);
    dataMode_.store(static_cast<uint8_t>(ini.DataMode));
    if (ini.ValidOutMode.empty()) {
        MX_LOG("all  outmode valid.\n");
        validModes_.clear();
    } else {
        MX_LOG("valid outmode :  \n");
        for (int v : validModes_.parse(ini.ValidOutMode))
            MX_LOG(" %d  \n", v);
    }
    pulseCount_.store(static_cast<uint16_t>(ini.PulseCount));
    int32_t w = 1920, h = 1080;
    switch (ini.RGB_Resolution) {
        case 1:
            w = 1280;
            h = 720;
            break;
        case 2:
            w = 640;
            h = 480;
            break;
        case 3:
            w = 640;
            h = 360;
            break;
        default:
            break;
    }
    colourStream_ = {w, h, 30};
    lens_ = LensRecord{2, 1, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 30, 2};
    s2Enable_.store(ini.S2_BG);
    wdrMode_ = MxWDROutputMode{ini.t1_totalRange,
                               ini.t1_range1,
                               static_cast<uint8_t>(ini.t1_range1Count),
                               ini.t1_range2,
                               static_cast<uint8_t>(ini.t1_range2Count),
                               ini.t1_range3,
                               static_cast<uint8_t>(ini.t1_range3Count)};
    fusionThreshold_[0] = static_cast<uint16_t>(ini.t1_threshold1);
    fusionThreshold_[1] = static_cast<uint16_t>(ini.t1_threshold2);
    syncSwitch_.store(ini.Sync);
}

// --- open, close, start, stop ---

int BaseSession::OpenDevice() {
    if (opened_.load() || !protocol_) return -1;
    const int rc = protocol_->OpenDevice();
    if (rc == 0) {
        status_.reset();
        pipeline_->setEnabled(true);
        opened_.store(true);
    }
    return rc;
}

int BaseSession::CloseDevice() {
    if (!protocol_) return -1;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        pipeline_->setStreaming(false);
    }
    if (deviceType_ == VEXA_K) {
        protocol_->SetRgbAecEnabled(false);
        status_.close();
        dataMode_.store(102);
    }
    const int rc = protocol_->CloseDevice();
    status_.close();
    // The session is closed whatever the camera answered: its transport is gone.
    opened_.store(false);
    initialised_.store(false);
    if (rc != 0) MX_LOG("error ret:%d.\n", rc);
    return rc;
}

LinkState BaseSession::streamLink() const {
    const IO* transport = nullptr;
    if (const auto* composite = dynamic_cast<const VEXA_K_Protocol*>(protocol_.get())) {
        transport = composite->Uvc().Transport();
    } else if (const auto* single = dynamic_cast<const TransportProtocol*>(protocol_.get())) {
        transport = single->Transport();
    }
    return transport != nullptr ? transport->StreamLink() : LinkState::Unknown;
}

int BaseSession::StartStream() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!protocol_) return -1;
    // A camera that can no longer send its stream could confirm nothing the start sends.
    if (isLost() || streamLink() == LinkState::Down) {
        MX_LOG("the device is lost.\n");
        MX_LOG("is failed.\n");
        return -1;
    }
    const int rc = protocol_->StartStream();
    if (rc != 0) {
        MX_LOG("is failed.\n");
        return rc;
    }
    pipeline_->setStreaming(true);
    if (!initialised_.load()) {
        InitDevice();
        initialised_.store(true);
    }
    if (isLost()) {  // lost while the start initialised the device
        MX_LOG("the device is lost.\n");
        MX_LOG("is failed.\n");
        return -1;
    }
    return 0;
}

int BaseSession::StopStream() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    pipeline_->setStreaming(false);
    status_.streamStopped();
    if (!protocol_) return -1;
    return protocol_->StopStream();
}

// --- device initialisation ---

namespace {
bool usableIntrinsics(const Matrix3x3& m) {
    const double fx = m.m[0], fy = m.m[4], cx = m.m[2], cy = m.m[5];
    return std::isfinite(fx) && std::isfinite(fy) && std::isfinite(cx) && std::isfinite(cy) &&
           std::fabs(fx) > 1e-9 && std::fabs(fy) > 1e-9;
}

// The text of a reply of at most max characters, ending at its first zero.
std::string replyText(const uint8_t* text, std::size_t max) {
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, max));
}
}  // namespace

int BaseSession::readDeviceIdentity() {
    DeviceIdentity id;
    uint8_t text[128] = {};
    if (protocol_->GetFWVer(text, 63) == 0)
        copyText(id.firmwareVersion, sizeof id.firmwareVersion, replyText(text, 63));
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
        std::lock_guard<std::mutex> lock(stateMutex_);
        identity_ = id;
    }
    buildDepthToWorldTable();
    for (uint8_t g = 0; g < 3; ++g) {
        RangeOffsetRecord offset{};
        offset.group = g;
        int32_t size = sizeof offset;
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
        depthToWorld_.reset();
        return;
    }
    auto table = std::make_shared<DepthToWorldTable>();
    table->width = deviceType_ == VEXA_K ? 480 : 640;
    table->height = deviceType_ == VEXA_K ? 640 : 480;
    table->factors.resize(static_cast<std::size_t>(table->width) * table->height * 2);
    const double fx = m.m[0], fy = m.m[4], cx = m.m[2], cy = m.m[5];
    std::size_t k = 0;
    for (int i = 0; i < table->height; ++i) {
        for (int j = 0; j < table->width; ++j) {
            table->factors[k++] = (j - cx) / fx;
            table->factors[k++] = (i - cy) / fy;
        }
    }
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
    c.planeCorrection.params = reinterpret_cast<const uint8_t*>(planeCorrection_.data());
    c.planeCorrection.paramBytes = static_cast<uint32_t>(planeCorrection_.size() * sizeof(uint32_t));
    return c;
}

int BaseSession::readListProperty(uint32_t id, std::size_t recordBytes, ValidList& list) {
    std::vector<uint8_t> record(recordBytes, 0);
    record[0] = 1;
    int32_t size = static_cast<int32_t>(recordBytes);
    if (GetProperty(id, record.data(), &size) != 0) return -1;
    // The camera's count is bounded by the record it came in.
    const std::size_t count = std::min<std::size_t>(record[1], recordBytes - 2);
    if (count == 0) return -1;
    std::lock_guard<std::mutex> lock(stateMutex_);
    list.assign(record.data() + 2, count);
    return 0;
}

void BaseSession::fillDefaultLists() {
    bool rangesPresent, modesPresent;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        rangesPresent = validRanges_.present();
        modesPresent = validModes_.present();
    }
    if (!rangesPresent && readListProperty(kPropDepthRangeList, 11, validRanges_) != 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (deviceType_) {
            case VEXA_K: {
                const uint8_t only[] = {0};
                validRanges_.assign(only, 1);
                break;
            }
            case VEXA_M:
            case VEXA_N: {
                uint8_t ranges[9];
                std::size_t n = 0;
                for (int r = 0; r <= 8; ++r) {
                    const int g = r / 3, k = r % 3;
                    const MxMeasuringRange& grp = measuringRanges_[g];
                    const uint16_t minK = grp.effectiveMinDepth[k];
                    const uint16_t maxK = grp.effectiveMaxDepth[k];
                    const uint16_t base = measuringRanges_[0].effectiveMinDepth[k];
                    if (minK != 0 && maxK != 0 && maxK > base) ranges[n++] = static_cast<uint8_t>(r);
                }
                validRanges_.assign(ranges, n);
                break;
            }
            case VEXA_P:
            case VEXA_Plite:
                break;
            default:
                MX_LOG("devicetype:%d is invalid.\n", deviceType_);
                break;
        }
    }
    if (!modesPresent && readListProperty(kPropOutModeList, 34, validModes_) != 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (deviceType_) {
            case VEXA_K: {
                const uint8_t modes[] = {100, 101, 102};
                validModes_.assign(modes, 3);
                break;
            }
            case VEXA_M:
            case VEXA_N: {
                const uint8_t modes[] = {0, 1, 2, 4, 10, 11};
                validModes_.assign(modes, 6);
                break;
            }
            case VEXA_P:
            case VEXA_Plite: {
                const uint8_t modes[] = {0, 1, 2, 11, 12, 13};
                validModes_.assign(modes, 6);
                break;
            }
            default:
                MX_LOG("devicetype:%d is invalid.\n", deviceType_);
                break;
        }
    }
}

int BaseSession::InitDevice() {
    readDeviceIdentity();
    pipeline_->SetMode(pipelineConfig());
    pipeline_->Start();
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
            planeCorrection_.swap(words);
        }
    }
    fillDefaultLists();
    if (iniApplied_.load()) {
        SetDepthRange(depthRange_.load());
        SetDataMode(dataMode_.load());
        const uint8_t mode = dataMode_.load();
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
    if (deviceType_ == VEXA_K && (dataMode_.load() == 100 || dataMode_.load() == 101)) {
        setColourStream(640, 480, 30);
    }
    LensRecord lens;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        lens = lens_;
    }
    std::lock_guard<std::mutex> lock(lensMutex());
    protocol_->SetLens(&lens);
    return 0;
}

// --- frame modes ---

int BaseSession::SetFrameMode(int32_t dataMode) {
    MX_LOG("dataMode:%d\n", dataMode);
    const bool swap = info_.orientation == 0 || info_.orientation == 2;
    auto sized = [swap](int32_t w, int32_t h, int32_t fps) {
        return swap ? StreamSize{h, w, fps} : StreamSize{w, h, fps};
    };
    std::lock_guard<std::mutex> lock(stateMutex_);
    switch (dataMode) {
        case 1:
        case 12:
        case 100:
        case 101:
        case 102:
            irStream_ = sized(640, 480, 30);
            break;
        case 2:
        case 13:
            irStream_ = sized(640, 480, 30);
            depthStream_ = sized(640, 480, 30);
            break;
        case 5:
        case 8:
        case 9:
            depthStream_ = sized(640, 360, 60);
            break;
        case 6:
            irStream_ = sized(640, 360, 60);
            break;
        case 7:
            irStream_ = sized(640, 360, 30);
            depthStream_ = sized(640, 360, 30);
            break;
        case 10:
            irStream_ = sized(640, 480, 15);
            depthStream_ = sized(640, 480, 15);
            break;
        case 0:
        case 3:
        case 4:
        case 11:
            depthStream_ = sized(640, 480, 30);
            break;
        default:
            MX_LOG("dataMode:%d is invalid.\n", dataMode);
            break;
    }
    return 0;
}

int BaseSession::GetFrameMode(int32_t frameType, MxFrameMode* out) {
    if (frameType != 0 && frameType != 1 && frameType != 3) {
        MX_LOG("frameType:%d is invalid.\n", frameType);
        return 0;
    }
    const StreamSize s = streamSize(frameType);
    const int32_t rot = rotationState_.load();
    const bool swapped = rot == 0 || rot == 2;
    out->resolutionWidth = swapped ? s.height : s.width;
    out->resolutionHeight = swapped ? s.width : s.height;
    out->fps = s.fps;
    return 0;
}

// --- frames ---

int BaseSession::ReadNextFrame(uint32_t* mask) {
    if (!pipeline_->streaming()) return -2;  // not streaming
    return pipeline_->ReadNextFrame(mask);
}

int BaseSession::GetFrame(int32_t frameType, Frame* out) {
    return pipeline_->GetFrame(frameType, out);
}

int BaseSession::SetColorPixelFormat(int32_t format) {
    pipeline_->setColourPixelFormat(format);
    return 0;
}

int BaseSession::GetColorPixelFormat(int32_t* format) {
    *format = pipeline_->colourPixelFormat();
    return 0;
}

int BaseSession::SetIRPixelFormat(int32_t format) {
    pipeline_->reader().setIrPixelFormat(format);
    return 0;
}

int BaseSession::RegisterNotify(FrameCallback callback) {
    return pipeline_->RegisterCallback(callback);
}

// --- confirmed settings ---

bool BaseSession::pollStatus(int count, milliseconds period,
                             const std::function<bool(const DeviceStatus::Record&)>& match,
                             DeviceStatus::Record* last) {
    for (int i = 0; i < count && status_.deviceSync(); ++i) {
        // No stream, so no status block can come to confirm it.
        if (!pipeline_->streaming()) return true;
        if (status_.seen()) {
            const DeviceStatus::Record record = status_.snapshot();
            if (last != nullptr) *last = record;
            if (match(record)) return true;
        }
        std::this_thread::sleep_for(period);
    }
    // A camera that sends no status block (or has not sent one yet) cannot confirm: the send's
    // success stands.
    return !status_.deviceSync() || !status_.seen();
}

bool BaseSession::isInValidRange(int value) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return validRanges_.contains(value);
}

bool BaseSession::isInValidDataMode(int value) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return validModes_.contains(value);
}

int BaseSession::SetDataMode(uint8_t mode) {
    if (!protocol_) return -1;
    if (!isInValidDataMode(mode)) {
        MX_LOG("invalid data mode %d\n", mode);
        return kRefused;
    }
    if (dataMode_.load() == 100 && pulseReadOnce_.exchange(false)) {
        uint16_t count = 0;
        GetPulseCount(&count);
        pulseReadOnce_.store(false);
    }
    int rc = protocol_->SetDataMode(mode);
    DeviceStatus::Record last{};
    bool confirmed = rc == 0;
    if (rc == 0 && status_.deviceSync()) {
        const int polls = deviceType_ == VEXA_K ? 25 : 300;
        confirmed = pollStatus(
            polls, milliseconds(20),
            [mode](const DeviceStatus::Record& r) {
                return (mode >= 100 && mode <= 102) ? r[27] + 99 == mode : r[6] == mode;
            },
            &last);
        if (!confirmed) rc = -1;
    }
    if (!confirmed) {
        MX_LOG("is failed.\n");
        MX_LOG("receive datamode %d\n", (mode >= 100 && mode <= 102) ? last[27] + 99 : last[6]);
        return rc;
    }
    dataMode_.store(mode);
    switch (mode) {
        case 100:
        case 101:
            setColourStream(640, 480, 30);
            pipeline_->SetDataMode(mode);
            pipeline_->setOption(ImageProc::kOptionDepth, mode == 100);
            pipeline_->setOption(ImageProc::kOptionIr, mode == 100);
            break;
        case 102:
            pipeline_->setOption(ImageProc::kOptionDepth, 0);
            pipeline_->setOption(ImageProc::kOptionIr, 0);
            break;
        default:
            SetFrameMode(mode);
            pipeline_->SetDataMode(mode);
            break;
    }
    return 0;
}

int BaseSession::GetDataMode(uint8_t* mode) {
    if (!protocol_) return -1;
    const int rc = protocol_->GetDataMode(mode);
    if (rc == 0) {
        dataMode_.store(*mode);
        SetFrameMode(*mode);
        pipeline_->SetDataMode(*mode);
    }
    return rc;
}

int BaseSession::SetDepthRange(int32_t range) {
    if (!protocol_) return -1;
    const uint8_t mode = dataMode_.load();
    if (mode >= 11 && mode <= 13) {
        MX_LOG("MultiRange mode reject change depth range\n");
        return kRefused;
    }
    if (!isInValidRange(range)) {
        MX_LOG("invalid depth range %d\n", range);
        return kRefused;
    }
    int rc = protocol_->SetDepthRange(range);
    DeviceStatus::Record last{};
    if (rc == 0) {
        const bool confirmed = !status_.deviceSync() || pollStatus(
                                                            100, milliseconds(10),
                                                            [range](const DeviceStatus::Record& r) {
                                                                return r[7] == static_cast<uint8_t>(range);
                                                            },
                                                            &last);
        if (confirmed) {
            depthRange_.store(range);
            pipeline_->setDepthRange(static_cast<uint32_t>(range));
            return 0;
        }
        rc = -1;
    }
    MX_LOG("set range %d   receive depthrange %d \n", range, last[7]);
    MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::GetDepthRange(int32_t* range) {
    if (!protocol_) return -1;
    const int rc = protocol_->GetDepthRange(range);
    if (rc == 0) {
        depthRange_.store(*range);
        pipeline_->setDepthRange(static_cast<uint32_t>(*range));
    }
    return rc;
}

int BaseSession::SetWDRMode(MxWDROutputMode* record) {
    if (!protocol_ || record == nullptr) return -1;
    // Refused before the camera hears of it, so camera and decoder keep the same ranges.
    if (!WdrFusion::rangesValid(*record)) {
        MX_LOG("WDR ranges %d %d %d are invalid.\n", record->range1, record->range2, record->range3);
        return -5;
    }
    int rc = protocol_->SetWDRMode(record);
    if (rc == 0) {
        const MxWDROutputMode sent = *record;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            wdrMode_ = sent;
        }
        // The decoder sorts the ranges into near, mid and far; the caller reads them back so. The
        // camera echoes the record as it was sent.
        pipeline_->tofDecode().SetWDRMode(record);
        if (!status_.deviceSync()) return 0;
        const uint8_t want[7] = {static_cast<uint8_t>(sent.totalRange),
                                 static_cast<uint8_t>(sent.range1),
                                 sent.range1Count,
                                 static_cast<uint8_t>(sent.range2),
                                 sent.range2Count,
                                 static_cast<uint8_t>(sent.range3),
                                 sent.range3Count};
        if (pollStatus(
                100, milliseconds(10),
                [&want](const DeviceStatus::Record& r) {
                    return std::memcmp(r.data() + 20, want, sizeof want) == 0;
                },
                nullptr)) {
            return 0;
        }
        rc = -1;
    }
    MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::GetWDRMode(MxWDROutputMode* record) {
    if (!protocol_) return -1;
    const int rc = protocol_->GetWDRMode(record);
    if (rc == 0) {
        MxWDROutputMode copy = *record;
        pipeline_->tofDecode().SetWDRMode(&copy);
    }
    return rc;
}

int BaseSession::SetMeasuringRange(const MxMeasuringRange* record) {
    if (!protocol_ || record == nullptr) return -1;
    const int rc = protocol_->SetMeasuringRange(record);
    if (rc != 0) return rc;
    const uint8_t g = record->rangeGroup;
    if (g <= 2) {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            measuringRanges_[g] = *record;
        }
        pipeline_->tofDecode().setParameter(g, *record);
    }
    return 0;
}

int BaseSession::GetMeasuringRange(MxMeasuringRange* record) {
    const uint8_t g = record->rangeGroup;
    if (g > 2) return 0;
    std::lock_guard<std::mutex> lock(stateMutex_);
    const MxMeasuringRange& stored = measuringRanges_[g];
    if (stored.effectiveMaxDepth[0] == 0 && stored.effectiveMaxDepth[1] == 0 &&
        stored.effectiveMaxDepth[2] == 0) {
        return -1;
    }
    // Offsets of the near, middle and far range: the third value of each triple.
    const RangeOffsetRecord& off = rangeOffsets_[g];
    const int16_t offset[3] = {static_cast<int16_t>(off.values[2]), static_cast<int16_t>(off.values[5]),
                               static_cast<int16_t>(off.values[8])};
    MxMeasuringRange out = stored;
    for (int k = 0; k < 3; ++k) {
        out.maxDepth[k] = static_cast<uint16_t>(stored.maxDepth[k] + offset[k]);
        out.effectiveMaxDepth[k] = static_cast<uint16_t>(stored.effectiveMaxDepth[k] + offset[k]);
        out.effectiveMinDepth[k] = static_cast<uint16_t>(stored.effectiveMinDepth[k] + offset[k]);
    }
    out.rangeGroup = g;
    *record = out;
    return 0;
}

int BaseSession::SetThreshold(uint16_t threshold) {
    if (!protocol_) return -1;
    int rc = protocol_->SetThreshold(threshold);
    if (rc != 0) {
        MX_LOG("is failed.\n");
        return rc;
    }
    if (!status_.deviceSync()) return 0;
    DeviceStatus::Record last{};
    const uint16_t want = static_cast<uint16_t>(threshold * 10);
    if (pollStatus(
            20, milliseconds(10),
            [want](const DeviceStatus::Record& r) {
                return static_cast<uint16_t>(r[17] | (r[18] << 8)) == want;
            },
            &last)) {
        threshold_.store(threshold);
        return 0;
    }
    MX_LOG("set Threshold %d   receive Threshold %d \n", threshold, last[17] | (last[18] << 8));
    MX_LOG("is failed.\n");
    return -1;
}

// --- identity and properties ---

int BaseSession::GetSN(uint8_t* buffer, int32_t size) {
    return protocol_ ? protocol_->GetSN(buffer, size) : -1;
}

int BaseSession::GetFWVer(uint8_t* buffer, int32_t size) {
    return protocol_ ? protocol_->GetFWVer(buffer, size) : -1;
}

int BaseSession::GetProperty(uint32_t id, void* record, int32_t* size) {
    if (!protocol_) return -1;
    if (id == kPropOutModeList || id == kPropDepthRangeList) {
        const int rc = protocol_->GetProperty(id, record, size);
        if (rc == 0) return 0;
        std::lock_guard<std::mutex> lock(stateMutex_);
        const ValidList& list = id == kPropOutModeList ? validModes_ : validRanges_;
        if (!list.present()) return rc;
        const int32_t room = size != nullptr ? *size : 0;
        if (room < 2) return rc;
        auto* out = static_cast<uint8_t*>(record);
        const std::size_t n = std::min<std::size_t>(list.size(), static_cast<std::size_t>(room - 2));
        out[0] = 1;
        out[1] = static_cast<uint8_t>(n);
        for (std::size_t i = 0; i < n; ++i)
            out[2 + i] = list.at(i);
        return 0;
    }
    if (id == 0x0E000003u) {
        return pipeline_->getLibraryImage(static_cast<Frame*>(record));
    }
    if (id == kPropRangeOffset || id == kPropTalDelay || (id >= 0x0E000011u && id <= 0x0E000019u) ||
        id == 0xE0000099u) {
        return protocol_->GetProperty(id, record, size);
    }
    return -255;
}

int BaseSession::SetConnectStatus(int32_t value) {
    if (value != 1) return 0;
    MX_LOG("isConnect:%d\n", value);
    pipeline_->setEnabled(false);
    status_.close();  // no status block will come to confirm a setting: no poll waits for one
    if (protocol_) protocol_->SetConnectStatus(0);
    return 0;
}
