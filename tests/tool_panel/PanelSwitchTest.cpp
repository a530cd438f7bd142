// The stream and processing switches: each switch's camera calls and flags, the gates, the
// exclusive pairs, the 3D chain, the confidence warning, the all-box and the mode enables.
#include "PanelTestSupport.h"
#include "ToolState.h"

namespace {

// One row per checkbox: its object name, whether its handler stays shut until the initialiser has
// reported, the camera-0 flag it must write (if any), and the described SDK calls expected for
// checking and for unchecking it.
struct SwitchCase {
    const char* box;
    bool gated;
    CameraTable<bool>* flag;  // null: none
    QStringList on;           // the calls of checking the box
    QStringList off;          // the calls of unchecking it
};

// Adds a toggle helper to the shared panel rig, so each switch can be driven both ways from
// whatever state the panel built it in.
class PanelSwitchTest : public PanelTest {
protected:
    // Sets the box to checked, then unchecked (or the reverse when it starts checked) and returns
    // the calls of each step.
    std::pair<QStringList, QStringList> toggle(QCheckBox* b) {
        // The starting state decides the order of the two steps. The box is always left as it was
        // found.
        const bool startsChecked = b->isChecked();
        // Each step clears the fake's log first, so each list holds only the calls of its own
        // step.
        clearLog();
        b->setChecked(!startsChecked);
        const QStringList first = describe(calls());
        clearLog();
        b->setChecked(startsChecked);
        const QStringList second = describe(calls());
        // The swap keeps the result ordered as (on, off). For example, a box that starts checked
        // is unchecked first, so its first list is the "off" list and is returned second.
        return startsChecked ? std::make_pair(second, first) : std::make_pair(first, second);
    }
};

TEST_F(PanelSwitchTest, EachSwitchSendsItsValueAndStoresItsFlag) {
    // The confidence row below expects "MxSetConfidenceBit 6" and "MxSetConfidenceWhich 1",
    // repeating the conf_bit and conf_type written here. Without this file, the confidence test
    // further down gets bit 4 and which 0.
    writeIni("usertype=173\nconf_bit=6\nconf_type=1\n");
    // Rows with empty lists only store their flag. The confidence row sends two calls when checked
    // but only "MxSetConfidenceBit 0" when unchecked.
    const SwitchCase cases[] = {
        {"ComputeRealDepth", true, nullptr, {"MxSetFilter 0 1"}, {"MxSetFilter 0 0"}},
        {"IrDistortion",
         true,
         nullptr,
         {"MxSetIrDistortionCorrectionEnabled 1"},
         {"MxSetIrDistortionCorrectionEnabled 0"}},
        {"RGBDistortion",
         true,
         nullptr,
         {"MxSetRGBDistortionCorrectionEnabled 1"},
         {"MxSetRGBDistortionCorrectionEnabled 0"}},
        {"DepthDistortion",
         true,
         nullptr,
         {"MxSetDepthDistortionCorrectionEnabled 1"},
         {"MxSetDepthDistortionCorrectionEnabled 0"}},
        {"TimeFilter", true, nullptr, {"MxSetTimeFilterEnabled 1"}, {"MxSetTimeFilterEnabled 0"}},
        {"SpatialFilter", true, nullptr, {"MxSetSpatialFilterEnabled 1"}, {"MxSetSpatialFilterEnabled 0"}},
        {"Synchronize", true, nullptr, {"MxSetSynchronizeEnabled 1"}, {"MxSetSynchronizeEnabled 0"}},
        {"LowPowerMode", true, nullptr, {"MxSetLowPowerModeEnabled 1"}, {"MxSetLowPowerModeEnabled 0"}},
        {"checkBox_IR_BG", true, nullptr, {"MxSetProperty f000000c 01 00"}, {"MxSetProperty f000000c 00 00"}},
        {"checkBox_wdrstyle", true, nullptr, {"MxSetWDRStyle 1"}, {"MxSetWDRStyle 0"}},
        {"checkBox_BlackBG", true, &g_blackBackground, {}, {}},
        {"checkBox_measure", true, &g_measureEnabled, {}, {}},
        {"Mapper_RGBToDepth",
         true,
         &g_mapperRgbToDepthEnabled,
         {"MxSetMapperEnabledRGBToDepth 1"},
         {"MxSetMapperEnabledRGBToDepth 0"}},
        {"Mapper_RGBToIR",
         true,
         &g_mapperRgbToIrEnabled,
         {"MxSetMapperEnabledRGBToIR 1"},
         {"MxSetMapperEnabledRGBToIR 0"}},
        {"checkBox_AntiInterference",
         false,
         nullptr,
         {"MxSetAntiInterferenceEnabled 1"},
         {"MxSetAntiInterferenceEnabled 0"}},
        {"SlaveMode", false, nullptr, {"MxSetSlaveModeEnabled 1"}, {"MxSetSlaveModeEnabled 0"}},
        {"ISAcheckBox", false, nullptr, {"MxSetProperty f0000007 01"}, {"MxSetProperty f0000007 00"}},
        {"TALcheckBox", false, nullptr, {"MxSetProperty f0000008 01 00"}, {"MxSetProperty f0000008 00 00"}},
        {"checkBox_ir", false, &g_irImageEnabled, {}, {}},
        {"checkBox_confidence",
         false,
         &g_confidenceImageEnabled,
         {"MxSetConfidenceBit 6", "MxSetConfidenceWhich 1"},
         {"MxSetConfidenceBit 0"}},
    };
    // Each row builds its panels afresh and ends with resetToolState, so one row's flags never
    // carry into the next.
    for (const auto& c : cases) {
        // Before the initialiser reported: a gated switch neither stores nor sends.
        build();
        QCheckBox* b = box(c.box);
        // On a panel whose initialiser has not reported, a gated switch must send nothing in
        // either direction. A flagged one must also leave its flag as it was read before the
        // toggle.
        if (c.gated) {
            const bool before = c.flag ? (*c.flag)[0].load() : false;
            const auto [on, off] = toggle(b);
            EXPECT_TRUE(on.isEmpty() && off.isEmpty()) << c.box;
            if (c.flag) {
                EXPECT_EQ((*c.flag)[0].load(), before) << c.box;
            }
        }
        // This replaces panel_, and the unique_ptr destroys the old panel, so the box must be
        // looked up again on the next line.
        buildInitialised();
        b = box(c.box);
        const bool startsChecked = b->isChecked();
        clearLog();
        // This first flip checks that the flag follows the box at once. Its calls are then dropped
        // by the clearLog inside toggle.
        b->setChecked(!startsChecked);
        if (c.flag) {
            EXPECT_EQ((*c.flag)[0].load(), !startsChecked) << c.box;
        }
        // The toggle starts from the flipped state. Its (on, off) ordering makes the expected
        // lists hold whichever way the box started.
        const auto [on, off] = toggle(b);
        EXPECT_EQ(on, c.on) << c.box;
        EXPECT_EQ(off, c.off) << c.box;
        resetToolState();
    }
}

// Each image box and its mapped counterpart uncheck each other, and both flags follow the boxes.
TEST_F(PanelSwitchTest, ImageAndMappedImageExcludeEachOther) {
    buildInitialised();
    // Colour image on while the mapped colour is on: only the colour image stays, and the camera's
    // depth-to-colour mapping goes off through the mapper's own switch.
    box("checkBox_rgb")->setChecked(false);
    // The colour image was unchecked first, so the mapper can be switched on here without being
    // undone.
    box("Mapper_DepthToRGB")->setChecked(true);
    ASSERT_TRUE(g_mapperDepthToRgbEnabled[0]);
    // After this clear, the only logged call is the mapper's own "off" call. Checking the colour
    // image sends no SDK call of its own.
    clearLog();
    box("checkBox_rgb")->setChecked(true);
    EXPECT_TRUE(g_rgbImageEnabled[0]);
    EXPECT_FALSE(g_mapperDepthToRgbEnabled[0]);
    EXPECT_FALSE(box("Mapper_DepthToRGB")->isChecked());
    EXPECT_EQ(describe(calls()), QStringList{"MxSetMapperEnabledDepthToRGB 0"});
    // And the reverse: the mapper on turns the colour image off.
    box("Mapper_DepthToRGB")->setChecked(true);
    EXPECT_FALSE(box("checkBox_rgb")->isChecked());
    EXPECT_FALSE(g_rgbImageEnabled[0]);

    // Depth image and mapped depth.
    box("Mapper_RGBToDepth")->setChecked(true);
    // Depth starts checked (resetToolState sets g_depthImageEnabled), so this shows the mapper
    // turning it off.
    EXPECT_FALSE(box("checkBox_depth")->isChecked());
    EXPECT_FALSE(g_depthImageEnabled[0]);
    box("checkBox_depth")->setChecked(true);
    EXPECT_FALSE(box("Mapper_RGBToDepth")->isChecked());
    EXPECT_FALSE(g_mapperRgbToDepthEnabled[0]);

    // IR image and mapped IR.
    box("checkBox_ir")->setChecked(true);
    // The IR image was checked just before, so this shows the mapper unchecking it and clearing
    // its flag.
    box("Mapper_RGBToIR")->setChecked(true);
    EXPECT_FALSE(box("checkBox_ir")->isChecked());
    EXPECT_FALSE(g_irImageEnabled[0]);
    // Re-checking the IR image clears the mapper's flag in turn.
    box("checkBox_ir")->setChecked(true);
    EXPECT_FALSE(g_mapperRgbToIrEnabled[0]);
}

// Runs through a started main window, so the panel's point-cloud calls reach a recording pane in
// g_partCalls.
TEST_F(PanelSwitchTest, ThePointCloudChainReachesThePaneAndTheMapping) {
    controlWidget& panel = startWindow();
    auto* map = panel.findChild<QCheckBox*>("checkBox_3DMap");
    auto* cloud = panel.findChild<QCheckBox*>("PointCloud");
    auto* mapper = panel.findChild<QCheckBox*>("Mapper_DepthToRGB");
    QStringList refreshes;
    // Records the camera index of every refresh the panel emits.
    QObject::connect(&panel, &CameraPanel::setreFlash, [&](int cam) { refreshes << QString::number(cam); });

    map->setChecked(true);  // with the 3D view off: the 3D switch goes on too
    EXPECT_TRUE(cloud->isChecked());
    EXPECT_TRUE(g_pointCloudEnabled[0]);
    EXPECT_TRUE(g_pointCloudRgbEnabled[0]);
    // startWindow cleared the log after the fill, so only the mapping sent by this chain is left.
    EXPECT_EQ(describe(calls()), QStringList{"MxSetMapperEnabledDepthToRGB 1"});
    // The pane receives the check state as an int; 2 is Qt::Checked.
    EXPECT_TRUE(g_partCalls.contains("pane0.setPointCloudEnabled 2")) << g_partCalls.join(",").toStdString();

    // While the 3D view is coloured the mapper switch changes only its flag.
    clearLog();
    mapper->setChecked(true);
    EXPECT_TRUE(g_mapperDepthToRgbEnabled[0]);
    EXPECT_TRUE(describe(calls()).isEmpty());

    // Off: the coloured view and the mapper go off with it.
    g_partCalls.clear();
    clearLog();
    cloud->setChecked(false);
    EXPECT_FALSE(map->isChecked());
    EXPECT_FALSE(mapper->isChecked());
    EXPECT_FALSE(g_pointCloudEnabled[0]);
    EXPECT_FALSE(g_pointCloudRgbEnabled[0]);
    // There is exactly one point-cloud call, with 0 (Qt::Unchecked).
    EXPECT_EQ(g_partCalls.filter("setPointCloudEnabled"), QStringList{"pane0.setPointCloudEnabled 0"});
    EXPECT_TRUE(g_partCalls.contains("pane0.clearSelection"));  // the refresh reached the pane
    // Only the last call is pinned, since other calls may come before the mapper goes off.
    EXPECT_EQ(describe(calls()).last(), "MxSetMapperEnabledDepthToRGB 0");
    EXPECT_FALSE(refreshes.isEmpty());
    // The refresh may fire more than once; after removing duplicates, it must only ever name
    // camera 0.
    refreshes.removeDuplicates();
    EXPECT_EQ(refreshes, QStringList{"0"});
}

// No ini is written here, so the confidence calls use bit 4 and which 0.
TEST_F(PanelSwitchTest, ConfidenceWarnsOutsideDepthAndIr) {
    buildInitialised();
    auto* confidence = box("checkBox_confidence");
    confidence->setChecked(true);
    EXPECT_EQ(seams_.boxes,
              QStringList{"warning Waring|Please make sure, have depth and ir at the same time !"});
    EXPECT_TRUE(g_confidenceImageEnabled[0]);
    EXPECT_EQ(describe(calls()), (QStringList{"MxSetConfidenceBit 4", "MxSetConfidenceWhich 0"}));
    // Unchecking and checking again shows a second time, making two boxes recorded.
    confidence->setChecked(false);
    confidence->setChecked(true);
    EXPECT_EQ(seams_.boxes.size(), 2);

    // In "DepthAndIR_30" no warning.
    seams_.boxes.clear();
    confidence->setChecked(false);
    // The box is unchecked before the mode changes, so the check on the next line is a fresh one,
    // made in the depth-and-IR mode.
    w<QComboBox>("dataModeComBox")->setCurrentIndex(2);
    confidence->setChecked(true);
    EXPECT_TRUE(seams_.boxes.isEmpty());
}

TEST_F(PanelSwitchTest, TheAllBoxSetsTenBoxesOfWhichSevenAct) {
    buildInitialised();
    // Because every box already matches, checking the all-box is a no-op, which the next line
    // confirms.
    box("checkBox_All")->setChecked(true);  // all ten start checked: nothing changes
    EXPECT_TRUE(calls().empty());
    box("checkBox_All")->setChecked(false);
    for (const char* n :
         {"IrDistortion", "RGBCorrection", "RGBDistortion", "DepthDistortion", "ComputeRealDepth",
          "SmoothingFilter", "TimeFilter", "SpatialFilter", "checkBox_BlackBG", "checkBox_SetZero"})
        EXPECT_FALSE(box(n)->isChecked()) << n;
    // Six calls plus the black-background flag make the seven that act. RGBCorrection,
    // SmoothingFilter and SetZero change only their boxes.
    EXPECT_EQ(describe(calls()),
              (QStringList{"MxSetIrDistortionCorrectionEnabled 0", "MxSetRGBDistortionCorrectionEnabled 0",
                           "MxSetDepthDistortionCorrectionEnabled 0", "MxSetFilter 0 0",
                           "MxSetTimeFilterEnabled 0", "MxSetSpatialFilterEnabled 0"}));
    EXPECT_FALSE(g_blackBackground[0]);
}

// The panel is never initialised here, yet the save boxes still set their recording flags.
TEST_F(PanelSwitchTest, SaveSwitchesWithoutRecordersSetOnlyTheirFlags) {
    writeIni("savetype=3\n");
    build();
    box("SaveImage")->setChecked(true);
    box("SaveVideo")->setChecked(true);
    EXPECT_TRUE(g_imageRecording);
    EXPECT_TRUE(g_videoRecording);
    // A partially checked box still counts as recording.
    box("SaveImage")->setCheckState(Qt::PartiallyChecked);
    EXPECT_TRUE(g_imageRecording);
    box("SaveImage")->setChecked(false);
    box("SaveVideo")->setChecked(false);
    EXPECT_FALSE(g_imageRecording);
    EXPECT_FALSE(g_videoRecording);
    // build() cleared the log, so this covers the whole test: the save switches send no SDK call.
    EXPECT_TRUE(calls().empty());
}

// One data-mode row: the mode number passed to applyModeEnables and, per box, whether it is
// enabled and its expected check state ('1' checked, '0' unchecked).
struct EnableCase {
    int mode;
    // per box: enabled, checked ('-' leaves the starting state)
    std::vector<std::tuple<const char*, bool, char>> boxes;
};

// Each row lists only the boxes its mode decides; the rest are not checked.
TEST_F(PanelSwitchTest, DataModeKindsEnableTheirStreams) {
    const EnableCase cases[] = {
        {0,
         {{"checkBox_confidence", false, '-'},
          {"checkBox_ir", false, '0'},
          {"checkBox_rgb", false, '0'},
          {"checkBox_depth", true, '1'},
          {"Mapper_DepthToRGB", true, '-'},
          {"Mapper_RGBToDepth", true, '-'},
          {"Mapper_RGBToIR", false, '0'},
          {"checkBox_3DMap", true, '-'},
          {"PointCloud", true, '-'}}},
        {11, {{"checkBox_ir", false, '0'}, {"checkBox_depth", true, '1'}, {"Mapper_RGBToIR", false, '0'}}},
        {1,
         {{"checkBox_confidence", false, '-'},
          {"checkBox_ir", true, '1'},
          {"checkBox_rgb", false, '0'},
          {"checkBox_depth", false, '0'},
          {"Mapper_DepthToRGB", false, '0'},
          {"Mapper_RGBToDepth", false, '0'},
          {"Mapper_RGBToIR", false, '0'},
          {"checkBox_3DMap", false, '0'},
          {"PointCloud", false, '0'}}},
        {2,
         {{"checkBox_confidence", true, '-'},
          {"checkBox_ir", true, '1'},
          {"checkBox_rgb", false, '0'},
          {"checkBox_depth", true, '1'},
          {"Mapper_DepthToRGB", false, '0'},
          {"Mapper_RGBToDepth", false, '0'},
          {"Mapper_RGBToIR", false, '0'},
          {"checkBox_3DMap", false, '0'},
          {"PointCloud", true, '-'}}},
        {10,
         {{"checkBox_confidence", false, '-'},
          {"checkBox_ir", true, '1'},
          {"checkBox_rgb", false, '0'},
          {"checkBox_depth", true, '1'},
          {"Mapper_DepthToRGB", true, '-'},
          {"Mapper_RGBToDepth", true, '-'},
          {"Mapper_RGBToIR", true, '-'},
          {"PointCloud", true, '-'}}},
        {5,
         {{"checkBox_confidence", false, '-'}, {"checkBox_rgb", true, '1'}, {"checkBox_depth", true, '1'}}},
    };
    for (const auto& c : cases) {
        build();
        // Starts the run as buildInitialised does, but without the initialiser's report, then
        // applies the mode directly.
        panel_->slotPushButtonClicked(true);
        panel_->applyModeEnables(c.mode);
        for (const auto& [name, enabled, check] : c.boxes) {
            EXPECT_EQ(box(name)->isEnabled(), enabled) << c.mode << " " << name;
            if (check != '-') {
                EXPECT_EQ(box(name)->isChecked(), check == '1') << c.mode << " " << name;
            }
        }
        // Puts the tables back so the next mode starts from the same flags.
        resetToolState();
    }
}

}  // namespace
