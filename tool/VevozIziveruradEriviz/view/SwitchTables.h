// The camera's switches as the live view's pure functions take them, read from the tool's per-camera
// tables. A camera index outside the tables reads the defaults.
#pragma once

#include "FrameProcessing.h"
#include "PointCloudBuilder.h"
#include "Snapshot.h"

// What the reader fetches each cycle.
struct ReaderSwitches {
    int dataMode = 0;
    int dataModeSaved = 0;
    bool mapperDepthToRgb = false;
    bool pointCloudRgb = false;
    bool mapperRgbToDepth = false;
    bool mapperRgbToIr = false;
    bool rgbImage = false;
};

ReaderSwitches readerSwitchesOf(int camIndex);
ProcessingSwitches processingSwitchesOf(int camIndex);
SnapshotSwitches snapshotSwitchesOf(int camIndex);
CloudSwitches cloudSwitchesOf(int camIndex);
