/*
 * Defines the shared view values with their starting state: marks, measurement point and pan at
 * zero, full-screen off, view mode 0 and a 640 by 480 GL view.
 */
#include "ViewGlobals.h"

std::atomic<int> g_depthMarkX{0};
std::atomic<int> g_depthMarkY{0};
std::atomic<int> g_irMarkX{0};
std::atomic<int> g_irMarkY{0};
std::atomic<int> g_measurePointX{0};
std::atomic<int> g_measurePointY{0};

std::atomic<bool> g_depthFullScreen{false};
std::atomic<bool> g_irFullScreen{false};
std::atomic<bool> g_pointCloudFullScreen{false};

std::atomic<int> g_pointCloudViewMode{0};
std::atomic<int> g_glViewWidth{640};
std::atomic<int> g_glViewHeight{480};
std::atomic<int> g_panOffsetX{0};
std::atomic<int> g_panOffsetY{0};
