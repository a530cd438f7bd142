// Everything the live view asks of the world outside it: the SDK's frame calls, the camera's
// parameters, the point conversion, sleeping, the snapshot notice and the settings. The tool passes
// ToolViewServices; tests pass recording fakes, so no test waits for real time or a person.
#pragma once

#include <QString>

#include "CloudEnvironment.h"
#include "Snapshot.h"
#include "morvex_api.h"

class ViewServices : public CloudEnvironment {
public:
    // The SDK's single-device frame calls.
    virtual int setColorPixelFormat(int device, int format) = 0;
    virtual int readNextFrame(int device) = 0;
    virtual int getFrame(int device, int frameType, MxFrame* frame) = 0;
    // Camera parameters for a sensor (1 depth, 2 colour) and the pixel-to-world conversion.
    virtual int cameraParameters(int camIndex, int sensor, MxCameraParameters* out) = 0;
    virtual int depthToWorld(const MxDepthVector3* depth, MxVector3f* world, int count,
                             const MxCameraParameters* params) = 0;
    // The folder of the program, where "SaveImage" lies.
    virtual QString appDir() const = 0;
    virtual void showNotice(const SnapshotNotice& notice) = 0;
};

// The real SDK, real sleeps, message boxes and "RArez.ini".
class ToolViewServices : public ViewServices {
public:
    static ToolViewServices& instance();

    int sampleStep() const override;
    float pointSize() const override;
    bool depthParameters(int camIndex, MxCameraParameters* out) const override;
    CloudSwitches switches(int camIndex) const override;
    void sleepMs(int ms) const override;
    int setColorPixelFormat(int device, int format) override;
    int readNextFrame(int device) override;
    int getFrame(int device, int frameType, MxFrame* frame) override;
    int cameraParameters(int camIndex, int sensor, MxCameraParameters* out) override;
    int depthToWorld(const MxDepthVector3* depth, MxVector3f* world, int count,
                     const MxCameraParameters* params) override;
    QString appDir() const override;
    void showNotice(const SnapshotNotice& notice) override;
};
