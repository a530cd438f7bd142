/*
 * Reads one camera's settings through the Cam_Control_Single instance in a fixed order and emits
 * each result as its own signal, starting with sigClear so the panel empties first. Range groups 0
 * to 2 are read into zeroed records whose rangeGroup field picks the group, and rangeItems turns
 * them into list items. The selected depth range then chooses which entry of the current record
 * feeds sigRangValue. Text properties go through readText, which keeps every read inside a 64-byte
 * buffer.
 */
#include "InitWorker.h"

#include <cstring>

#include "Cam_Control_Single.h"

namespace {

// A text property read into a zeroed 64-byte buffer with the capacity 63, so the text always ends
// in a zero byte; a failed read gives an empty text.
template <typename Read>
QString readText(Read read) {
    char buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    // Any nonzero return counts as a failed read.
    if (read(buffer, 63) != 0) return QString();
    buffer[63] = 0;
    return QString::fromLatin1(buffer);
}

}  // namespace

InitWorker::InitWorker(QObject* parent) : QObject(parent) {
    registerTypes();
}

void InitWorker::registerTypes() {
    qRegisterMetaType<MxMeasuringRange>("MxMeasuringRange");
    qRegisterMetaType<MxMeasuringRange>("MxMeasuringRange&");
}

QStringList InitWorker::rangeItems(const MxMeasuringRange groups[3]) {
    // The name index is 3 * group + entry, so group 1, entry 2 gives the Range5 name.
    static const char* const names[9] = {
        "Range0 (%1-%2mm)", "Range1 (%1-%2mm)", "Range2 (%1-%2mm)", "Range3 (%1-%2mm)", "Range4 (%1-%2mm)",
        "Range5 (%1-%2mm)", "Range6 (%1-%2mm)", "Range7 (%1-%2mm)", "Range8 (%1-%2mm)",
    };
    QStringList items;
    for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < 3; ++i) {
            const MxMeasuringRange& r = groups[g];
            // Entries with an effective maximum of 10 or less are skipped, so an item's position
            // in the list need not match its range number.
            if (r.effectiveMaxDepth[i] > 10)
                items << QString(names[3 * g + i]).arg(r.effectiveMinDepth[i]).arg(r.effectiveMaxDepth[i]);
        }
    }
    return items;
}

void InitWorker::initWork(int camIndex) {
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    emit sigClear();

    MxMeasuringRange groups[3];
    for (int g = 0; g < 3; ++g) {
        // If the read leaves a group unfilled, its maxima stay 0 and rangeItems skips it.
        std::memset(&groups[g], 0, sizeof groups[g]);
        groups[g].rangeGroup = static_cast<uint8_t>(g);
        camera.getMaxDepth(camIndex, &groups[g]);
    }
    emit sigMeasuringRange(rangeItems(groups));

    const int depthRange = camera.getDepthRange(camIndex);
    emit sigDepthRange(depthRange);

    MxMeasuringRange current;
    std::memset(&current, 0, sizeof current);
    camera.getMeasuringRange(camIndex, depthRange, &current);
    if (depthRange >= 0 && depthRange <= 8) {
        // Ranges come three to a group, so the remainder picks the entry: range 7 gives entry 1.
        const int i = depthRange % 3;
        emit sigRangValue(current.effectiveMaxDepth[i], current.maxDepth[i], current.maxDepth[i],
                          current.effectiveMinDepth[i]);
    } else {
        // Fallback values for a depth range outside 0 to 8, a negative one included.
        emit sigRangValue(1450, 0, 3333, 0);
    }

    // The panel keeps the data mode its own controls chose; the read only mirrors the camera's.
    uint8_t dataMode = 0;
    camera.getDataMode(camIndex, &dataMode);
    emit sigWDRMode(groups[0], groups[1], groups[2]);

    emit sigResolution(camera.getResolution(camIndex));

    const bool irDistortion = camera.getIrDistortionCorrectionEnabled(camIndex);
    const bool rgbCorrection = camera.getRGBCorrectionEnabled(camIndex);
    const bool rgbDistortion = camera.getRGBDistortionCorrectionEnabled(camIndex);
    const bool depthDistortion = camera.getDepthDistortionCorrectionEnabled(camIndex);
    const bool computeRealDepth = camera.getComputeRealDepthCorrectionEnabled(camIndex);
    const bool smoothing = camera.getSmoothingFilterEnabled(camIndex);
    const bool timeFilter = camera.getTimeFilterEnabled(camIndex);
    const bool spatialFilter = camera.getSpatialFilterEnabled(camIndex);
    const bool depthToRgb = camera.getMapperEnabledDepthToRGB(camIndex);
    const bool rgbToDepth = camera.getMapperEnabledRGBToDepth(camIndex);
    const bool rgbToIr = camera.getMapperEnabledRGBToIR(camIndex);
    emit sigAfterProcess(irDistortion, rgbCorrection, rgbDistortion, depthDistortion, computeRealDepth,
                         smoothing, timeFilter, spatialFilter, depthToRgb, rgbToDepth, rgbToIr);

    const QString sn = readText([&](char* b, int n) { return camera.getSN(camIndex, b, n); });
    const QString fwVer = readText([&](char* b, int n) { return camera.getFWVer(camIndex, b, n); });
    const QString flashType = readText([&](char* b, int n) { return camera.getFlashType(camIndex, b, n); });
    emit sigSnFwFlash(sn, fwVer, flashType);

    uint8_t irS2[4] = {0, 0, 0, 0};  // room for the size word the read announces
    camera.getIrS2Enable(camIndex, irS2);
    // Only the first byte tells whether the setting is on.
    emit sigIrBG(irS2[0] != 0);

    emit sigSync(camera.getSynchronizeEnabled(camIndex));
    emit sigBGValue(camera.getThreshold(camIndex));
    // Emitted last, so receivers can take it as the end of the whole read.
    emit sigInitFinish(camIndex);
}
