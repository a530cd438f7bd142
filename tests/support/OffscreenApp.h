// The Qt application of a tool test process: created once, on the offscreen platform, with the tool's
// images registered; and a wait that keeps its event loop running.
#pragma once

#include <QApplication>
#include <functional>

QApplication& qtApp();

// Runs the event loop until pred holds or timeoutMs passes.
bool processUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
