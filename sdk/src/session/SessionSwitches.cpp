// Session operations on the pipeline: the processing switches of the pre-processing object, the
// mapper and synchronisation flags, the per-stream options and the values the session keeps.
#include <cstring>

#include "BaseSession.h"
#include "device/LogCustom.h"

// Every pre-processing call goes through here, so a missing object is logged on each call and the
// caller returns -1.
APIVadAdiRuvuvoz* BaseSession::vadOrLog() {
    APIVadAdiRuvuvoz* vad = pipeline_->vad();
    if (vad == nullptr) MX_LOG("no pre-processing object.\n");
    return vad;
}

// A switch of the pre-processing object: the setter returns the object's result, the getter
// writes the object's flag.
#define MX_VAD_SWITCH(Name, VadSet, VadGet)                  \
    int BaseSession::Set##Name##Enabled(bool enabled) {      \
        APIVadAdiRuvuvoz* vad = vadOrLog();                  \
        return vad != nullptr ? vad->VadSet(enabled) : -1;   \
    }                                                        \
    int BaseSession::Get##Name##Enabled(bool* enabled) {     \
        APIVadAdiRuvuvoz* vad = vadOrLog();                  \
        if (vad == nullptr || enabled == nullptr) return -1; \
        *enabled = vad->VadGet();                            \
        return 0;                                            \
    }

// Each line defines Set<Name>Enabled and Get<Name>Enabled. The getter also returns -1 for a null
// out pointer and writes nothing.
MX_VAD_SWITCH(ComputeRealDepthCorrection, SetRealDepthCorrection, GetRealDepthCorrection)
MX_VAD_SWITCH(SmoothingFilter, SetSmoothingFilter, GetSmoothingFilter)
MX_VAD_SWITCH(DepthDistortionCorrection, SetDepthDistortionCorrection, GetDepthDistortionCorrection)
MX_VAD_SWITCH(IrDistortionCorrection, SetIrDistortionCorrection, GetIrDistortionCorrection)
MX_VAD_SWITCH(RGBDistortionCorrection, SetColourDistortionCorrection, GetColourDistortionCorrection)
MX_VAD_SWITCH(RGBCorrection, SetColourCorrection, GetColourCorrection)
MX_VAD_SWITCH(TimeFilter, SetTimeFilter, GetTimeFilter)
MX_VAD_SWITCH(SpatialFilter, SetSpatialFilter, GetSpatialFilter)

// A mapper flag of the pipeline; the mapped frames need the pre-processing object.
#define MX_MAPPER_SWITCH(Name, setFlag, flag)                       \
    int BaseSession::SetMapperEnabled##Name(bool enabled) {         \
        if (vadOrLog() == nullptr) return -1;                       \
        pipeline_->reader().setFlag(enabled);                       \
        return 0;                                                   \
    }                                                               \
    int BaseSession::GetMapperEnabled##Name(bool* enabled) {        \
        if (vadOrLog() == nullptr || enabled == nullptr) return -1; \
        *enabled = pipeline_->reader().flag();                      \
        return 0;                                                   \
    }

MX_MAPPER_SWITCH(DepthToRGB, setMapperDepthToColour, mapperDepthToColour)
MX_MAPPER_SWITCH(RGBToDepth, setMapperColourToDepth, mapperColourToDepth)
MX_MAPPER_SWITCH(RGBToIR, setMapperColourToIr, mapperColourToIr)

int BaseSession::SetSynchronizeEnabled(bool enabled) {
    // Synchronisation needs no pre-processing object, and this always returns 0.
    pipeline_->SetSynchronizeEnabled(enabled);
    return 0;
}

int BaseSession::GetSynchronizeEnabled(bool* enabled) {
    if (enabled == nullptr) return -1;
    *enabled = pipeline_->synchronizeEnabled();
    return 0;
}

int BaseSession::SetOutOfMaxRange(int32_t value) {
    APIVadAdiRuvuvoz* vad = vadOrLog();
    // Returns the object's own result, and -1 only when the object is missing.
    return vad != nullptr ? vad->SetOutOfMaxRange(value) : -1;
}

int BaseSession::SetPreProcessOption() {
    APIVadAdiRuvuvoz* vad = vadOrLog();
    // Takes no option; it only resets the object's processing and returns the object's result.
    return vad != nullptr ? vad->ResetProcessing() : -1;
}

int BaseSession::SetTimeFilterDepth(int32_t depth) {
    APIVadAdiRuvuvoz* vad = vadOrLog();
    return vad != nullptr ? vad->SetTimeFilterDepth(depth) : -1;
}

int BaseSession::SetFilterParameters(VadFilterParams params) {
    APIVadAdiRuvuvoz* vad = vadOrLog();
    if (vad == nullptr) return -1;
    // The object's result is not reported, so this returns 0 whenever the object exists.
    vad->SetFilterParams(params);
    return 0;
}

int BaseSession::SetAlgoType(int32_t algoType) {
    APIVadAdiRuvuvoz* vad = vadOrLog();
    if (vad == nullptr) return -1;
    vad->SetAlgoType(algoType);
    return 0;
}

// --- pipeline options and frame switches ---

int BaseSession::setOption(int32_t option, int32_t value) {
    // In mode 101, the depth option also switches the camera's LD enable to match, after the
    // pipeline option is set. The pipeline's result is returned either way, never the camera's.
    const int rc = pipeline_->setOption(option, value);
    if (option == ImageProc::kOptionDepth && dataMode_.load() == 101 && protocol_) {
        protocol_->SetLDEnable(value != 0 ? 1 : 0);
    }
    return rc;
}

int BaseSession::getOption(int32_t option, int32_t* value) {
    if (value == nullptr) return -1;
    *value = pipeline_->getOption(option);
    return 0;
}

int BaseSession::SetDepthFrameEnabled(bool enabled) {
    // Enabling depth in mode 101 first re-sends the kept pulse count and clears pulseReadOnce_, so
    // a later SetDataMode from mode 100 skips its pulse read.
    if (enabled && dataMode_.load() == 101) {
        SetPulseCount(pulseCount_.load());
        pulseReadOnce_.store(false);
    }
    return setOption(ImageProc::kOptionDepth, enabled ? 1 : 0);
}

int BaseSession::SetIrFrameEnabled(bool enabled) {
    // IR follows the same rule as depth in mode 101.
    if (enabled && dataMode_.load() == 101) {
        SetPulseCount(pulseCount_.load());
        pulseReadOnce_.store(false);
    }
    return setOption(ImageProc::kOptionIr, enabled ? 1 : 0);
}

int BaseSession::SetRgbFrameEnabled(bool enabled) {
    return setOption(ImageProc::kOptionColour, enabled ? 1 : 0);
}

// --- kept values ---

uint8_t* BaseSession::clearFrameModeExtra(uint8_t* record) {
    // Zeros the first five bytes of a non-null record and returns the same pointer. A null record
    // is returned unchanged.
    if (record != nullptr) std::memset(record, 0, 5);
    return record;
}

float BaseSession::GetPulseCountScaled() {
    // The kept pulse count times 0.025344, so a count of 1000 gives 25.344.
    return static_cast<float>(pulseCount_.load()) * 0.025344f;
}

int BaseSession::SetImageMirror(int32_t value) {
    pipeline_->reader().setMirror(value);
    return 0;
}

int BaseSession::SetImageRotation(int32_t value) {
    pipeline_->reader().setRotation(value);
    // The rotation is also kept for GetFrameMode, which swaps the reported sizes for rotations 0
    // and 2.
    rotationState_.store(value);
    return 0;
}

int BaseSession::SetRgbAecEnabled(bool enabled) {
    // The reader flag is set even when there is no protocol, in which case -1 is returned.
    // Otherwise the camera's result is returned.
    pipeline_->reader().setRgbAec(enabled);
    if (!protocol_) return -1;
    return protocol_->SetRgbAecEnabled(enabled);
}

int BaseSession::SetTofAecEnabled(bool enabled) {
    pipeline_->reader().setTofAec(enabled);
    return 0;
}

// The fusion's transfer zones follow from the WDR output record alone.
int BaseSession::SetWDRFusionThreshold(uint16_t, uint16_t) {
    return 0;
}

int BaseSession::SetRangeValue(int32_t, int32_t, int32_t) {
    return 0;
}

int BaseSession::SetWDRStyle(int32_t style) {
    const uint8_t mode = dataMode_.load();
    // Styles exist only in mode 11. Any other mode returns -1 and leaves the decoder unchanged.
    if (mode != 11) {
        MX_LOG("dataMode:%d has no WDR style.\n", mode);
        return -1;
    }
    pipeline_->tofDecode().setWDRStyle(style);
    // Style 0 also sets the decoder's depth range option to 256.
    if (style == 0) pipeline_->tofDecode().setDepthRangeOption(256);
    return 0;
}

int BaseSession::SetSaveComputeDepthTab(bool) {
    return 0;
}

int BaseSession::SetSaveRawBufferEnabled(bool) {
    return 0;
}

int BaseSession::UnRegisterNotify() {
    return 0;
}
