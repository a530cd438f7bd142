// The panel's form against one table of its widgets, and what the constructor makes of it.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

#include "PanelTestSupport.h"
#include "ToolState.h"

namespace {

// The character appended to many label texts in the table below, built once so every row compares
// against the same suffix.
const QString FW = QString(QChar(0xFF1A));

// One expected widget of the form: its object name, its exact class name, and the properties that
// apply to its kind; fields that do not apply keep their defaults and walkForm never reads them
// for other kinds.
struct FormRow {
    // The defaults let label, button and line-edit rows give only name, kind and text. Spin-box
    // rows add range and value, check-box rows pad up to checked, and combo rows pad every numeric
    // field before their items.
    FormRow(const char* n, const char* k, QString t, int lo = 0, int hi = 0, int v = 0, int c = -1,
            QStringList list = {})
        : name(n),
          kind(k),
          text(std::move(t)),
          min(lo),
          max(hi),
          value(v),
          checked(c),
          items(std::move(list)) {}
    const char* name;
    // Compared with the metaObject's className as a string, so a subclass of the expected class
    // fails its row.
    const char* kind;
    QString text;  // label, button or check-box text ("" for none)
    int min;       // spin boxes: range and value
    int max;
    int value;
    // Only check-box rows use this; walkForm treats every value but 1 as unchecked, so the default
    // -1 would expect an unchecked box.
    int checked;        // check boxes: 0 unchecked, 1 checked
    // Compared in full and in order, so an extra, missing or reordered item fails the row.
    QStringList items;  // combo boxes
};

// Built afresh on each call, so a walk after retranslation compares against the same expectations
// as the first walk. Rows are checked in table order, and one missing widget stops the walk there.
std::vector<FormRow> formTable() {
    return {
        {"depthlabel", "QLabel", "Depth Range" + FW},
        {"depRangeComBox",
         "QComboBox",
         "",
         0,
         0,
         0,
         -1,
         {"Range0", "Range1", "Range2", "Range3", "Range4", "Range5", "Range6", "Range7", "Range8"}},
        {"dataModelabel", "QLabel", "DataMode" + FW},
        {"dataModeComBox", "QComboBox", "", 0, 0, 0, -1, {"Depth_30", "IR_30", "DepthAndIR_30", "WDR_Depth"}},
        {"label", "QLabel", "RGB:"},
        {"rgbResolutionComb", "QComboBox", "", 0, 0, 0, -1, {"1920*1080", "1280*720", "640*480", "640*360"}},
        {"label_13", "QLabel", "BG Threshold" + FW},
        {"spinBox_BG", "QSpinBox", "", 0, 255, 20},
        {"dataModelabel_4", "QLabel", "Color_Map_Max" + FW},
        {"spinBox_Slope_max", "QSpinBox", "", 1, 999999, 1},
        {"label_3", "QLabel", "Color_Map_Min" + FW},
        {"spinBox_Slope_min", "QSpinBox", "", 0, 999999, 0},
        {"label_2", "QLabel", "WDRThreshold1:"},
        {"spinBox_WDRThreshold", "QSpinBox", "", 0, 65535, 1000},
        {"label_9", "QLabel", "WDRThreshold2:"},
        {"spinBox_WDRThreshold_2", "QSpinBox", "", 0, 65535, 2500},
        {"Synchronize", "QCheckBox", "Synchronize", 0, 0, 0, 0},
        {"pushButton_save", "QPushButton", "Save Image"},
        {"SaveImage", "QCheckBox", "Save Image", 0, 0, 0, 0},
        {"SaveVideo", "QCheckBox", "Save Video", 0, 0, 0, 0},
        {"PointCloud", "QCheckBox", "Point Cloud", 0, 0, 0, 0},
        {"checkBox_3DMap", "QCheckBox", "Point Cloud + RGB", 0, 0, 0, 0},
        {"checkBox_ir", "QCheckBox", "IR Image", 0, 0, 0, 0},
        {"checkBox_rgb", "QCheckBox", "RGB Image", 0, 0, 0, 1},
        {"checkBox_depth", "QCheckBox", "Depth Image", 0, 0, 0, 1},
        {"Mapper_DepthToRGB", "QCheckBox", "MappedRGB", 0, 0, 0, 0},
        {"Mapper_RGBToDepth", "QCheckBox", "MappedDepth", 0, 0, 0, 0},
        {"Mapper_RGBToIR", "QCheckBox", "MappedIR", 0, 0, 0, 0},
        {"checkBox_confidence", "QCheckBox", "Confidence Image", 0, 0, 0, 0},
        {"checkBox_wdrstyle", "QCheckBox", "WDR Style", 0, 0, 0, 0},
        {"IrDistortion", "QCheckBox", "IrUndistortion", 0, 0, 0, 1},
        {"RGBCorrection", "QCheckBox", "RGBCorrection", 0, 0, 0, 1},
        {"RGBDistortion", "QCheckBox", "RGBUndistortion", 0, 0, 0, 1},
        {"DepthDistortion", "QCheckBox", "DepthUndistortion", 0, 0, 0, 1},
        {"ComputeRealDepth", "QCheckBox", "ComputeRealDepth", 0, 0, 0, 1},
        {"SmoothingFilter", "QCheckBox", "Smoothing Filter", 0, 0, 0, 1},
        {"TimeFilter", "QCheckBox", "Time Filter", 0, 0, 0, 1},
        {"SpatialFilter", "QCheckBox", "Spatial Filter", 0, 0, 0, 1},
        {"checkBox_BlackBG", "QCheckBox", "Black BG", 0, 0, 0, 1},
        {"checkBox_SetZero", "QCheckBox", "InvalidDepth2Zero", 0, 0, 0, 1},
        {"checkBox_All", "QCheckBox", "All", 0, 0, 0, 0},
        {"checkBox_measure", "QCheckBox", "Measure", 0, 0, 0, 0},
        {"label_4", "QLabel", "Window" + FW},
        {"spinBox_window", "QSpinBox", "", 1, 999999, 10},
        {"label_5", "QLabel", "Period" + FW},
        {"spinBox_period", "QSpinBox", "", 1, 99999999, 50},
        {"label_7", "QLabel", "Mean" + FW},
        {"lineEdit_mean", "QLineEdit", ""},
        {"label_6", "QLabel", "N%" + FW},
        {"lineEdit_variance", "QLineEdit", ""},
        {"label_8", "QLabel", "StdD" + FW},
        {"lineEdit_stdd", "QLineEdit", ""},
        {"radioButton", "QRadioButton", "AudioRecord"},
        {"ISAcheckBox", "QCheckBox", "ISA", 0, 0, 0, 1},
        {"TALcheckBox", "QCheckBox", "TAL", 0, 0, 0, 0},
        {"label_deviceInfo", "QLabel", "DeviceInfo"},
        {"comboBox_deviceInfo",
         "QComboBox",
         "",
         0,
         0,
         0,
         -1,
         {"Upgrade Flag", "SN", "MAC Address", "Software Version"}},
        {"pushButton_deviceInfo_Write", "QPushButton", "Write"},
        {"pushButton_deviceInfo_Read", "QPushButton", "Read"},
        {"label_sn", "QLabel", "SN:"},
        {"lineEdit_sn", "QLineEdit", ""},
        {"label_fwver", "QLabel", "FWver:"},
        {"lineEdit_fw", "QLineEdit", ""},
        {"label_10", "QLabel", "Flash:"},
        {"lineEdit_flashtype", "QLineEdit", ""},
        {"checkBox_IR_BG", "QCheckBox", "IR_BG", 0, 0, 0, 1},
        {"LowPowerMode", "QCheckBox", "StandBy", 0, 0, 0, 0},
        {"pushButton_update", "QPushButton", "Refresh"},
        {"checkBox_AntiInterference", "QCheckBox", "AntiInterference", 0, 0, 0, 0},
        {"SlaveMode", "QCheckBox", "Slave Mode", 0, 0, 0, 0},
        {"label_11", "QLabel", "PulseCount:"},
        {"spinBox_PulseCount", "QSpinBox", "", 0, 65535, 0},
        {"pushButton_get", "QPushButton", "Get"},
        {"label_12", "QLabel", "GmmGain:"},
        {"spinBox_GmmGain", "QSpinBox", "", 0, 65535, 0},
        {"pushButton_set", "QPushButton", "Set"},
        {"pushButton_Params", "QPushButton", "SaveCameraParams"},
        {"pushButton_upgrade", "QPushButton", "Upgrade Firmware"},
        {"paramslabel", "QLabel", "Params" + FW},
        {"paramsCombox",
         "QComboBox",
         "",
         0,
         0,
         0,
         -1,
         {"Depth Intrinsic",
          "Depth Distortion",
          "RGB Intrinsic",
          "RGB Distortion",
          "RotationMat",
          "TransferMat",
          "EMat",
          "FMat",
          "PulseCount",
          "OffSet",
          "HTP",
          "MaxDepth",
          "SN",
          "FWVer",
          "HMVer",
          "PCBA",
          "WorkMode",
          "IR_S2_Enable",
          "GmmGain",
          "GmmParams",
          "AccSensitivity",
          "GyroSensitivity",
          "RegVal",
          "AccOffsetTemp",
          "GyroOffsetTemp",
          "AccOffset",
          "GyroOffset",
          "LD",
          "TAL",
          "FlashType"}},
        {"depthModelabel", "QLabel", "Depth Mode" + FW},
        {"depModeComBox", "QComboBox", "", 0, 0, 0, -1, {"Mode0", "Mode1", "Mode2"}},
        {"depthlabel_2", "QLabel", "Depth Range" + FW},
        {"depRangeComBox_2", "QComboBox", "", 0, 0, 0, -1, {"Near", "Mid", "Far"}},
        {"WritepushButton", "QPushButton", "Write"},
        {"ReadpushButton", "QPushButton", "Read"},
        {"paramsTextEdit", "QTextEdit", ""},
        {"comboBox_cam", "QComboBox", "", 0, 0, 0, -1, {"Cam1", "Cam2"}},
    };
}

// Collects item texts in index order; an empty combo gives an empty list, equal to a row with no
// items.
QStringList itemsOf(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Adds walkForm to PanelTest's build and widget-lookup helpers, so several tests can compare the
// built or retranslated form with the same table.
class PanelFormTest : public PanelTest {
protected:
    // For each row it finds the widget by name, checks its class, then runs every check whose cast
    // succeeds. The checks are not exclusive: a QCheckBox passes both the QAbstractButton text
    // check and the checked-state check.
    void walkForm() {
        for (const FormRow& row : formTable()) {
            QWidget* widget = panel_->findChild<QWidget*>(row.name);
            // An ASSERT here returns from walkForm only, so the calling test goes on with its own
            // checks after a missing widget.
            ASSERT_NE(widget, nullptr) << row.name;
            EXPECT_STREQ(widget->metaObject()->className(), row.kind) << row.name;
            if (auto* l = qobject_cast<QLabel*>(widget)) {
                EXPECT_EQ(l->text(), row.text) << row.name;
            }
            // QPushButton, QCheckBox and QRadioButton rows all reach this text comparison.
            if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
                EXPECT_EQ(b->text(), row.text) << row.name;
            }
            if (auto* b = qobject_cast<QCheckBox*>(widget)) {
                // For example, the checkBox_rgb row has checked 1 and expects a ticked box, while
                // SaveImage with 0 expects it clear.
                EXPECT_EQ(b->isChecked(), row.checked == 1) << row.name;
            }
            // For example, spinBox_BG must span 0 to 255 and start at 20.
            if (auto* s = qobject_cast<QSpinBox*>(widget)) {
                EXPECT_EQ(s->minimum(), row.min) << row.name;
                EXPECT_EQ(s->maximum(), row.max) << row.name;
                EXPECT_EQ(s->value(), row.value) << row.name;
            }
            if (auto* c = qobject_cast<QComboBox*>(widget)) {
                EXPECT_EQ(itemsOf(c), row.items) << row.name;
            }
        }
    }
};

// Beyond the table, it checks window-level properties, the disabled statistics fields, the
// read-only identity fields and the fixed group widths.
TEST_F(PanelFormTest, EveryWidgetHasItsKindTextRangeDefaultAndList) {
    build();
    EXPECT_EQ(panel_->objectName(), "controlWidget");
    EXPECT_EQ(panel_->windowTitle(), "Form");
    EXPECT_TRUE(panel_->styleSheet().contains("color:green;"));
    walkForm();
    // These three fields are only written by slotMeasure, as MeasurementsAreShown shows, and stay
    // disabled.
    for (const char* name : {"lineEdit_mean", "lineEdit_variance", "lineEdit_stdd"})
        EXPECT_FALSE(w<QLineEdit>(name)->isEnabled()) << name;
    EXPECT_TRUE(w<QLineEdit>("lineEdit_sn")->isReadOnly());
    EXPECT_TRUE(w<QLineEdit>("lineEdit_fw")->isReadOnly());
    EXPECT_FALSE(box("ISAcheckBox")->isTristate());
    // Equal minimum and maximum widths mean each group has a fixed width; every group is also
    // untitled.
    for (const auto& [name, width] : std::vector<std::pair<const char*, int>>{{"groupBox_13", 295},
                                                                              {"groupBox_17", 140},
                                                                              {"groupBox_15", 150},
                                                                              {"groupBox_1F", 310},
                                                                              {"groupBox_18", 280},
                                                                              {"groupBox_14", 300},
                                                                              {"groupBox_19", 64}}) {
        auto* g = w<QGroupBox>(name);
        EXPECT_EQ(g->minimumWidth(), width) << name;
        EXPECT_EQ(g->maximumWidth(), width) << name;
        EXPECT_EQ(g->title(), "") << name;
    }
}

// Clears the depth-range list and fills it with one item, then sends LanguageChange twice. The
// following walk expects the form's original lists, including all nine range items, so
// retranslation restores each list without adding to it on a repeat.
TEST_F(PanelFormTest, TranslatingTwiceLeavesEveryListAsTheFormHasIt) {
    build();
    panel_->slotClear();
    panel_->slotMeasuringRange({"Range0 (250-1450mm)"});
    for (int i = 0; i < 2; ++i) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(panel_.get(), &change);
    }
    walkForm();
}

TEST_F(PanelFormTest, AWindowThatHasANameKeepsIt) {
    // The form names only a nameless window; the panel is named by the form, so a rename sticks.
    build();
    panel_->setObjectName("mine");
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(panel_.get(), &change);
    EXPECT_EQ(panel_->objectName(), "mine");
}

// One settings-file variant. An empty ini means the file is removed, so the constructor sees no
// file at all rather than a file without keys.
struct GateCase {
    const char* name;
    QString ini;
    QStringList shown;   // not hidden by the constructor
    QStringList hidden;  // hidden by the constructor
};

// For each settings file, the named widgets must be shown or hidden, and every alwaysHidden widget
// must be hidden whatever the file says. For example, usertype 173 with savetype 1 shows the user
// parts, WritepushButton and SaveImage but hides SaveVideo. With usertype 5 and savetype 2,
// SaveVideo is shown and the other two are hidden. With savetype 3 or 7, both save boxes show.
TEST_F(PanelFormTest, UserAndSaveTypesChooseWhatIsShown) {
    const QStringList userParts{"LowPowerMode", "pushButton_Params",         "groupBox_1F",
                                "groupBox_14",  "checkBox_AntiInterference", "SlaveMode"};
    const GateCase cases[] = {
        {"no file", "", {}, userParts + QStringList{"WritepushButton", "SaveImage", "SaveVideo"}},
        {"usertype 0 savetype 0",
         "usertype=0\nsavetype=0\n",
         {},
         userParts + QStringList{"WritepushButton", "SaveImage", "SaveVideo"}},
        {"usertype 173",
         "usertype=173\nsavetype=1\n",
         userParts + QStringList{"WritepushButton", "SaveImage"},
         {"SaveVideo"}},
        {"usertype 5",
         "usertype=5\nsavetype=2\n",
         userParts + QStringList{"SaveVideo"},
         {"WritepushButton", "SaveImage"}},
        {"savetype 3", "savetype=3\n", {"SaveImage", "SaveVideo"}, {}},
        {"savetype 7", "savetype=7\n", {"SaveImage", "SaveVideo"}, {}},
    };
    const QStringList alwaysHidden{"label",
                                   "rgbResolutionComb",
                                   "Synchronize",
                                   "label_2",
                                   "label_9",
                                   "spinBox_WDRThreshold",
                                   "spinBox_WDRThreshold_2",
                                   "checkBox_3DMap",
                                   "checkBox_rgb",
                                   "Mapper_DepthToRGB",
                                   "Mapper_RGBToDepth",
                                   "Mapper_RGBToIR",
                                   "RGBDistortion",
                                   "label_10",
                                   "lineEdit_flashtype",
                                   "pushButton_upgrade",
                                   "ISAcheckBox",
                                   "radioButton",
                                   "checkBox_wdrstyle",
                                   "TALcheckBox",
                                   "checkBox_SetZero",
                                   "RGBCorrection",
                                   "SmoothingFilter",
                                   "checkBox_confidence",
                                   "groupBox_19"};
    for (const auto& c : cases) {
        writeIni(c.ini);
        // writeIni has just written an empty file; removing it makes the no-file case differ from
        // a file that lacks both keys.
        if (c.ini.isEmpty()) QFile::remove(seams_.folder + "/RArez.ini");
        build();
        for (const QString& n : c.shown)
            EXPECT_FALSE(panel_->findChild<QWidget*>(n)->isHidden()) << c.name << " " << n.toStdString();
        for (const QString& n : c.hidden + alwaysHidden)
            EXPECT_TRUE(panel_->findChild<QWidget*>(n)->isHidden()) << c.name << " " << n.toStdString();
    }
}

// The groups start disabled. slotPushButtonClicked(true) enables them and false disables them
// again, also clearing the point-cloud switch and its global.
TEST_F(PanelFormTest, ThePanelIsDisabledUntilTheCamerasRun) {
    build();
    const char* boxes[] = {"groupBox_13", "groupBox_14", "groupBox_15", "groupBox_17",
                           "groupBox_18", "groupBox_1F", "groupBox_19"};
    for (const char* b : boxes)
        EXPECT_FALSE(w<QGroupBox>(b)->isEnabled()) << b;
    EXPECT_FALSE(box("checkBox_confidence")->isEnabled());
    panel_->slotPushButtonClicked(true);
    for (const char* b : boxes)
        EXPECT_TRUE(w<QGroupBox>(b)->isEnabled()) << b;

    // Stopping the cameras switches the 3D view off through its box.
    panel_->slotInitFinish(0);
    box("PointCloud")->setChecked(true);
    ASSERT_TRUE(g_pointCloudEnabled[0]);
    panel_->slotPushButtonClicked(false);
    for (const char* b : boxes)
        EXPECT_FALSE(w<QGroupBox>(b)->isEnabled()) << b;
    EXPECT_FALSE(box("PointCloud")->isChecked());
    EXPECT_FALSE(g_pointCloudEnabled[0]);
}

// The file sets all of t1 but only t2_range1 and t3_threshold2. A second panel is then built so
// the maps are checked after two constructions. The maps must still hold exactly these six pairs
// each: list index to entry, entry to kind, and kind or entry back to list index.
TEST_F(PanelFormTest, IndexTablesRangeTablesAndThresholds) {
    writeIni("t1_totalRange=3\nt1_range1=0\nt1_range2=1\nt1_range3=2\nt2_range1=3\nt3_threshold2=4000\n");
    build();
    controlWidget second(nullptr, &seams_);
    const QMap<int, int> index{{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 8}, {5, 9}};
    const QMap<int, int> kind{{0, 0}, {1, 1}, {2, 2}, {7, 11}, {8, 11}, {9, 11}};
    const QMap<int, int> combo{{0, 0}, {1, 1}, {2, 2}, {11, 3}, {12, 4}, {13, 5}};
    EXPECT_EQ(g_dataModeIndexMap, index);
    EXPECT_EQ(g_dataModeKindMap, kind);
    EXPECT_EQ(g_dataModeComboMap, combo);
    // The unary plus makes each record field print and compare as an int, including the narrow
    // count fields.
    EXPECT_EQ(+panel_->rangeTable(0).totalRange, 3);
    EXPECT_EQ(+panel_->rangeTable(0).range3, 2);
    EXPECT_EQ(+panel_->rangeTable(1).range1, 3);
    EXPECT_EQ(+panel_->rangeTable(1).totalRange, 2);  // a missing key reads as 2
    // The defaults are 1000, 2500, 1250, 2500, 1000, 2500; the file's t3_threshold2 of 4000
    // replaces only the sixth value.
    const int thresholds[] = {1000, 2500, 1250, 2500, 1000, 4000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel_->threshold(i), thresholds[i]) << i;
}

// With no settings file, the first range record reads {2, 0, 1, 2, 1, 5, 1} and all six thresholds
// keep their defaults.
TEST_F(PanelFormTest, WithoutTheSettingsFileTheDefaultsHold) {
    build();
    const RangeTableRecord& t = panel_->rangeTable(0);
    EXPECT_EQ((std::vector<int>{+t.totalRange, +t.range1, +t.range1Count, +t.range2, +t.range2Count,
                                +t.range3, +t.range3Count}),
              (std::vector<int>{2, 0, 1, 2, 1, 5, 1}));
    const int thresholds[] = {1000, 2500, 1250, 2500, 1000, 2500};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel_->threshold(i), thresholds[i]) << i;
}

// Properties 5, 6 and 0xF0000019 hold zero-terminated strings that end up in lineEdit_sn,
// lineEdit_fw and lineEdit_flashtype. Before slotInitFinish, Refresh fills nothing and makes no
// SDK call. After it, exactly three reads are made, the first asking for 63 bytes.
TEST_F(PanelFormTest, RefreshShowsTheIdentityOnlyOnceTheInitialiserReported) {
    FakeSdk::instance().setProperty(5, {'S', 'N', '1', 0});
    FakeSdk::instance().setProperty(6, {'1', '.', '2', 0});
    FakeSdk::instance().setProperty(0xF0000019u, {'n', 'o', 'r', 0});
    build();
    panel_->slotPushButtonClicked(true);
    w<QPushButton>("pushButton_update")->click();
    EXPECT_EQ(w<QLineEdit>("lineEdit_sn")->text(), "");
    EXPECT_TRUE(calls().empty());
    panel_->slotInitFinish(0);
    clearLog();                                    // the report's own read of the data mode
    // The failing read returns -6, so lineEdit_fw must still show the "old" text set just before
    // the click.
    FakeSdk::instance().setPropertyStatus(6, -6);  // a failed read keeps its field
    w<QLineEdit>("lineEdit_fw")->setText("old");
    w<QPushButton>("pushButton_update")->click();
    EXPECT_EQ(w<QLineEdit>("lineEdit_sn")->text(), "SN1");
    EXPECT_EQ(w<QLineEdit>("lineEdit_fw")->text(), "old");
    EXPECT_EQ(w<QLineEdit>("lineEdit_flashtype")->text(), "nor");
    const auto reads = callsOf("MxGetProperty");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].size, 63);
}

// Each spin change emits sigValueChanged with 0, the window and the period. The first emission
// already carries the period spin's default of 50, and the second carries the window value 30 from
// the first change.
TEST_F(PanelFormTest, WindowAndPeriodSendWholePairsFromTheFirstChange) {
    build();
    QSignalSpy spy(panel_.get(), &CameraPanel::sigValueChanged);
    w<QSpinBox>("spinBox_window")->setValue(30);
    w<QSpinBox>("spinBox_period")->setValue(70);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0], (QList<QVariant>{0, 30, 50}));
    EXPECT_EQ(spy[1], (QList<QVariant>{0, 30, 70}));
}

// The three strings go to the mean, stdd and variance fields in that order, with the third shown
// in the field labelled N%.
TEST_F(PanelFormTest, MeasurementsAreShown) {
    build();
    panel_->slotMeasure("1.5", "0.2", "99%");
    EXPECT_EQ(w<QLineEdit>("lineEdit_mean")->text(), "1.5");
    EXPECT_EQ(w<QLineEdit>("lineEdit_stdd")->text(), "0.2");
    EXPECT_EQ(w<QLineEdit>("lineEdit_variance")->text(), "99%");
}

}  // namespace
