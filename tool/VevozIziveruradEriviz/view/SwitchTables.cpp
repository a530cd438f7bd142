#include "SwitchTables.h"

#include "ToolState.h"

ReaderSwitches readerSwitchesOf(int cam) {
    ReaderSwitches s;
    if (!isCameraIndex(cam)) return s;
    s.dataMode = g_dataMode[cam];
    s.dataModeSaved = g_dataModeSaved[cam];
    s.mapperDepthToRgb = g_mapperDepthToRgbEnabled[cam];
    s.pointCloudRgb = g_pointCloudRgbEnabled[cam];
    s.mapperRgbToDepth = g_mapperRgbToDepthEnabled[cam];
    s.mapperRgbToIr = g_mapperRgbToIrEnabled[cam];
    s.rgbImage = g_rgbImageEnabled[cam];
    return s;
}

ProcessingSwitches processingSwitchesOf(int cam) {
    ProcessingSwitches s;
    if (!isCameraIndex(cam)) return s;
    s.depthImage = g_depthImageEnabled[cam];
    s.irImage = g_irImageEnabled[cam];
    s.rgbImage = g_rgbImageEnabled[cam];
    s.mapperDepthToRgb = g_mapperDepthToRgbEnabled[cam];
    s.mapperRgbToDepth = g_mapperRgbToDepthEnabled[cam];
    s.mapperRgbToIr = g_mapperRgbToIrEnabled[cam];
    s.pointCloud = g_pointCloudEnabled[cam];
    s.pointCloudRgb = g_pointCloudRgbEnabled[cam];
    s.blackBackground = g_blackBackground[cam];
    s.slopeMin = g_slopeMin[cam];
    s.slopeMax = g_slopeMax[cam];
    return s;
}

SnapshotSwitches snapshotSwitchesOf(int cam) {
    SnapshotSwitches s;
    if (!isCameraIndex(cam)) return s;
    s.irImage = g_irImageEnabled[cam];
    s.rgbImage = g_rgbImageEnabled[cam];
    s.mapperDepthToRgb = g_mapperDepthToRgbEnabled[cam];
    s.mapperRgbToDepth = g_mapperRgbToDepthEnabled[cam];
    s.mapperRgbToIr = g_mapperRgbToIrEnabled[cam];
    s.depthImage = g_depthImageEnabled[cam];
    s.pointCloud = g_pointCloudEnabled[cam];
    s.wdr = g_dataModeSaved[cam] == 11;
    return s;
}

CloudSwitches cloudSwitchesOf(int cam) {
    CloudSwitches s;
    if (!isCameraIndex(cam)) return s;
    s.rgbColour = g_pointCloudRgbEnabled[cam];
    s.dataMode = g_dataMode[cam];
    s.slopeMin = g_slopeMin[cam];
    s.slopeMax = g_slopeMax[cam];
    s.maxColorValue = g_maxColorValue[cam];
    s.depthRangeIndex = g_depthRangeIndex[cam];
    return s;
}
