/*
 * Shared setup for the panel tests. SetUp resets the SDK fake, restores the global per-camera
 * tables and points the recording seams at a temporary folder; TearDown drops the panel and window
 * and zeroes the global counters. A test writes its ini with writeIni before calling build,
 * buildInitialised or startWindow, then reads what the fake logged since the last clearLog, turned
 * into comparable strings by describe.
 */
#include "PanelTestSupport.h"

#include <QFile>

#include "ToolState.h"

// These start values are what the switch tests measure against. For example, the depth image and
// the black background start on, and the slope runs from 250 to 1450.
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

// The seams' folder is the temporary directory, so writeIni and the panel's appDir name the same
// place.
void PanelTest::SetUp() {
    qtApp();
    FakeSdk::instance().reset();
    resetToolState();
    g_partCalls.clear();
    seams_.folder = QString::fromStdString(dir_.path());
}

void PanelTest::TearDown() {
    panel_.reset();
    window_.reset();
    // Zeroing the counters keeps one test's window from satisfying the next test's wait for
    // initFinished.
    g_initFinishedCount = 0;
    g_cameraCount = 0;
    g_runState = false;
    resetToolState();
}

// This destroys any earlier panel, so widget pointers taken from it are no longer valid. The clear
// drops the calls made during construction.
controlWidget& PanelTest::build() {
    panel_ = std::make_unique<controlWidget>(nullptr, &seams_);
    clearLog();
    return *panel_;
}

controlWidget& PanelTest::buildInitialised() {
    build();
    panel_->slotInitFinish(0);
    panel_->slotPushButtonClicked(true);  // the cameras run: the controls are enabled
    clearLog();                           // the last report reads the camera's data mode
    return *panel_;
}

controlWidget& PanelTest::startWindow(bool keepFillCalls) {
    // startWindow then waits until initFinished reports true, failing the EXPECT if processUntil
    // gives up. A window without a panel 0 gives null, which the next EXPECT flags.
    g_initFinishedCount = 0;
    ToolParts parts;
    parts.makePane = [] { return new FakeLiveViewPane; };
    parts.makePanel = [this](QWidget* parent) { return new controlWidget(parent, &seams_); };
    window_ = std::make_unique<VevozIziveruradEriviz>(parts, shellSeams_);
    EXPECT_TRUE(processUntil([&] { return window_->initFinished(); }));
    windowPanel_ = qobject_cast<controlWidget*>(window_->panels().value(0));
    EXPECT_NE(windowPanel_, nullptr);
    g_partCalls.clear();
    if (!keepFillCalls) clearLog();
    return *windowPanel_;
}

// Property writes print the id in hex followed by each byte as two hex digits; for example, id
// 0xf0000007 with bytes {1} gives "MxSetProperty f0000007 01". Other calls print arg, then each
// extra in decimal: arg 0 with extra {1} gives "MxSetFilter 0 1".
QStringList describe(const std::vector<SdkCall>& calls) {
    QStringList out;
    for (const SdkCall& c : calls) {
        QString line = QString::fromStdString(c.function);
        if (c.function == "MxSetProperty") {
            line += QString(" %1 ").arg(static_cast<qulonglong>(c.arg), 0, 16);
            line +=
                QByteArray(reinterpret_cast<const char*>(c.bytes.data()), static_cast<int>(c.bytes.size()))
                    .toHex(' ');
        } else {
            line += QString(" %1").arg(c.arg);
            for (int64_t e : c.extra)
                line += QString(" %1").arg(e);
        }
        out << line;
    }
    return out;
}

void PanelTest::writeIni(const QString& body) {
    QFile f(seams_.folder + "/RArez.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    // The body is placed under a [General] group. WriteOnly truncates, so each call replaces the
    // file.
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

// Each value becomes two bytes, low byte first; for example, 0x1234 gives 34 12. Bits above 16 are
// dropped.
std::vector<uint8_t> le16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}
