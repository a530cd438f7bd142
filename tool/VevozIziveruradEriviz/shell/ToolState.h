// Switches and values that the tool's threads share: per camera a two-entry table indexed by the
// camera index, and a few values for the whole tool. The GUI thread writes them (panels, main window,
// pane events); the frame threads read them every frame. Each entry is an atomic so a reader sees a
// whole value and a GUI write reaches the frame threads at once; entries are independent, so a frame
// thread may see two of them change in either order.
#pragma once

#include <atomic>
#include <cstdint>

// The tool serves at most two cameras; every per-camera table holds this many entries.
constexpr int kMaxCameras = 2;

// True when index names an entry of the per-camera tables.
inline bool isCameraIndex(int index) {
    return index >= 0 && index < kMaxCameras;
}

template <typename T>
using CameraTable = std::atomic<T>[kMaxCameras];

// Streams shown and saved per camera.
extern CameraTable<bool> g_depthImageEnabled;        // {true, true}
extern CameraTable<bool> g_irImageEnabled;           // false
extern CameraTable<bool> g_rgbImageEnabled;          // false: the colour frame is fetched only when set
extern CameraTable<bool> g_mapperDepthToRgbEnabled;  // false: mapped colour frame fetched and shown
extern CameraTable<bool> g_mapperRgbToDepthEnabled;  // false: mapped depth frame fetched and shown
extern CameraTable<bool> g_mapperRgbToIrEnabled;     // false: mapped IR frame fetched and shown
extern CameraTable<bool> g_pointCloudEnabled;        // false: the 3D view is on
extern CameraTable<bool> g_pointCloudRgbEnabled;     // false: the point cloud is coloured from RGB
extern CameraTable<bool> g_confidenceImageEnabled;   // false: the panel's confidence switch

// Data mode kind as the panel classifies it: 0, 1, 2, or 11 for the multi-range modes.
extern CameraTable<int32_t> g_dataMode;
extern CameraTable<int32_t> g_dataModeSaved;  // the kind last set from the panel's own control
extern CameraTable<int32_t> g_depthRangeIndex;
extern CameraTable<int32_t> g_wdrStyle;

// False-colour scale and point range, millimetres.
extern CameraTable<int32_t> g_slopeMin;       // {250, 250}
extern CameraTable<int32_t> g_slopeMax;       // {1450, 1450}
extern CameraTable<int32_t> g_maxColorValue;  // {1450, 1450}
extern CameraTable<int32_t> g_maxDepth;       // 0

extern CameraTable<bool> g_blackBackground;  // {true, true}
extern CameraTable<bool> g_measureEnabled;
extern CameraTable<bool> g_measurePointSet;

// One value for the whole tool.
extern std::atomic<uint32_t> g_cameraCount;       // cameras the start-up serves (at most kMaxCameras)
extern std::atomic<int32_t> g_currentCamIndex;    // camera whose panel the control strip shows
extern std::atomic<bool> g_runState;              // the start/stop button: panes process frames
extern std::atomic<int32_t> g_initFinishedCount;  // panel-initialiser reports received
extern std::atomic<bool> g_windowDragging;        // a frameless move or resize is in progress
extern std::atomic<bool> g_imageRecording;
extern std::atomic<bool> g_videoRecording;

// Firmware upgrade progress: 0 idle, 1 camera put into upgrade mode, 2 the upgrade's work finished.
extern std::atomic<int32_t> g_upgradeState;
