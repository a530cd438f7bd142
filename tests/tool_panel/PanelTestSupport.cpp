#include "PanelTestSupport.h"

#include <QFile>

#include "ToolState.h"

void resetToolState() {
    for (int i = 0; i < kMaxCameras; ++i) {
        g_depthImageEnabled[i] = true;
        g_irImageEnabled[i] = false;
        g_rgbImageEnabled[i] = false;
        g_mapperDepthToRgbEnabled[i] = false;
        g_mapperRgbToDepthEnabled[i] = false;
        g_mapperRgbToIrEnabled[i] = false;
        g_pointCloudEnabled[i] = false;
        g_pointCloudRgbEnabled[i] = false;
        g_confidenceImageEnabled[i] = false;
        g_dataMode[i] = 0;
        g_dataModeSaved[i] = 0;
        g_depthRangeIndex[i] = 0;
        g_wdrStyle[i] = 0;
        g_slopeMin[i] = 250;
        g_slopeMax[i] = 1450;
        g_maxColorValue[i] = 1450;
        g_maxDepth[i] = 0;
        g_blackBackground[i] = true;
        g_measureEnabled[i] = false;
        g_measurePointSet[i] = false;
    }
    g_imageRecording = false;
    g_videoRecording = false;
}

void PanelTest::SetUp() {
    qtApp();
    FakeSdk::instance().reset();
    resetToolState();
    g_partCalls.clear();
    seams_.folder = QString::fromStdString(dir_.path());
}

void PanelTest::TearDown() {
    panel_.reset();
    resetToolState();
}

controlWidget& PanelTest::build() {
    panel_ = std::make_unique<controlWidget>(nullptr, &seams_);
    clearLog();
    return *panel_;
}

controlWidget& PanelTest::buildInitialised() {
    build();
    panel_->slotInitFinish(0);
    return *panel_;
}

void PanelTest::writeIni(const QString& body) {
    QFile f(seams_.folder + "/RArez.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write(("[General]\n" + body).toUtf8());
}

std::vector<SdkCall> PanelTest::callsOf(const std::string& fn) const {
    std::vector<SdkCall> out;
    for (const SdkCall& c : calls())
        if (c.function == fn) out.push_back(c);
    return out;
}

void PanelTest::clearLog() {
    // Only the log: the scripted answers stay.
    FakeSdk::instance().clearCalls();
}

std::vector<uint8_t> bytesOf(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::vector<uint8_t> le16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}
