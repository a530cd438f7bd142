// Values the live view shares between the panes of all cameras and its threads: the probe points, the
// measurement centre, the full-screen flags and the point-cloud view's mode, size and pan offset.
// Written on the GUI thread and read by the processing threads, hence atomic.
#pragma once

#include <atomic>

extern std::atomic<int> g_depthMarkX;
extern std::atomic<int> g_depthMarkY;
extern std::atomic<int> g_irMarkX;
extern std::atomic<int> g_irMarkY;
extern std::atomic<int> g_measurePointX;
extern std::atomic<int> g_measurePointY;

extern std::atomic<bool> g_depthFullScreen;
extern std::atomic<bool> g_irFullScreen;
extern std::atomic<bool> g_pointCloudFullScreen;

extern std::atomic<int> g_pointCloudViewMode;
extern std::atomic<int> g_glViewWidth;
extern std::atomic<int> g_glViewHeight;
extern std::atomic<int> g_panOffsetX;
extern std::atomic<int> g_panOffsetY;
