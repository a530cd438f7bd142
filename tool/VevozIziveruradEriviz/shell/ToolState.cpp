/*
 * Defines the shared tables and tool-wide values with their starting state: depth shown on a black
 * background for both cameras, every other stream, mapping and measurement off, a colour scale
 * from 250 to 1450 millimetres, and the tool idle with no cameras counted. Each brace list gives
 * both entries of a table the same start, so either camera begins alike.
 */
#include "ToolState.h"

CameraTable<bool> g_depthImageEnabled = {true, true};
CameraTable<bool> g_irImageEnabled = {false, false};
CameraTable<bool> g_rgbImageEnabled = {false, false};
CameraTable<bool> g_mapperDepthToRgbEnabled = {false, false};
CameraTable<bool> g_mapperRgbToDepthEnabled = {false, false};
CameraTable<bool> g_mapperRgbToIrEnabled = {false, false};
CameraTable<bool> g_pointCloudEnabled = {false, false};
CameraTable<bool> g_pointCloudRgbEnabled = {false, false};
CameraTable<bool> g_confidenceImageEnabled = {false, false};

CameraTable<int32_t> g_dataMode = {0, 0};
CameraTable<int32_t> g_dataModeSaved = {0, 0};
CameraTable<int32_t> g_depthRangeIndex = {0, 0};
CameraTable<int32_t> g_wdrStyle = {0, 0};

CameraTable<int32_t> g_slopeMin = {250, 250};
CameraTable<int32_t> g_slopeMax = {1450, 1450};
CameraTable<int32_t> g_maxColorValue = {1450, 1450};
CameraTable<int32_t> g_maxDepth = {0, 0};

CameraTable<bool> g_blackBackground = {true, true};
CameraTable<bool> g_measureEnabled = {false, false};
CameraTable<bool> g_measurePointSet = {false, false};

// Stays 0 until the main window's start-up counts the cameras and stores at most kMaxCameras.
std::atomic<uint32_t> g_cameraCount{0};
std::atomic<int32_t> g_currentCamIndex{0};
// Starts false: the first press of the start/stop button resumes the panes.
std::atomic<bool> g_runState{false};
// Counted up by the main window's slotInitFinish; the start button is enabled when it reaches the
// number of panes.
std::atomic<int32_t> g_initFinishedCount{0};
std::atomic<bool> g_windowDragging{false};
std::atomic<bool> g_imageRecording{false};
std::atomic<bool> g_videoRecording{false};
std::atomic<int32_t> g_upgradeState{0};
