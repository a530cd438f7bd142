// One stream session of an open device: its construction over the device type's protocol and
// the frame pipeline, the open, close, start and stop of the device and its stream, and the loss
// of the connection.
#include "BaseSession.h"

#include "device/LogCustom.h"
#include "protocol/SocketProtocol.h"
#include "protocol/UvcProtocol.h"
#include "protocol/VEXA_K_Protocol.h"

// --- the protocol as the pipeline's raw source ---

class BaseSession::ProtocolSource : public RawSource {
public:
    explicit ProtocolSource(BaseProtocol* protocol) : protocol_(protocol) {}
    // Folds the protocol's read into the pipeline's single return value: a byte count on success,
    // negative on failure.
    int ReadData(uint8_t* buf, uint32_t size) override {
        uint32_t length = 0;
        const int rc = protocol_->ReadData(buf, size, &length);
        // A positive error code becomes -1 so it cannot pass for a byte count; for example, rc 3
        // gives -1 while rc -7 stays -7.
        if (rc != 0) return rc < 0 ? rc : -1;
        // A length larger than the buffer is reported as -1 instead of a count.
        return length <= size ? static_cast<int>(length) : -1;
    }

private:
    BaseProtocol* const protocol_;
};

// --- construction ---

namespace {
// Types M and N get the UVC protocol, K the composite, and P and Plite the socket protocol on a
// network link only; every other case returns null, and the session then runs with no protocol and
// no raw source.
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
    // The session takes ownership of the object the factory returns.
    return std::unique_ptr<APIVadAdiRuvuvoz>(Get_APIVadAdiRuvuvoz());
}

}  // namespace

std::mutex& BaseSession::lensMutex() {
    // One function-local static shared by every session, built on first use.
    static std::mutex m;
    return m;
}

BaseSession::BaseSession(const SessionInfo& info) : BaseSession(info, nullptr, makeVad()) {}

BaseSession::BaseSession(const SessionInfo& info, std::unique_ptr<BaseProtocol> protocol,
                         std::unique_ptr<APIVadAdiRuvuvoz> vad)
    : info_(info), deviceType_(info.deviceType) {
    // The protocol gets a pointer to info_, the session's own copy, so it sees the USB frame size
    // and owner written below; info_ is declared before protocol_ and so outlives it.
    protocol_ = protocol ? std::move(protocol) : protocolFor(info_);
    if (protocol_) source_ = std::make_unique<ProtocolSource>(protocol_.get());
    PipelineSetup setup;
    setup.deviceType = deviceType_;
    // With no protocol the pipeline gets a null source. It is given the addresses of source_ and
    // status_, both declared before pipeline_ and so destroyed after it.
    setup.source = source_.get();
    setup.status = &status_;
    setup.vad = std::move(vad);
    pipeline_ = std::make_unique<ImageProc>(std::move(setup));

    // Three default measuring-range groups, numbered 0 to 2 in their first field.
    measuringRanges_[0] = MxMeasuringRange{0, {1848, 3175, 5075}, {1450, 3000, 4400}, {1, 1, 1}};
    measuringRanges_[1] = MxMeasuringRange{1, {5754, 6662, 8328}, {4800, 5600, 7500}, {1, 1, 1}};
    measuringRanges_[2] = MxMeasuringRange{2, {11508, 13324, 16656}, {9600, 11200, 15000}, {1, 1, 1}};
    planeCorrection_.assign(kPlaneCorrectionWords, 0);
    setColourStream(640, 360, 30);
    // VEXA_K replaces the defaults with data mode 2, a 640 by 480 colour stream and sync switch 1;
    // distortion corrections go off and colour-to-depth and colour-to-IR mapping go on only when a
    // pre-processing object exists.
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
    // The frame mode follows the data mode chosen above: 0 for most types, 2 for VEXA_K.
    SetFrameMode(dataMode_.load());
}

BaseSession::~BaseSession() {
    Close();
    pipeline_.reset();  // joins the pipeline threads before the protocol goes
    // source_ holds a raw pointer to the protocol, so it goes before protocol_.
    source_.reset();
    protocol_.reset();
}

void BaseSession::Close() {
    if (pipeline_) {
        pipeline_->setStreaming(false);
    }
    // The device is closed only while opened, so a second Close only stops the pipeline's stream.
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

// --- open, close, start, stop ---

int BaseSession::OpenDevice() {
    // A second open while open, or a session without a protocol, returns -1 without touching the
    // camera.
    if (opened_.load() || !protocol_) return -1;
    const int rc = protocol_->OpenDevice();
    if (rc == 0) {
        status_.reset();
        // Enabling the pipeline clears the lost state, since isLost reads the pipeline's enabled
        // flag.
        pipeline_->setEnabled(true);
        opened_.store(true);
    }
    return rc;
}

int BaseSession::CloseDevice() {
    if (!protocol_) return -1;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        // Streaming stops under the stream lock so it cannot interleave with StartStream or
        // StopStream.
        pipeline_->setStreaming(false);
    }
    if (deviceType_ == VEXA_K) {
        protocol_->SetRgbAecEnabled(false);
        status_.close();
        // VEXA_K turns off colour auto-exposure and sets data mode 102 before the protocol closes.
        dataMode_.store(102);
    }
    const int rc = protocol_->CloseDevice();
    status_.close();
    // The session is closed whatever the camera answered: its transport is gone.
    opened_.store(false);
    // Clearing this makes the first StartStream after a reopen run InitDevice again.
    initialised_.store(false);
    if (rc != 0) MX_LOG("error ret:%d.\n", rc);
    return rc;
}

LinkState BaseSession::streamLink() const {
    return protocol_ ? protocol_->StreamLink() : LinkState::Unknown;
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
    // InitDevice runs only on the first successful start after an open; its result is not checked
    // and the flag is set either way.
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
    // The pipeline stops streaming even when there is no protocol to tell.
    pipeline_->setStreaming(false);
    status_.streamStopped();
    if (!protocol_) return -1;
    return protocol_->StopStream();
}

int BaseSession::SetConnectStatus(int32_t value) {
    // Only value 1 acts: it marks the session lost by disabling the pipeline, so StartStream
    // refuses until OpenDevice enables it again, and it passes 0 on to the protocol.
    if (value != 1) return 0;
    MX_LOG("isConnect:%d\n", value);
    pipeline_->setEnabled(false);
    status_.close();  // no status block will come to confirm a setting: no poll waits for one
    if (protocol_) protocol_->SetConnectStatus(0);
    return 0;
}
