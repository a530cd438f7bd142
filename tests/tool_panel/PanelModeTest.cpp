// Data mode with the multi-range records, depth range, colour resolution, the pulse-count, colour-map,
// threshold and snapshot controls, and the multi-range item label.
#include <QDir>
#include <QFile>

#include "PanelTestSupport.h"
#include "SwitchTables.h"
#include "ToolState.h"

namespace {

// Builds one depth mode's three ranges from per-slot maximum, effective maximum and effective
// minimum depths; every other field stays zeroed.
MxMeasuringRange group(int g, std::array<uint16_t, 3> maxDepth, std::array<uint16_t, 3> effMax,
                       std::array<uint16_t, 3> effMin) {
    MxMeasuringRange r = {};
    r.rangeGroup = static_cast<uint8_t>(g);
    for (int i = 0; i < 3; ++i) {
        r.maxDepth[i] = maxDepth[i];
        r.effectiveMaxDepth[i] = effMax[i];
        r.effectiveMinDepth[i] = effMin[i];
    }
    return r;
}

// Gives a RangeTableRecord's raw bytes as space-separated hex, the same form stepCalls uses for
// MxSetWDROutputMode's payload, so cases can compare sent records as text.
QString wdrBytes(int total, int r1, int c1, int r2, int c2, int r3, int c3) {
    RangeTableRecord t = {};
    t.totalRange = total;
    t.range1 = r1;
    t.range1Count = static_cast<uint8_t>(c1);
    t.range2 = r2;
    t.range2Count = static_cast<uint8_t>(c2);
    t.range3 = r3;
    t.range3Count = static_cast<uint8_t>(c3);
    return QByteArray(reinterpret_cast<const char*>(&t), sizeof t).toHex(' ');
}

class PanelModeTest : public PanelTest {
protected:
    // Depth mode g's slot s serves range 3g+s. For example, range 3 is mode 1 slot 0, which is 260
    // to 1460 with a maximum depth of 1600. Range 4 is 610 to 3010, and range 8 is 1020 to 6020.
    // The limits checked below come from these values.
    void SetUp() override {
        PanelTest::SetUp();
        FakeSdk& f = FakeSdk::instance();
        f.setMeasuringRange(0, group(0, {1500, 3100, 6100}, {1450, 3000, 6000}, {250, 600, 1000}));
        f.setMeasuringRange(1, group(1, {1600, 3200, 6200}, {1460, 3010, 6010}, {260, 610, 1010}));
        f.setMeasuringRange(2, group(2, {1700, 3300, 6300}, {1470, 3020, 6020}, {270, 620, 1020}));
    }
    // Clears the list before filling it, so the depth-range list holds exactly the given items.
    void fillRanges(const QStringList& items) {
        panel_->slotClear();
        panel_->slotMeasuringRange(items);
    }
    // The calls of one step, each as describe() gives it, with the property writes and WDR records.
    QStringList stepCalls() {
        QStringList out;
        for (const SdkCall& c : calls()) {
            // The WDR record is written as hex of its payload bytes so it matches wdrBytes output.
            if (c.function == "MxSetWDROutputMode")
                out << "MxSetWDROutputMode " + QByteArray(reinterpret_cast<const char*>(c.bytes.data()),
                                                          static_cast<int>(c.bytes.size()))
                                                   .toHex(' ');
            else
                out << describe({c});
        }
        // Clearing the log after reading means each stepCalls returns only the calls made since
        // the previous one.
        clearLog();
        return out;
    }
};

// Before initialisation, changing the data mode, depth range or resolution sends no property,
// range or record, and g_depthRangeIndex stays 0.
TEST_F(PanelModeTest, NothingIsSentBeforeThePanelIsInitialised) {
    build();
    fillRanges({"Range0 (1-2mm)", "Range4 (3-4mm)"});
    w<QComboBox>("dataModeComBox")->setCurrentIndex(2);
    w<QComboBox>("depRangeComBox")->setCurrentIndex(1);
    w<QComboBox>("rgbResolutionComb")->setCurrentIndex(3);
    for (const QString& line : describe(calls()))
        EXPECT_FALSE(line.startsWith("MxSetProperty") || line.startsWith("MxSetDepthRange") ||
                     line.startsWith("MxSetWDROutputMode"))
            << line.toStdString();
    EXPECT_EQ(g_depthRangeIndex[0], 0);
}

// Choosing list index 2 sends its mode byte first and then the first item's range (Range3 gives
// 3), even though item 1 was current. It re-enables the range list, resets it to item 0 and takes
// the limits from range 3: 260 to 1460, maximum depth 1600. A single-range mode causes no pause.
TEST_F(PanelModeTest, ASingleRangeModeSendsItsModeAndTheFirstItemsRange) {
    buildInitialised();
    fillRanges({"Range3 (260-1460mm)", "Range4 (610-3010mm)"});
    w<QComboBox>("depRangeComBox")->setCurrentIndex(1);
    w<QComboBox>("depRangeComBox")->setEnabled(false);
    clearLog();
    w<QComboBox>("dataModeComBox")->setCurrentIndex(2);
    const QStringList sent = stepCalls();
    EXPECT_EQ(sent.first(), "MxSetProperty f0000005 02");
    EXPECT_TRUE(sent.contains("MxSetDepthRange 3")) << sent.join("\n").toStdString();
    EXPECT_EQ(sent.filter("MxGetFrameMode"),
              (QStringList{"MxGetFrameMode 0", "MxGetFrameMode 1", "MxGetFrameMode 3"}));
    EXPECT_TRUE(w<QComboBox>("depRangeComBox")->isEnabled());
    EXPECT_EQ(w<QComboBox>("depRangeComBox")->currentIndex(), 0);
    EXPECT_EQ(panel_->dataModeEntry(), 2);
    EXPECT_EQ(g_dataMode[0], 2);
    EXPECT_EQ(g_dataModeSaved[0], 2);
    EXPECT_EQ(g_maxColorValue[0], 1460);
    EXPECT_EQ(g_maxDepth[0], 1600);
    EXPECT_EQ(g_slopeMax[0], 1460);
    EXPECT_EQ(g_slopeMin[0], 260);
    EXPECT_TRUE(seams_.sleeps.empty());
}

struct MultiCase {
    int index;
    int entry;
    QString record;  // the WDR record sent after the data mode
    int threshold1;  // shown in the threshold boxes
    int threshold2;
    int currentItem;  // depth-range item made current (-1: untouched)
};

// Two extra items make six entries. Indices 3 to 5 all send kind 0b (11) yet keep entries 11 to
// 13, and only those indices send a WDR record. For index 0, the list is first moved quietly to 1,
// so choosing 0 is a change that emits.
TEST_F(PanelModeTest, EveryListIndexSendsItsKindAndKeepsItsEntry) {
    // list index -> data mode sent (the kind), entry kept, record sent after it
    const std::tuple<int, QString, int, bool> cases[] = {
        {0, "00", 0, false}, {1, "01", 1, false}, {2, "02", 2, false},
        {3, "0b", 11, true}, {4, "0b", 12, true}, {5, "0b", 13, true},
    };
    for (const auto& [index, sent, entry, record] : cases) {
        buildInitialised();
        auto* modes = w<QComboBox>("dataModeComBox");
        modes->addItems({"WDR_Depth2", "WDR_Depth3"});
        if (index == 0) {
            const QSignalBlocker quiet(modes);
            modes->setCurrentIndex(1);
        }
        clearLog();
        modes->setCurrentIndex(index);
        const QStringList calls = stepCalls();
        ASSERT_FALSE(calls.isEmpty()) << index;
        EXPECT_EQ(calls[0], "MxSetProperty f0000005 " + sent) << index;
        EXPECT_EQ(!calls.filter("MxSetWDROutputMode").isEmpty(), record) << index;
        EXPECT_EQ(panel_->dataModeEntry(), entry) << index;
        EXPECT_EQ(g_dataMode[0], sent.toInt(nullptr, 16)) << index;
        EXPECT_EQ(g_dataModeSaved[0], sent.toInt(nullptr, 16)) << index;
        // Resets the globals so one case's data mode and limits do not carry into the next.
        resetToolState();
    }
}

// When the mode write fails with -7, nothing else is called and no pause is taken, but g_dataMode
// already holds 11.
TEST_F(PanelModeTest, ARefusedDataModeStopsAfterItsLogLine) {
    buildInitialised();
    FakeSdk::instance().setStatus("MxSetProperty", -7);
    w<QComboBox>("dataModeComBox")->setCurrentIndex(3);
    const QStringList calls = stepCalls();
    EXPECT_EQ(calls, QStringList{"MxSetProperty f0000005 0b"});
    EXPECT_EQ(g_dataMode[0], 11);  // stored before the send
    EXPECT_TRUE(seams_.sleeps.empty());
}

// Each multi-range entry sends kind 0b, then its own record, after one pause of 100, and no depth
// range. It shows its thresholds, which come from its t1 to t3 keys. For t2, range 5 appears at
// items 1 and 3 and item 3 is made current. For t3, range 7 is found only at item 2.
TEST_F(PanelModeTest, TheMultiRangeEntriesSendTheirRecordsAfterThePause) {
    writeIni(
        "t1_totalRange=2\nt1_range1=0\nt1_range1Count=1\nt1_range2=2\nt1_range2Count=1\nt1_range3=5\nt1_"
        "range3Count=1\n"
        "t2_totalRange=3\nt2_range1=3\nt2_range1Count=2\nt2_range2=4\nt2_range2Count=2\nt2_range3=5\nt2_"
        "range3Count=2\n"
        "t3_totalRange=2\nt3_range1=6\nt3_range1Count=3\nt3_range2=7\nt3_range2Count=3\nt3_range3=8\nt3_"
        "range3Count=3\n"
        "t1_threshold1=1100\nt1_threshold2=2600\nt2_threshold1=1200\nt2_threshold2=2700\nt3_threshold1=1300\n"
        "t3_threshold2=2800\n");
    const MultiCase cases[] = {
        {3, 11, wdrBytes(2, 0, 1, 2, 1, 5, 1), 1100, 2600, -1},
        {4, 12, wdrBytes(3, 3, 2, 4, 2, 5, 2), 1200, 2700, 3},
        {5, 13, wdrBytes(2, 6, 3, 7, 3, 8, 3), 1300, 2800, 2},
    };
    for (const auto& c : cases) {
        buildInitialised();
        auto* modes = w<QComboBox>("dataModeComBox");
        modes->addItems({"WDR_Depth2", "WDR_Depth3"});
        // Two items hold "Range5": the last one wins.
        fillRanges({"Range0 (250-1450mm)", "Range5 (1010-6010mm)", "Range7 (1-2mm)", "Range5 again"});
        // Clears the sleeps left by building, so the check sees only the pause this switch takes.
        seams_.sleeps.clear();
        clearLog();
        modes->setCurrentIndex(c.index);
        const QStringList sent = stepCalls();
        ASSERT_GE(sent.size(), 2) << c.index;
        EXPECT_EQ(sent[0], "MxSetProperty f0000005 0b") << c.index;
        EXPECT_EQ(sent[1], "MxSetWDROutputMode " + c.record) << c.index;
        EXPECT_EQ(seams_.sleeps, std::vector<int>{100}) << c.index;
        EXPECT_TRUE(sent.filter("MxSetDepthRange").isEmpty()) << c.index;  // no range in this mode
        EXPECT_EQ(panel_->dataModeEntry(), c.entry);
        EXPECT_EQ(g_dataMode[0], 11);
        EXPECT_EQ(g_dataModeSaved[0], 11);
        EXPECT_EQ(w<QSpinBox>("spinBox_WDRThreshold")->value(), c.threshold1) << c.index;
        EXPECT_EQ(w<QSpinBox>("spinBox_WDRThreshold_2")->value(), c.threshold2) << c.index;
        EXPECT_FALSE(sent.filter("MxSetWDRFusionThreshold").isEmpty()) << c.index;
        if (c.currentItem >= 0) {
            EXPECT_EQ(w<QComboBox>("depRangeComBox")->currentIndex(), c.currentItem) << c.index;
        }
        if (c.index == 3) {
            // t1 fuses ranges 0 and 2: the near minimum and the far maximum of depth mode 0.
            EXPECT_FALSE(w<QComboBox>("depRangeComBox")->isEnabled());
            EXPECT_EQ(w<QSpinBox>("spinBox_Slope_min")->value(), 250);
            EXPECT_EQ(w<QSpinBox>("spinBox_Slope_max")->value(), 6000);
            EXPECT_EQ(g_slopeMin[0], 250);
            EXPECT_EQ(g_slopeMax[0], 6000);
            EXPECT_EQ(g_maxDepth[0], 6100);
        }
        resetToolState();
    }
}

// After entering the multi-range mode, choosing range 1, which is not fused, only records the
// index: no call is made and the planted 77 stays. Choosing range 2 refreshes the limits across
// ranges 0 and 2, giving 250 to 6000. Neither choice sends a depth range.
TEST_F(PanelModeTest, InTheMultiRangeModeOnlyTheRecordsRangesRefreshTheLimits) {
    buildInitialised();  // t1 = {2, 0, 1, 2, 1, 5, 1}: ranges 0 and 2
    fillRanges({"Range0 (250-1450mm)", "Range1 (600-3000mm)", "Range2 (1000-6000mm)"});
    w<QComboBox>("dataModeComBox")->setCurrentIndex(3);
    clearLog();
    g_slopeMax[0] = 77;
    w<QComboBox>("depRangeComBox")->setCurrentIndex(1);  // range 1 is not fused
    EXPECT_EQ(g_depthRangeIndex[0], 1);
    EXPECT_EQ(g_slopeMax[0], 77);
    EXPECT_TRUE(calls().empty()) << describe(calls()).join("\n").toStdString();
    w<QComboBox>("depRangeComBox")->setCurrentIndex(2);  // range 2 is: limits, no range sent
    EXPECT_EQ(g_depthRangeIndex[0], 2);
    EXPECT_EQ(g_slopeMax[0], 6000);
    EXPECT_EQ(g_slopeMin[0], 250);  // the near minimum of range 0
    EXPECT_TRUE(callsOf("MxSetDepthRange").empty());
}

// The range number is read from the item text after "Range". Range4 with a span gives 4, and
// Range8 without one gives 8. Too short a text, or a non-digit after Range, gives 0, and that 0 is
// still sent and recorded.
TEST_F(PanelModeTest, TheDepthRangeComesFromTheItemText) {
    buildInitialised();
    const std::pair<QString, int> items[] = {
        {"Range4 (300-1500mm)", 4}, {"Range8", 8}, {"Rng", 0}, {"RangeX", 0}, {"Range", 0}};
    for (const auto& i : items) {
        fillRanges({"Range0 (first)", i.first});
        clearLog();
        w<QComboBox>("depRangeComBox")->setCurrentIndex(1);
        EXPECT_EQ(describe(callsOf("MxSetDepthRange")),
                  QStringList{QString("MxSetDepthRange %1").arg(i.second)})
            << i.first.toStdString();
        EXPECT_EQ(g_depthRangeIndex[0], i.second);
    }
}

// Each list index writes its own payload to property f0000013 and then reads frame mode 3. Index
// 4, which lies outside the four-item list, reaches SetRgbResolution directly and sends the same
// payload as index 0.
TEST_F(PanelModeTest, TheResolutionTable) {
    buildInitialised();
    const std::pair<int, QString> cases[] = {{1, "02 01 00 05 d0 02 1e 02"},
                                             {2, "02 01 80 02 e0 01 1e 02"},
                                             {3, "02 01 80 02 68 01 1e 02"},
                                             {0, "02 01 80 07 38 04 1e 02"}};
    for (const auto& c : cases) {
        clearLog();
        w<QComboBox>("rgbResolutionComb")->setCurrentIndex(c.first);
        EXPECT_EQ(describe(calls()), (QStringList{"MxSetProperty f0000013 " + c.second, "MxGetFrameMode 3"}))
            << c.first;
    }
    clearLog();
    panel_->SetRgbResolution(4);
    EXPECT_EQ(describe(calls()).first(), "MxSetProperty f0000013 02 01 80 07 38 04 1e 02");
}

// Setting a pulse count of 300 writes it together with bytes that change with the current item's
// range, then writes the gain as zero. A count of 0 sends nothing, not even the gain. Get reads
// the gain's bytes low byte first, so {0x34, 0x12} shows 0x1234, and failed reads set both boxes
// to 0 rather than keeping them.
TEST_F(PanelModeTest, PulseCountAndGainSetAndGet) {
    buildInitialised();
    const std::pair<QString, QString> ranges[] = {
        {"Range4 (1-2mm)", "01 04"}, {"Range7 (1-2mm)", "02 07"}, {"Range2 (1-2mm)", "00 02"}};
    w<QSpinBox>("spinBox_PulseCount")->setValue(300);
    for (const auto& r : ranges) {
        fillRanges({r.first});
        clearLog();
        w<QPushButton>("pushButton_set")->click();
        EXPECT_EQ(describe(calls()), (QStringList{"MxSetProperty f0000014 2c 01 " + r.second + " 00",
                                                  "MxSetProperty f000000d 00 00 00"}))
            << r.first.toStdString();
    }
    w<QSpinBox>("spinBox_PulseCount")->setValue(0);
    clearLog();
    w<QPushButton>("pushButton_set")->click();
    EXPECT_TRUE(calls().empty());

    FakeSdk::instance().setValue("MxGetPulseCount", 1234);
    FakeSdk::instance().setProperty(0xF000000Du, {0x34, 0x12});
    w<QPushButton>("pushButton_get")->click();
    EXPECT_EQ(w<QSpinBox>("spinBox_PulseCount")->value(), 1234);
    EXPECT_EQ(w<QSpinBox>("spinBox_GmmGain")->value(), 0x1234);
    FakeSdk::instance().setStatus("MxGetPulseCount", -1);
    FakeSdk::instance().setPropertyStatus(0xF000000Du, -6);
    w<QPushButton>("pushButton_get")->click();
    EXPECT_EQ(w<QSpinBox>("spinBox_PulseCount")->value(), 0);
    EXPECT_EQ(w<QSpinBox>("spinBox_GmmGain")->value(), 0);
}

// Works without initialisation. Each colour-map change sends the range from the item together with
// the current minimum and maximum, then reads that range back. Range 4 lies in depth mode 1, whose
// far maximum depth is 6200. Each threshold change sends both thresholds, so the first pair still
// carries the second box's default of 2500.
TEST_F(PanelModeTest, ColourMapAndThresholdBoxesSendTheirPairs) {
    build();
    fillRanges({"Range4 (1-2mm)"});
    w<QSpinBox>("spinBox_Slope_max")->setValue(4000);
    clearLog();
    w<QSpinBox>("spinBox_Slope_min")->setValue(500);
    EXPECT_EQ(describe(calls()), (QStringList{"MxSetRangeValue 4 500 4000", "MxGetMeasuringRange 4"}));
    EXPECT_EQ(g_slopeMin[0], 500);
    clearLog();
    w<QSpinBox>("spinBox_Slope_max")->setValue(4100);
    EXPECT_EQ(describe(calls()), (QStringList{"MxSetRangeValue 4 500 4100", "MxGetMeasuringRange 4"}));
    EXPECT_EQ(g_slopeMax[0], 4100);
    EXPECT_EQ(g_maxDepth[0], 6200);  // the far maximum depth of range 4's mode
    clearLog();
    w<QSpinBox>("spinBox_WDRThreshold")->setValue(1500);
    w<QSpinBox>("spinBox_WDRThreshold_2")->setValue(3000);
    EXPECT_EQ(describe(calls()),
              (QStringList{"MxSetWDRFusionThreshold 1500 2500", "MxSetWDRFusionThreshold 1500 3000"}));
}

// Save creates a folder named by the seams' timestamp under SaveImage and asks pane 0 to save
// there, with doubled separators in the path it passes. A second click within the same second
// repeats the identical request and leaves one folder.
TEST_F(PanelModeTest, TheSnapshotFolderAndRequestReachThePane) {
    controlWidget& panel = startWindow();
    auto* save = panel.findChild<QPushButton*>("pushButton_save");
    panel.slotPushButtonClicked(true);
    save->click();
    const QString folder = seams_.folder + "//SaveImage//2024_03_05_07_08_09";
    EXPECT_TRUE(QDir(seams_.folder + "/SaveImage/2024_03_05_07_08_09").exists());
    EXPECT_EQ(g_partCalls, QStringList{"pane0.requestSave " + folder + " 2024_03_05_07_08_09"});
    save->click();  // the same second: the same folder, nothing new
    EXPECT_EQ(g_partCalls.size(), 2);
    EXPECT_EQ(g_partCalls[1], g_partCalls[0]);
    EXPECT_EQ(QDir(seams_.folder + "/SaveImage").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// The first window change already carries the period box's default of 50 to pane 0.
TEST_F(PanelModeTest, TheFirstWindowChangeReachesThePaneWithThePeriodItShows) {
    controlWidget& panel = startWindow();
    panel.findChild<QSpinBox*>("spinBox_window")->setValue(30);
    EXPECT_EQ(g_partCalls, QStringList{"pane0.setMeasureWindow 30 50"});
}

struct LabelCase {
    const char* name;
    QString ini;
    MxMeasuringRange modes[3];
    QString text;
};

// The fourth item's label is built from the t1 record: the first range's effective minimum and the
// last used range's effective maximum. For example, ranges 0 and 2 of calibrated0 give 300 and
// 4500. An effective maximum of 10 reads as uncalibrated, while 11 is shown. Any used range that
// is zeroed or outside 0 to 8 gives No Calib. A total outside 2 or 3 drops the span, a minimum
// above the maximum is shown as it is, and the list, its current item and the call log stay
// untouched.
TEST_F(PanelModeTest, TheMultiRangeItemShowsItsSpanOrNoCalib) {
    const MxMeasuringRange calibrated0 = group(0, {0, 0, 0}, {1450, 3000, 4500}, {300, 600, 1000});
    const MxMeasuringRange calibrated1 = group(1, {0, 0, 0}, {1460, 11, 3010}, {260, 610, 1010});
    const MxMeasuringRange farTen = group(0, {0, 0, 0}, {1450, 3000, 10}, {300, 600, 1000});
    const MxMeasuringRange swapped = group(0, {0, 0, 0}, {100, 3000, 200}, {900, 600, 1000});
    const MxMeasuringRange none = {};
    const LabelCase cases[] = {
        {"no settings file: 0 to 2", "", {calibrated0, none, none}, "WDR_Depth1(300-4500mm)"},
        {"far maximum 10", "", {farTen, none, none}, "WDR_Depth1(No Calib)"},
        {"maximum 11 counts",
         "t1_range1=3\nt1_range2=4\n",
         {none, calibrated1, none},
         "WDR_Depth1(260-11mm)"},
        {"three ranges, middle uncalibrated",
         "t1_totalRange=3\nt1_range1=0\nt1_range2=3\nt1_range3=2\n",
         {calibrated0, none, none},
         "WDR_Depth1(No Calib)"},
        {"three ranges",
         "t1_totalRange=3\nt1_range1=0\nt1_range2=1\nt1_range3=5\n",
         {calibrated0, calibrated1, none},
         "WDR_Depth1(300-3010mm)"},
        {"total 1", "t1_totalRange=1\n", {calibrated0, none, none}, "WDR_Depth1"},
        {"total 0", "t1_totalRange=0\n", {calibrated0, none, none}, "WDR_Depth1"},
        {"total 4", "t1_totalRange=4\n", {calibrated0, none, none}, "WDR_Depth1"},
        {"range 9", "t1_range1=9\n", {calibrated0, none, none}, "WDR_Depth1(No Calib)"},
        {"range -1", "t1_range2=-1\n", {calibrated0, none, none}, "WDR_Depth1(No Calib)"},
        {"minimum above maximum", "", {swapped, none, none}, "WDR_Depth1(900-200mm)"},
        {"t2 and t3 play no part",
         "t1_range1=0\nt1_range2=2\nt2_range1=7\nt3_totalRange=3\n",
         {calibrated0, none, none},
         "WDR_Depth1(300-4500mm)"},
    };
    for (const auto& c : cases) {
        // A file without a key reads the key as 2; no file gives the defaults.
        if (c.ini.isEmpty()) {
            QFile::remove(seams_.folder + "/RArez.ini");
        } else {
            writeIni(c.ini);
        }
        build();
        auto* modes = w<QComboBox>("dataModeComBox");
        {
            // Blocking signals lets index 3 become current without sending anything, so only
            // slotWDRMode's effect is checked.
            const QSignalBlocker quiet(modes);
            modes->setCurrentIndex(3);
        }
        MxMeasuringRange r0 = c.modes[0], r1 = c.modes[1], r2 = c.modes[2];
        panel_->slotWDRMode(r0, r1, r2);
        EXPECT_EQ(modes->itemText(3), c.text) << c.name;
        EXPECT_EQ(modes->currentIndex(), 3) << c.name;
        EXPECT_EQ(modes->count(), 4) << c.name;
        EXPECT_TRUE(calls().empty()) << c.name;
    }
}

}  // namespace

struct CameraModeCase {
    int cameraMode;
    int index;  // list index shown after the fill
    int entry;  // entry number kept by the panel
    int kind;   // g_dataMode and g_dataModeSaved
    bool irOn, depthOn, pointCloudOn;
};

// After the fill the list shows the data mode the camera runs, with that mode's switches, and
// nothing is sent back; choosing another entry then sends it.
TEST_F(PanelModeTest, AfterTheFillTheListShowsTheCamerasDataMode) {
    // Camera mode 1 leaves IR alone on and depth and point cloud off. Mode 2 enables all three,
    // and mode 11 lands on list index 3 with IR off and the range list disabled.
    const CameraModeCase cases[] = {
        {1, 1, 1, 1, true, false, false},
        {2, 2, 2, 2, true, true, true},
        {11, 3, 11, 11, false, true, true},
    };
    for (const auto& c : cases) {
        resetToolState();
        FakeSdk::instance().setProperty(0xF0000005u, {static_cast<uint8_t>(c.cameraMode)});
        build();
        panel_->slotInitFinish(0);
        panel_->slotPushButtonClicked(true);
        auto* list = w<QComboBox>("dataModeComBox");
        EXPECT_EQ(list->currentIndex(), c.index) << c.cameraMode;
        EXPECT_TRUE(describe(sets()).filter("f0000005").isEmpty()) << c.cameraMode;
        EXPECT_EQ(panel_->dataModeEntry(), c.entry) << c.cameraMode;
        EXPECT_EQ(g_dataMode[0], c.kind) << c.cameraMode;
        EXPECT_EQ(g_dataModeSaved[0], c.kind) << c.cameraMode;
        EXPECT_EQ(box("checkBox_ir")->isEnabled(), c.irOn) << c.cameraMode;
        EXPECT_EQ(box("checkBox_ir")->isChecked(), c.irOn) << c.cameraMode;
        EXPECT_EQ(box("checkBox_depth")->isEnabled(), c.depthOn) << c.cameraMode;
        EXPECT_EQ(box("PointCloud")->isEnabled(), c.pointCloudOn) << c.cameraMode;
        EXPECT_EQ(w<QComboBox>("depRangeComBox")->isEnabled(), c.kind != 11) << c.cameraMode;

        // Choosing a different index after the fill must send its mode, which proves the fill left
        // the list live rather than blocked; the kinds of indices 0 and 1 equal the indices.
        const int other = c.index == 0 ? 1 : 0;
        clearLog();
        list->setCurrentIndex(other);
        EXPECT_EQ(describe(sets()).filter("f0000005").value(0),
                  QString("MxSetProperty f0000005 0%1").arg(other))
            << c.cameraMode;
    }
}

struct FillLimitsCase {
    int cameraMode;
    int slopeMin, slopeMax, maxDepth;  // colour-map and depth limits after the fill
    QString record;                    // the multi-range record sent after the fill (empty: none)
};

// The fill ends with what choosing the camera's entry applies, the data mode itself not sent again:
// a single-range mode keeps the limits of the camera's depth range, the first multi-range entry
// spans its fused ranges (t1: the near minimum and the far maximum of depth mode 0).
TEST_F(PanelModeTest, AfterTheFillTheLimitsAreThoseOfTheCamerasEntry) {
    // The camera reports range 1, which is 600 to 3000 with a maximum depth of 3100. Single-range
    // modes keep those limits. Mode 11 sends t1's default record and spans ranges 0 and 2, giving
    // 250 to 6000 with a maximum depth of 6100.
    const FillLimitsCase cases[] = {
        {0, 600, 3000, 3100, ""},
        {1, 600, 3000, 3100, ""},
        {2, 600, 3000, 3100, ""},
        {11, 250, 6000, 6100, wdrBytes(2, 0, 1, 2, 1, 5, 1)},
    };
    for (const auto& c : cases) {
        resetToolState();
        seams_.sleeps.clear();
        FakeSdk& f = FakeSdk::instance();
        f.setProperty(0xF0000005u, {static_cast<uint8_t>(c.cameraMode)});
        f.setValue("MxGetDepthRange", 1);  // Range1: 600 to 3000 mm, maximum depth 3100
        controlWidget& panel = startWindow(true);
        EXPECT_EQ(g_slopeMin[0], c.slopeMin) << c.cameraMode;
        EXPECT_EQ(g_slopeMax[0], c.slopeMax) << c.cameraMode;
        EXPECT_EQ(g_maxColorValue[0], c.slopeMax) << c.cameraMode;
        EXPECT_EQ(g_maxDepth[0], c.maxDepth) << c.cameraMode;
        EXPECT_EQ(g_depthRangeIndex[0], 1) << c.cameraMode;
        EXPECT_EQ(panel.findChild<QSpinBox*>("spinBox_Slope_min")->value(), c.slopeMin) << c.cameraMode;
        EXPECT_EQ(panel.findChild<QSpinBox*>("spinBox_Slope_max")->value(), c.slopeMax) << c.cameraMode;
        EXPECT_TRUE(panel.findChild<QComboBox*>("depRangeComBox")->currentText().startsWith("Range1"))
            << c.cameraMode;
        QStringList records;
        for (const SdkCall& call : callsOf("MxSetWDROutputMode"))
            records << QByteArray(reinterpret_cast<const char*>(call.bytes.data()),
                                  static_cast<int>(call.bytes.size()))
                           .toHex(' ');
        EXPECT_EQ(records, c.record.isEmpty() ? QStringList() : QStringList{c.record}) << c.cameraMode;
        EXPECT_TRUE(describe(sets()).filter("f0000005").isEmpty()) << c.cameraMode;
        EXPECT_TRUE(callsOf("MxSetDepthRange").empty()) << c.cameraMode;
        EXPECT_TRUE(seams_.sleeps.empty()) << c.cameraMode;  // the camera switched long ago
        window_.reset();
    }
}

namespace {

// What the frame threads and the 3D view take from the panel's record of the camera's range.
struct RangeRecord {
    // The same range index and colour limits that choosing a range by hand leaves in the globals.
    int rangeIndex, maxColorValue, slopeMin, slopeMax;
    int shownMin, shownMax;  // the colour-map spin boxes
    float referenceDepth;    // the 3D view's plane of rotation
    QString item;
    // The float comparison is exact, which holds because both records derive the reference depth
    // through the same call.
    bool operator==(const RangeRecord& o) const {
        return rangeIndex == o.rangeIndex && maxColorValue == o.maxColorValue && slopeMin == o.slopeMin &&
               slopeMax == o.slopeMax && shownMin == o.shownMin && shownMax == o.shownMax &&
               referenceDepth == o.referenceDepth && item == o.item;
    }
};

// GoogleTest uses this overload to print a RangeRecord when the equality check fails.
void PrintTo(const RangeRecord& r, std::ostream* os) {
    *os << "{index " << r.rangeIndex << ", max colour " << r.maxColorValue << ", slope " << r.slopeMin << "-"
        << r.slopeMax << ", shown " << r.shownMin << "-" << r.shownMax << ", reference " << r.referenceDepth
        << ", \"" << r.item.toStdString() << "\"}";
}

// Reads camera 0's globals, the panel's colour-map boxes, the current range item and the
// point-cloud reference depth into one comparable value.
RangeRecord rangeRecordOf(controlWidget& panel) {
    const CloudSwitches cloud = cloudSwitchesOf(0);
    return {g_depthRangeIndex[0],
            g_maxColorValue[0],
            g_slopeMin[0],
            g_slopeMax[0],
            panel.findChild<QSpinBox*>("spinBox_Slope_min")->value(),
            panel.findChild<QSpinBox*>("spinBox_Slope_max")->value(),
            cloudReferenceDepth(cloud),
            panel.findChild<QComboBox*>("depRangeComBox")->currentText()};
}

}  // namespace

// The fill leaves the tool's record of the camera's range as choosing that range by hand does
// (another range first, then the camera's one), without sending the range the camera runs.
TEST_F(PanelModeTest, AfterTheFillTheRangeRecordIsThatOfChoosingTheCamerasRange) {
    // The reference depth is worked with the fraction dropped. Range 8 is 6020 / ((8 + 1) * 2) =
    // 6020 / 18, giving 334. Range 5 is 6010 / 12, giving 500, and range 1 is 3000 / 4 = 750.
    const struct {
        int cameraMode, cameraRange;
        float referenceDepth;  // effective maximum / ((range + 1) * 2)
    } cases[] = {{0, 1, 750}, {0, 4, 301}, {0, 8, 334}, {1, 5, 500}, {2, 2, 1000}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.cameraMode) + "/" + std::to_string(c.cameraRange);
        resetToolState();
        FakeSdk& f = FakeSdk::instance();
        f.setProperty(0xF0000005u, {static_cast<uint8_t>(c.cameraMode)});
        f.setValue("MxGetDepthRange", c.cameraRange);
        clearLog();
        controlWidget& panel = startWindow(true);
        const RangeRecord filled = rangeRecordOf(panel);
        EXPECT_TRUE(callsOf("MxSetDepthRange").empty()) << name;
        EXPECT_EQ(filled.rangeIndex, c.cameraRange) << name;
        EXPECT_EQ(filled.referenceDepth, c.referenceDepth) << name;

        auto* ranges = panel.findChild<QComboBox*>("depRangeComBox");
        const int item = ranges->currentIndex();
        // Moving to another item first makes the return to the camera's item a real change, so it
        // emits and sends its range.
        ranges->setCurrentIndex(item == 0 ? 1 : 0);
        clearLog();
        ranges->setCurrentIndex(item);
        EXPECT_EQ(describe(callsOf("MxSetDepthRange")),
                  QStringList{QString("MxSetDepthRange %1").arg(c.cameraRange)})
            << name;
        // The filled record must equal the one left by choosing the range by hand, field by field.
        EXPECT_EQ(filled, rangeRecordOf(panel)) << name;
        window_.reset();
    }
}

// The mode the list shows already, a data mode the list has no entry for, or a failed read leaves
// the list and the switches as the fill set them.
TEST_F(PanelModeTest, AnUnknownOrUnreadDataModeLeavesTheList) {
    // In every case the list stays at index 0 and entry 0, both switches stay enabled, and no
    // property is written. Mode 0 is already shown, mode 5 has no entry, entry 12 needs list index
    // 4 on a four-item list, and a read fails with -6.
    const struct {
        const char* name;
        int cameraMode;
        int status;
    } cases[] = {{"mode 0 shown already", 0, 0},
                 {"mode 5", 5, 0},
                 {"second multi-range entry on a four-item list", 12, 0},
                 {"read fails", 2, -6}};
    for (const auto& c : cases) {
        resetToolState();
        FakeSdk::instance().setProperty(0xF0000005u, {static_cast<uint8_t>(c.cameraMode)});
        FakeSdk::instance().setPropertyStatus(0xF0000005u, c.status);
        build();
        panel_->slotInitFinish(0);
        panel_->slotPushButtonClicked(true);
        EXPECT_EQ(w<QComboBox>("dataModeComBox")->currentIndex(), 0) << c.name;
        EXPECT_EQ(panel_->dataModeEntry(), 0) << c.name;
        EXPECT_TRUE(box("checkBox_depth")->isEnabled()) << c.name;
        EXPECT_TRUE(box("checkBox_ir")->isEnabled()) << c.name;
        EXPECT_TRUE(sets().empty()) << c.name;
    }
}

// A lookup on a six-item list finds entries 11 to 13 at indices 3 to 5, all of kind 11. Entry 13
// needs index 5, so with only five items it is not found, and mode 7 has no entry at all.
TEST_F(PanelModeTest, TheEntryOfACameraModeInAListOfSixItems) {
    build();
    const struct {
        int cameraMode;
        int listCount;
        bool found;
        int index, entry, kind;
    } cases[] = {{12, 6, true, 4, 12, 11},
                 {13, 6, true, 5, 13, 11},
                 {13, 5, false, 0, 0, 0},
                 {11, 6, true, 3, 11, 11},
                 {7, 6, false, 0, 0, 0}};
    for (const auto& c : cases) {
        DataModeEntry e;
        EXPECT_EQ(dataModeEntryOfCamera(c.cameraMode, c.listCount, &e), c.found) << c.cameraMode;
        if (!c.found) continue;
        EXPECT_EQ(e.index, c.index) << c.cameraMode;
        EXPECT_EQ(e.entry, c.entry) << c.cameraMode;
        EXPECT_EQ(e.kind, c.kind) << c.cameraMode;
    }
    EXPECT_EQ(g_dataModeComboMap.size(), 6);  // a lookup adds no entry
}

// Both boxes range up to 65535, so setting 70000 clamps to 65535, and the pulse count and gain are
// both written as ff ff.
TEST_F(PanelModeTest, PulseCountAndGainBoxesHoldSixteenBits) {
    buildInitialised();
    fillRanges({"Range0 (1-2mm)"});
    w<QSpinBox>("spinBox_PulseCount")->setValue(70000);
    w<QSpinBox>("spinBox_GmmGain")->setValue(70000);
    clearLog();
    w<QPushButton>("pushButton_set")->click();
    EXPECT_EQ(describe(calls()),
              (QStringList{"MxSetProperty f0000014 ff ff 00 00 00", "MxSetProperty f000000d ff ff 00"}));
}
