// The session's settings from the per-model ini file: the processing switches, the kept values and
// the valid lists, applied to the camera when the stream first starts.
#include "BaseSession.h"
#include "device/LogCustom.h"

int BaseSession::ResetByIniFile(int32_t deviceType, int32_t sessionIndex) {
    auto config = Config::shared();
    const ConfigRecord ini = config->ReadIni(deviceType, sessionIndex);
    // A missing or invalid record returns 1 and leaves every kept value as it was.
    if (!ini.loaded || !ini.valid) {
        MX_LOG("no config file.\n");
        return 1;
    }
    // The flag is set before the values are applied, so that InitDevice sends the kept values to
    // the camera instead of reading them back.
    iniApplied_.store(true);
    applyIni(ini);
    return 0;
}

void BaseSession::applyIni(const ConfigRecord& ini) {
    APIVadAdiRuvuvoz* vad = pipeline_->vad();
    // The processing and mapper switches are applied only when the pre-processing object exists.
    // Synchronisation is set on the pipeline either way.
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
    // These values are only kept here. InitDevice later sends the threshold, gain, pulse count and
    // S2 switch to the camera.
    gmmGain_.store(static_cast<uint16_t>(ini.GmmGain));
    threshold_.store(static_cast<uint16_t>(ini.BG_Threshold));

    // The lock is held to the end of the method, covering the lists, the colour stream, the lens,
    // the WDR record and the fusion thresholds.
    std::lock_guard<std::mutex> lock(stateMutex_);
    // An empty list text clears the list, which is logged as all values valid. Otherwise parse
    // fills the list and returns its values for the log.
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
    // Resolution 1 gives 1280x720, 2 gives 640x480, 3 gives 640x360, and any other value keeps
    // 1920x1080. All of them run at 30 fps, and the lens record takes the same size.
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
    // The three range counts are narrowed to 8 bits to fit the WDR record.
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
