// The panel filled by its initialiser: range items, the current item, the colour-map limits, the
// switches and texts; the gated handlers stay silent until the last report.
#include <QCoreApplication>

#include "PanelTestSupport.h"
#include "ToolState.h"

namespace {

MxMeasuringRange rangeGroup(int group, std::array<uint16_t, 3> maxDepth, std::array<uint16_t, 3> effMax,
                            std::array<uint16_t, 3> effMin) {
    MxMeasuringRange r = {};
    r.rangeGroup = static_cast<uint8_t>(group);
    for (int i = 0; i < 3; ++i) {
        r.maxDepth[i] = maxDepth[i];
        r.effectiveMaxDepth[i] = effMax[i];
        r.effectiveMinDepth[i] = effMin[i];
    }
    return r;
}

QStringList itemsOf(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

class PanelFillTest : public PanelTest {
protected:
    void scriptCamera() {
        FakeSdk& f = FakeSdk::instance();
        f.setMeasuringRange(0, rangeGroup(0, {1500, 3100, 6100}, {1450, 10, 3000}, {250, 600, 1000}));
        f.setMeasuringRange(1, rangeGroup(1, {0, 0, 0}, {10, 0, 5}, {0, 0, 0}));
        f.setMeasuringRange(2, rangeGroup(2, {0, 0, 6500}, {0, 0, 6000}, {0, 0, 2000}));
        f.setValue("MxGetDepthRange", 2);
        f.setValue("MxGetResolution", 2);
        f.setValue("MxGetThreshold", 255);
        f.setValue("MxGetIrDistortionCorrectionEnabled", 0);
        f.setValue("MxGetTimeFilterEnabled", 0);
        f.setValue("MxGetMapperEnabledRGBToIR", 1);
        f.setValue("MxGetSynchronizeEnabled", 1);
        f.setProperty(5, {'S', 'N', '7', 0});
        f.setProperty(6, {'2', '.', '1', 0});
        f.setProperty(0xF0000019u, {'n', 'a', 'n', 'd', 0});
        f.setProperty(0xF000000Cu, {0, 0});
    }
};

TEST_F(PanelFillTest, TheInitialiserFillsThePanelAndOpensItsHandlersLast) {
    scriptCamera();
    build();
    panel_->slotInit();
    ASSERT_TRUE(processUntil([&] { return panel_->initFinished(); }));

    auto* ranges = w<QComboBox>("depRangeComBox");
    EXPECT_EQ(itemsOf(ranges),
              (QStringList{"Range0 (250-1450mm)", "Range2 (1000-3000mm)", "Range8 (2000-6000mm)"}));
    EXPECT_EQ(ranges->currentIndex(), 1);
    EXPECT_EQ(w<QSpinBox>("spinBox_Slope_max")->value(), 3000);
    EXPECT_EQ(w<QSpinBox>("spinBox_Slope_min")->value(), 1000);
    EXPECT_EQ(g_maxColorValue[0], 3000);
    EXPECT_EQ(g_maxDepth[0], 6100);
    EXPECT_EQ(g_slopeMax[0], 3000);
    EXPECT_EQ(g_slopeMin[0], 1000);
    EXPECT_EQ(w<QComboBox>("rgbResolutionComb")->currentIndex(), 2);
    EXPECT_EQ(w<QSpinBox>("spinBox_BG")->value(), 25);
    EXPECT_FALSE(box("IrDistortion")->isChecked());
    EXPECT_FALSE(box("TimeFilter")->isChecked());
    EXPECT_TRUE(box("Mapper_RGBToIR")->isChecked());
    EXPECT_FALSE(box("SpatialFilter")->isChecked());
    EXPECT_TRUE(box("Synchronize")->isChecked());
    EXPECT_FALSE(box("checkBox_IR_BG")->isChecked());
    EXPECT_EQ(w<QLineEdit>("lineEdit_sn")->text(), "SN7");
    EXPECT_EQ(w<QLineEdit>("lineEdit_fw")->text(), "2.1");
    EXPECT_EQ(w<QLineEdit>("lineEdit_flashtype")->text(), "nand");
    // The multi-range item shows the span of t1 (ranges 0 to 2 without a settings file).
    EXPECT_EQ(w<QComboBox>("dataModeComBox")->itemText(3), "WDR_Depth1(250-3000mm)");
    EXPECT_EQ(w<QComboBox>("dataModeComBox")->currentIndex(), 0);
    // The mapper flag was never stored: its switch was closed while the fill set it.
    EXPECT_FALSE(g_mapperRgbToIrEnabled[0]);

    // Only the ungated handlers reached the camera during the fill: the background threshold
    // and the colour-map limits.
    QStringList sent;
    for (const QString& line : describe(calls()))
        if (line.startsWith("MxSet")) sent << line.section(' ', 0, 0);
    sent.removeDuplicates();
    EXPECT_EQ(sent, (QStringList{"MxSetRangeValue", "MxSetThreshold"})) << sent.join(",").toStdString();
}

TEST_F(PanelFillTest, APanelGoesWhileItsInitialiserReads) {
    scriptCamera();
    FakeSdk& camera = FakeSdk::instance();
    for (int i = 0; i < 5; ++i) {
        build();
        panel_->slotInit();
        panel_.reset();  // waits for the read-out; its reports never reach the panel
        // A read-out that began has ended: its first and its last read are paired.
        EXPECT_EQ(camera.count("MxGetDepthRange"), camera.count("MxGetThreshold")) << i;
        QCoreApplication::processEvents();
    }
    EXPECT_GT(camera.count("MxGetThreshold"), 0);
    EXPECT_EQ(g_initFinishedCount.load(), 0);
    EXPECT_EQ(g_maxDepth[0], 0);
}

TEST_F(PanelFillTest, TheCurrentItemRule) {
    build();
    panel_->slotMeasuringRange({"RangeA"});
    panel_->slotMeasuringRange({"RangeB"});  // without a clear the new first item is current
    EXPECT_EQ(w<QComboBox>("depRangeComBox")->currentText(), "RangeB");
    panel_->slotClear();
    panel_->slotMeasuringRange({"Range0 (1-2mm)", "Range1 (1-2mm)", "Range6 (1-2mm)"});
    auto* ranges = w<QComboBox>("depRangeComBox");
    EXPECT_EQ(ranges->currentIndex(), 0);
    panel_->slotDepthRange(6);
    EXPECT_EQ(ranges->currentIndex(), 2);
    panel_->slotDepthRange(9);
    EXPECT_EQ(ranges->currentIndex(), 2);
    panel_->slotDepthRange(4);  // no item for range 4
    EXPECT_EQ(ranges->currentIndex(), 2);
    panel_->slotClear();
    panel_->slotMeasuringRange({});
    panel_->slotDepthRange(0);
    EXPECT_EQ(ranges->count(), 0);
}

TEST_F(PanelFillTest, SlopeAndBackgroundValues) {
    build();
    panel_->slotRangValue(0, 900, 3333, -5);
    EXPECT_EQ(w<QSpinBox>("spinBox_Slope_max")->value(), 1);
    EXPECT_EQ(w<QSpinBox>("spinBox_Slope_min")->value(), 0);
    EXPECT_EQ(g_slopeMax[0], 0);
    EXPECT_EQ(g_maxColorValue[0], 0);
    EXPECT_EQ(g_maxDepth[0], 900);
    EXPECT_EQ(g_slopeMin[0], -5);

    const std::pair<int, int> bg[] = {{25, 2}, {-15, 0}, {2550, 255}, {9999, 255}, {19, 1}};
    for (const auto& b : bg) {
        panel_->slotBGValue(b.first);
        EXPECT_EQ(w<QSpinBox>("spinBox_BG")->value(), b.second) << b.first;
    }
}

TEST_F(PanelFillTest, AnotherCamerasReportLeavesThePanelClosed) {
    build();
    panel_->slotInitFinish(1);
    EXPECT_FALSE(panel_->initFinished());
    box("TimeFilter")->setChecked(false);
    w<QComboBox>("rgbResolutionComb")->setCurrentIndex(3);
    EXPECT_TRUE(calls().empty()) << describe(calls()).join("\n").toStdString();
    panel_->slotInitFinish(0);
    EXPECT_TRUE(panel_->initFinished());
}

TEST_F(PanelFillTest, TheCamerasDataModeSelectsItsEntry) {
    FakeSdk::instance().setMeasuringRange(0, rangeGroup(0, {1, 2, 3}, {500, 11, 4000}, {100, 200, 300}));
    build();
    const std::pair<int, int> modes[] = {{11, 3}, {5, 0}, {2, 2}, {1, 1}};
    for (const auto& m : modes) {
        panel_->slotDataMode(m.first);
        EXPECT_EQ(w<QComboBox>("dataModeComBox")->currentIndex(), m.second) << m.first;
        EXPECT_EQ(g_dataMode[0], m.first);
    }
    // The last call also refreshed the multi-range item from the camera's records.
    EXPECT_EQ(w<QComboBox>("dataModeComBox")->itemText(3), "WDR_Depth1(100-4000mm)");
    EXPECT_FALSE(box("checkBox_depth")->isEnabled());  // mode 1 allows IR only
    EXPECT_TRUE(box("checkBox_ir")->isChecked());
}

}  // namespace
