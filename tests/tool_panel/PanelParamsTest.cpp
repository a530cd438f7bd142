// The parameter box through the panel: every write group to the exact property id, size and bytes
// sent (or its warning), every read group from scripted bytes to the text shown, the registers, and
// the camera parameter file.
#include <QDir>
#include <QFile>

#include "PanelTestSupport.h"
#include "ParamText.h"

using namespace paramtext;

namespace {

// Builds a 76-byte calibration record: the selector as four bytes in host order, each value as an
// eight-byte double, then zero bytes up to 76. Nine values fill it exactly (4 + 72), while three
// values give 28 bytes and 48 zero bytes.
QByteArray calibration(uint32_t selector, std::initializer_list<double> values) {
    QByteArray out(reinterpret_cast<const char*>(&selector), 4);
    for (double v : values)
        out.append(reinterpret_cast<const char*>(&v), 8);
    out.append(QByteArray(76 - out.size(), '\0'));
    return out;
}

// Appends each value to the prefix as two bytes, low byte first. For example 0x1234 gives 34 12,
// and -1 & 0xFFFF gives ff ff. Bits above the sixteenth are dropped by the masks.
QByteArray u16s(std::initializer_list<int> values, QByteArray prefix = {}) {
    for (int v : values) {
        prefix.append(static_cast<char>(v & 0xFF));
        prefix.append(static_cast<char>((v >> 8) & 0xFF));
    }
    return prefix;
}

// Space-separated hex, such as "10 00 20 00", so a failing comparison prints bytes that can be
// read.
QString hex(const QByteArray& b) {
    return b.toHex(' ');
}

// Copies the vector into a QByteArray so SDK call bytes print in the same format as the expected
// bytes.
QString hex(const std::vector<uint8_t>& b) {
    return hex(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size())));
}

class PanelParamsTest : public PanelTest {
protected:
    // Sets the group, depth mode, range and text in that order, then clears the call log, so each
    // later check sees only the calls made by the next button click.
    void select(int group, const QString& text, int depthMode = 0, int range = 0) {
        w<QComboBox>("paramsCombox")->setCurrentIndex(group);
        w<QComboBox>("depModeComBox")->setCurrentIndex(depthMode);
        w<QComboBox>("depRangeComBox_2")->setCurrentIndex(range);
        w<QTextEdit>("paramsTextEdit")->setPlainText(text);
        clearLog();
    }
    // Returns the box's current plain text, which is where a read's result is shown.
    QString text() { return w<QTextEdit>("paramsTextEdit")->toPlainText(); }
};

// One write row. A nonzero id names the property that must be set with these bytes, and an empty
// bytes field with a nonzero id checks only the size.
struct WriteCase {
    int group;
    QString text;
    int depthMode;
    int range;
    uint32_t id;       // 0: a warning instead
    QByteArray bytes;  // or the warning text
};

// Writing needs usertype=173 in the ini, so each test that clicks Write writes that first.
TEST_F(PanelParamsTest, EveryWriteGroupSendsItsRecordOrWarns) {
    writeIni("usertype=173\n");
    buildInitialised();
    QStringList nine{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    QStringList htp;
    for (int i = 0; i < 18; ++i)
        htp << QString::number(i + 1);
    // The HTP record is one leading byte, matching depth mode 2 in its row, followed by the 18
    // values as 16-bit words.
    QByteArray htpBytes(1, '\x02');
    for (int i = 0; i < 18; ++i)
        htpBytes += u16s({i + 1});
    QStringList offset;
    for (int i = 0; i < 49; ++i)
        offset << QString::number(-i);
    // The offset record starts with the depth mode and range bytes (1 and 2 in its row), followed
    // by 49 two's-complement words 0, -1, …, -48, so -1 becomes ff ff.
    QByteArray offsetBytes("\x01\x02", 2);
    for (int i = 0; i < 49; ++i)
        offsetBytes += u16s({-i & 0xFFFF});
    // PulseCount 100 with mode 1 and range 2 gives 64 00 01 02 00. IrS2Enable reads "20" as 0x20.
    // GmmGain's 0x1234 goes low byte first, then the 7. The Gyro offset-temperature row expects
    // the same bytes from 1 -1.5 2.5 -2 3 as the Acc row gets from 1 -1 2 -2 3. LD 44 is sent as
    // 2c, while 300 warns.
    const WriteCase cases[] = {
        {DepthIntrinsic, nine.join(' '), 0, 0, 0xF0000004, calibration(0, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {RgbIntrinsic, nine.join(','), 0, 0, 0xF0000004, calibration(2, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {DepthDistortion, "1 2 3 4 5 6 7 8", 0, 0, 0xF0000004, calibration(1, {1, 2, 3, 4, 5, 6, 7, 8})},
        {RgbDistortion, "1 2 3 4 5 6 7 8", 0, 0, 0xF0000004, calibration(3, {1, 2, 3, 4, 5, 6, 7, 8})},
        {RotationMat, nine.join(' '), 0, 0, 0xF0000004, calibration(4, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {TransferMat, "0.5 -1 2", 0, 0, 0xF0000004, calibration(5, {0.5, -1, 2})},
        {EMat, nine.join(' '), 0, 0, 0xF0000004, calibration(6, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {FMat, nine.join(' '), 0, 0, 0xF0000004, calibration(7, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {FMat, "1 2", 0, 0, 0, "Rotation is valid!"},
        {PulseCount, "100", 1, 2, 0xF0000014, QByteArray("\x64\x00\x01\x02\x00", 5)},
        {OffSet, offset.join(' '), 1, 2, 0xF0000002, offsetBytes},
        {HTP, htp.join(' '), 2, 0, 0xF0000001, htpBytes},
        {MaxDepth, nine.join(' '), 1, 0, 0xF0000003,
         u16s({1, 2, 3, 4, 5, 6, 7, 8, 9}, QByteArray(1, '\x01'))},
        {SN, "MX-9", 0, 0, 5, "MX-9"},
        {PCBA, "B1", 0, 0, 0xF000000A, "B1"},
        {WorkMode, "16 1 2 3 4", 0, 0, 0xF000000B, QByteArray("\x10\x01\x02\x03\x04", 5)},
        {IrS2Enable, "0x10 20", 0, 0, 0xF000000C, QByteArray("\x10\x20", 2)},
        {GmmGain, "0x1234 7", 0, 0, 0xF000000D, QByteArray("\x34\x12\x07", 3)},
        {GmmGain, "1 2 3", 0, 0, 0, "IRS2 is valid!"},
        {GmmParams, "1 2 3 4 5 6 7 8 9 10 11 12", 0, 0, 0xF000000E,
         u16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {AccSensitivity, nine.join(' '), 0, 0, 0xF000000F, QByteArray()},
        {GyroSensitivity, nine.join(' '), 0, 0, 0xF0000010, QByteArray()},
        {AccOffsetTemp, "1 -1 2 -2 3", 0, 0, 0xF0000017, QByteArray("\x01\xff\x02\xfe\x03\0\0\0\0\0\0", 11)},
        {GyroOffsetTemp, "1 -1.5 2.5 -2 3", 0, 0, 0xF0000018,
         QByteArray("\x01\xff\x02\xfe\x03\0\0\0\0\0\0", 11)},
        {AccOffset, "1 2 -3 0 0 0", 0, 0, 0xF0000015, QByteArray("\x01\x02\xfd\0\0\0\0\0\0\0\0\0\0\0\0", 15)},
        {GyroOffset, "1 2", 0, 0, 0, "AccOffsetTemp is valid!"},
        {LD, "44 5", 0, 0, 0xF0000006, QByteArray("\x2c\x05", 2)},
        {LD, "300 5", 0, 0, 0, "LED is valid!"},
        {FMat, "1 2 3 4 5 6 7 8 abc", 0, 0, 0, "Rotation is valid!"},
        {PulseCount, "70000", 0, 0, 0, "PulseCount is valid!"},
        {HTP, "0x10000 " + htp.mid(1).join(' '), 0, 0, 0, "HTP is valid!"},
        {TAL, "1 0", 0, 0, 0xF0000008, QByteArray("\x01\x00", 2)},
    };
    for (const auto& c : cases) {
        // Clears the message boxes for each row, so the exact-list check below sees only this
        // row's warning.
        seams_.boxes.clear();
        select(c.group, c.text, c.depthMode, c.range);
        w<QPushButton>("WritepushButton")->click();
        const auto sent = sets();
        // A warning row must send nothing and show exactly one box, built as "warning Waring|"
        // followed by the row's text.
        if (c.id == 0) {
            EXPECT_TRUE(sent.empty()) << c.group;
            EXPECT_EQ(seams_.boxes, QStringList{"warning Waring|" + QString(c.bytes)}) << c.group;
            continue;
        }
        // This is an ASSERT because the lines below index sent[0].
        ASSERT_EQ(sent.size(), 1u) << c.group;
        EXPECT_EQ(static_cast<uint32_t>(sent[0].arg), c.id) << c.group;
        EXPECT_TRUE(seams_.boxes.isEmpty()) << c.group;
        if (c.bytes.isEmpty()) {
            // Sensitivity rows check only the size: 9 floats × 4 bytes = 36.
            EXPECT_EQ(sent[0].size, 36) << c.group;  // nine floats
        } else {
            EXPECT_EQ(sent[0].size, c.bytes.size()) << c.group;
            EXPECT_EQ(hex(sent[0].bytes), hex(c.bytes)) << c.group;
        }
    }
}

// The firmware, hardware and flash groups have no write, so Write makes no SDK call. Empty or
// blank text for a writable group sends nothing and shows no box. A serial number is the
// exception: empty text still sends a zero-length set.
TEST_F(PanelParamsTest, GroupsWithoutAWriteAndEmptyTextsSendNothing) {
    writeIni("usertype=173\n");
    buildInitialised();
    for (int group : {int(FWVer), int(HMVer), int(FlashType)}) {
        select(group, "1 2 3");
        w<QPushButton>("WritepushButton")->click();
        // select clears the log on each pass, so this checks only this group's click.
        EXPECT_TRUE(calls().empty()) << group;
    }
    select(PulseCount, "");
    w<QPushButton>("WritepushButton")->click();
    select(RegVal, "  ");
    w<QPushButton>("WritepushButton")->click();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(seams_.boxes.isEmpty());
    // An empty serial number is written as such.
    select(SN, "");
    w<QPushButton>("WritepushButton")->click();
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0].size, 0);
}

// One read row. An id of 0 means the group is answered by calibration or measuring-range data
// scripted earlier rather than by setProperty. The reply holds the raw bytes the fake returns.
struct ReadCase {
    int group;
    uint32_t id;
    QByteArray reply;
    int depthMode;
    int range;
    QString text;
    QString preset;  // the preset bytes the read carried (hex), "" for none checked
};

TEST_F(PanelParamsTest, EveryReadGroupShowsTheScriptedBytes) {
    buildInitialised();
    FakeSdk& f = FakeSdk::instance();
    // Calibration selectors 0 to 7 script the eight matrix groups, in the same selector order the
    // write records use.
    f.setCalibration(0, {500, 0, 320, 0, 501, 240, 0, 0, 1});
    f.setCalibration(1, {0.1, 0, 0, 0, 0, 0, 0, 0});
    f.setCalibration(2, {1000, 0, 960, 0, 1001, 540, 0, 0, 1});
    f.setCalibration(3, {0.2, 0, 0, 0, 0, 0, 0, 0});
    f.setCalibration(4, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.setCalibration(5, {-25.5, 0, 0});
    f.setCalibration(6, {6, 0, 0, 0, 0, 0, 0, 0, 0});
    f.setCalibration(7, {7, 0, 0, 0, 0, 0, 0, 0, 0});
    // Only maxDepth[0] is set in range group 1, so the MaxDepth row (depth mode 1) shows 1500
    // followed by eight zeros, and its read carries preset 01.
    MxMeasuringRange m = {};
    m.rangeGroup = 1;
    m.maxDepth[0] = 1500;
    f.setMeasuringRange(1, m);
    // A header of 01 02 and then 49 words in a 100-byte reply (2 + 98). The word 0xFFFF is shown
    // signed as -1, and the 47 padding words as 0.
    QByteArray offset("\x01\x02", 2);
    offset += u16s({0xFFFF, 7});
    offset.append(QByteArray(100 - offset.size(), '\0'));
    QString offsetText = "-1, 7";
    for (int i = 0; i < 47; ++i)
        offsetText += ", 0";
    // PulseCount breaks its lines after the first value and then after every three. HTP and
    // GmmParams show every slot in hex, filling unreplied slots with 0x0. Strings stop at the
    // first NUL and HTML is shown literally. IrS2Enable is joined without a space. The byte fb in
    // AccOffsetTemp shows as -5.
    const ReadCase cases[] = {
        {DepthIntrinsic, 0, {}, 0, 0, "500, 0, 320, 0, 501, 240, 0, 0, 1", ""},
        {DepthDistortion, 0, {}, 0, 0, "0.1, 0, 0, 0, 0, 0, 0, 0", ""},
        {RgbIntrinsic, 0, {}, 0, 0, "1000, 0, 960, 0, 1001, 540, 0, 0, 1", ""},
        {RgbDistortion, 0, {}, 0, 0, "0.2, 0, 0, 0, 0, 0, 0, 0", ""},
        {RotationMat, 0, {}, 0, 0, "1, 0, 0, 0, 1, 0, 0, 0, 1", ""},
        {TransferMat, 0, {}, 0, 0, "-25.5, 0, 0", ""},
        {EMat, 0, {}, 0, 0, "6, 0, 0, 0, 0, 0, 0, 0, 0", ""},
        {FMat, 0, {}, 0, 0, "7, 0, 0, 0, 0, 0, 0, 0, 0", ""},
        {PulseCount, 0xF0000014, u16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0, 0,
         "1,\n2, 3, 4,\n5, 6, 7,\n8, 9, 10", ""},
        {OffSet, 0xF0000002, offset, 2, 1, offsetText, "02 01"},
        {HTP, 0xF0000001, u16s({0x1f}, QByteArray(1, '\x01')), 1, 0, "0x1f" + QString(", 0x0").repeated(17),
         "01"},
        {MaxDepth, 0, {}, 1, 0, "1500, 0, 0, 0, 0, 0, 0, 0, 0", "01"},
        {SN, 5, QByteArray("MX-1\0zz", 7), 0, 0, "MX-1", ""},
        {FWVer, 6, QByteArray("1.0.2", 5), 0, 0, "1.0.2", ""},
        {HMVer, 7, QByteArray("H3\0", 3), 0, 0, "H3", ""},
        {PCBA, 0xF000000A, QByteArray("<b>x</b>\0", 9), 0, 0, "<b>x</b>", ""},
        {WorkMode, 0xF000000B, QByteArray("\x01\x02\x03\x04\x05", 5), 0, 0, "1, 2, 3, 4, 5", ""},
        {IrS2Enable, 0xF000000C, QByteArray("\x01\x00", 2), 0, 0, "1,0", ""},
        {GmmGain, 0xF000000D, u16s({700}), 0, 0, "700", ""},
        {GmmParams, 0xF000000E, u16s({0xa, 0xb}), 0, 0, "0xa, 0xb" + QString(", 0x0").repeated(10), ""},
        {AccOffsetTemp, 0xF0000017, QByteArray("\x05\xfb\x01\x02\x03", 5), 0, 0, "5, -5, 1, 2, 3", ""},
        {LD, 0xF0000006, QByteArray("\x01\x02", 2), 0, 0, "1, 2", ""},
        {TAL, 0xF0000008, QByteArray("\x00\x01", 2), 0, 0, "0, 1", ""},
        {FlashType, 0xF0000019, QByteArray("nor\0", 4), 0, 0, "nor", ""},
    };
    for (const auto& c : cases) {
        // Only rows with a property id are scripted here. Every row starts with "old" in the box,
        // so each expected text proves the box was replaced.
        if (c.id != 0) f.setProperty(c.id, std::vector<uint8_t>(c.reply.begin(), c.reply.end()));
        select(c.group, "old", c.depthMode, c.range);
        w<QPushButton>("ReadpushButton")->click();
        EXPECT_EQ(text(), c.text) << c.group;
        // The preset is taken from the only MxGetProperty call of the click, which relies on
        // select having cleared the log.
        if (!c.preset.isEmpty()) {
            const auto reads = callsOf("MxGetProperty");
            ASSERT_EQ(reads.size(), 1u) << c.group;
            EXPECT_TRUE(hex(reads[0].bytes).startsWith(c.preset))
                << c.group << " " << hex(reads[0].bytes).toStdString();
        }
    }
}

TEST_F(PanelParamsTest, TheSensorOffsetSelectorComesFromTheText) {
    buildInitialised();
    // The second byte is the text's number masked to one byte, so 300 gives 0x2c. Text that is not
    // a number gives selector 0.
    const std::pair<QString, QString> cases[] = {{"300", "00 2c"}, {"not a number", "00 00"}, {"1", "00 01"}};
    for (const auto& c : cases) {
        select(AccOffset, c.first);
        w<QPushButton>("ReadpushButton")->click();
        const auto reads = callsOf("MxGetProperty");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(reads[0].arg), 0xF0000015u);
        EXPECT_TRUE(hex(reads[0].bytes).startsWith(c.second)) << c.first.toStdString();
    }
}

TEST_F(PanelParamsTest, AFailedReadKeepsTheText) {
    buildInitialised();
    // Refused property reads, both plain and calibration, and a refused register read must all
    // leave the user's text in place. The register failure must also show no message box.
    FakeSdk::instance().setPropertyStatus(0xF000000B, -6);
    FakeSdk::instance().setPropertyStatus(0xF0000004, -13);
    for (int group : {int(WorkMode), int(DepthIntrinsic)}) {
        select(group, "keep me");
        w<QPushButton>("ReadpushButton")->click();
        EXPECT_EQ(text(), "keep me") << group;
    }
    FakeSdk::instance().setStatus("MxGetRegVal", -1);
    select(RegVal, "0x10");
    w<QPushButton>("ReadpushButton")->click();
    EXPECT_EQ(text(), "0x10");
    EXPECT_TRUE(seams_.boxes.isEmpty());
}

TEST_F(PanelParamsTest, RegistersAreReadAndWrittenByTheRules) {
    writeIni("usertype=173\n");
    buildInitialised();
    // Addresses may be separated by spaces or commas. The call's arg is the address count (3), and
    // its bytes are the addresses as 16-bit little-endian words.
    select(RegVal, "0x10 0x20,0x30");
    w<QPushButton>("ReadpushButton")->click();
    auto reads = callsOf("MxGetRegVal");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].arg, 3);
    EXPECT_EQ(hex(reads[0].bytes), "10 00 20 00 30 00");
    // Each line is "address, value", with both as four-digit hex.
    EXPECT_EQ(text(), "0x0010, 0x0011\n0x0020, 0x0021\n0x0030, 0x0031\n");  // the fake answers address + 1

    select(RegVal, "16 0x20");  // decimal rule: the second part is no number
    w<QPushButton>("ReadpushButton")->click();
    // The read still goes out with two addresses, the one that failed to parse being sent as 0.
    EXPECT_EQ(hex(callsOf("MxGetRegVal")[0].bytes), "10 00 00 00");

    // 32 addresses is one more than the read limit of 31, so the read warns and makes no SDK call.
    QStringList many;
    for (int i = 0; i < 32; ++i)
        many << QString::number(i);
    select(RegVal, many.join(' '));
    w<QPushButton>("ReadpushButton")->click();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(seams_.boxes.last(), "warning Waring|Too many parameters, up to 31 addrs!");
    select(RegVal, "");
    w<QPushButton>("ReadpushButton")->click();
    EXPECT_EQ(seams_.boxes.last(), "warning Waring|Please input addrs!");

    // Written tokens alternate address and value, so 30 tokens make 15 pairs. The arg is the pair
    // count, and the bytes are 30 words, 60 bytes in all.
    select(RegVal, many.mid(0, 30).join(' '));
    w<QPushButton>("WritepushButton")->click();
    const auto writes = callsOf("MxSetRegVal");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].arg, 15);
    EXPECT_EQ(writes[0].bytes.size(), 60u);
    EXPECT_EQ(hex(writes[0].bytes).left(11), "00 00 02 00");  // addresses 0, 2, ...
    // 32 tokens exceed the 15-pair limit.
    select(RegVal, many.join(' '));
    w<QPushButton>("WritepushButton")->click();
    EXPECT_EQ(seams_.boxes.last(), "warning Waring|Too many parameters, up to 15 addrs, 15 values!");
    // An odd token count leaves one address without a value.
    select(RegVal, "1 2 3");
    w<QPushButton>("WritepushButton")->click();
    EXPECT_EQ(seams_.boxes.last(),
              "warning Waring|The number of addresses and the number of values are not equal!");
    select(RegVal, "16 0x20");  // decimal rule: the value is no number, so no register is written
    w<QPushButton>("WritepushButton")->click();
    EXPECT_EQ(seams_.boxes.last(), "warning Waring|RegVal is valid!");
    EXPECT_TRUE(callsOf("MxSetRegVal").empty());
}

// Text shown by a firmware read can be written back without effect, because that group has no
// write.
TEST_F(PanelParamsTest, ReadingTheFirmwareThenWritingItDoesNothing) {
    writeIni("usertype=173\n");
    buildInitialised();
    FakeSdk::instance().setProperty(6, {'9', 0});
    select(FWVer, "");
    w<QPushButton>("ReadpushButton")->click();
    EXPECT_EQ(text(), "9");
    clearLog();
    w<QPushButton>("WritepushButton")->click();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(seams_.boxes.isEmpty());
}

// --- The camera parameter file ---

class ParamsFileTest : public PanelParamsTest {
protected:
    // Every file test needs usertype=173, so it is written after the base fixture is set up.
    void SetUp() override {
        PanelParamsTest::SetUp();
        writeIni("usertype=173\n");
    }
    // Saves are expected to land in this fixed subfolder of seams_.folder.
    QString folder() const { return seams_.folder + "/SaveCameraParams/Cam1_2024_03_05_07_08_09"; }
    // Hidden files are listed too, because names that start with a dot, such as the one made from
    // "..", are hidden.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray saved(const QString& name) const {
        QFile f(folder() + "/" + name);
        // A missing file reads as empty, so content checks fail instead of aborting.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Clears the boxes first, so first(), last() and size() refer to this save alone.
    void save() {
        seams_.boxes.clear();
        w<QPushButton>("pushButton_Params")->click();
    }
    void scriptCamera() {
        FakeSdk& f = FakeSdk::instance();
        // Each selector gets s + 0.5, then 1/3 and 1e-7 among its values, to exercise the number
        // formatting the golden file holds.
        for (uint32_t s = 0; s < 8; ++s)
            f.setCalibration(s, {s + 0.5, 1.0 / 3, -2, 1e-7, 4, 5, 6, 7, 8});
        f.setProperty(5, {'M', 'X', '1', '2', '3', 0});
        f.setProperty(6, {'3', '.', '0', '.', '1', 0});
        f.setProperty(7, {'H', 'W', '2', 0});
        f.setProperty(0xF000000Au, {'P', 'C', 'B', 'A', '-', '7', 0});
        f.setProperty(0xF0000019u, {'n', 'a', 'n', 'd', 0});
        const QByteArray pulse = u16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        f.setProperty(0xF0000014u, std::vector<uint8_t>(pulse.begin(), pulse.end()));
        // An offset reply with header 00 00, then the words ffff, 2 and 8000, padded to 100 bytes.
        QByteArray offset("\x00\x00", 2);
        offset += u16s({0xFFFF, 2, 0x8000});
        offset.append(QByteArray(100 - offset.size(), '\0'));
        f.setProperty(0xF0000002u, std::vector<uint8_t>(offset.begin(), offset.end()));
        // 37 bytes = one leading byte + 18 words.
        QByteArray htp = u16s({0x10, 0xabc}, QByteArray(1, '\x01'));
        htp.append(QByteArray(37 - htp.size(), '\0'));
        f.setProperty(0xF0000001u, std::vector<uint8_t>(htp.begin(), htp.end()));
        for (int g = 0; g < 3; ++g) {
            MxMeasuringRange m = {};
            m.rangeGroup = static_cast<uint8_t>(g);
            for (int i = 0; i < 3; ++i) {
                // Encodes group, field and index into each value, so group 2's maxDepth[1] is
                // 2101.
                m.maxDepth[i] = static_cast<uint16_t>(1000 * g + 100 + i);
                m.effectiveMaxDepth[i] = static_cast<uint16_t>(1000 * g + 200 + i);
                m.effectiveMinDepth[i] = static_cast<uint16_t>(1000 * g + 300 + i);
            }
            f.setMeasuringRange(g, m);
        }
        f.setProperty(0xF000000Bu, {1, 2, 3, 4, 5});
        f.setProperty(0xF000000Cu, {1, 9});
        f.setProperty(0xF000000Du, {0x2c, 0x01});
        const QByteArray gmm = u16s({0xa, 0xb, 0xc, 0xd, 0xe, 0xf, 0x10, 0x11, 0x12, 0x13, 0x14, 0xffff});
        f.setProperty(0xF000000Eu, std::vector<uint8_t>(gmm.begin(), gmm.end()));
        // Nine floats, or 36 bytes, for each sensitivity property.
        const float sens[9] = {1.5f, 0.1f, -2, 0, 0, 0, 0, 0, 0.1f};
        const auto* sp = reinterpret_cast<const uint8_t*>(sens);
        f.setProperty(0xF000000Fu, std::vector<uint8_t>(sp, sp + 36));
        f.setProperty(0xF0000010u, std::vector<uint8_t>(sp, sp + 36));
        f.setProperty(0xF0000017u, {200, 0xff, 0x80, 5, 127, 9, 9, 9, 9, 9, 9});
        f.setProperty(0xF0000018u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        const float off[3] = {1.5f, -2.25f, 0.1f};
        // A sensor offset record is three bytes followed by three floats: 3 + 12 = 15 bytes.
        std::vector<uint8_t> offRec{1, 1, 0xfe};
        const auto* op = reinterpret_cast<const uint8_t*>(off);
        offRec.insert(offRec.end(), op, op + 12);
        f.setProperty(0xF0000015u, offRec);
        f.setProperty(0xF0000016u, offRec);
        f.setProperty(0xF0000006u, {44, 5});
        f.setProperty(0xF0000008u, {0, 1});
    }
};

TEST_F(ParamsFileTest, AScriptedCameraGivesTheGoldenFile) {
    scriptCamera();
    buildInitialised();
    // The box shows depth mode 1, which the preset check below relies on.
    w<QComboBox>("depModeComBox")->setCurrentIndex(1);
    save();
    EXPECT_EQ(seams_.boxes.first(), "question Warning|It takes time to save. Please make sure you continue.");
    // The file is named after the scripted serial number, MX123.
    ASSERT_EQ(files(), QStringList{"MX123_CamParams.txt"});
    QFile golden(QString(PANEL_TEST_DATA) + "/MX123_CamParams.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString(saved("MX123_CamParams.txt")), QString(golden.readAll()));
    // The path as written, with the folder's own separators.
    EXPECT_EQ(seams_.boxes.last(), "information Notice|Save success in " + seams_.folder +
                                       "/SaveCameraParams/Cam1_2024_03_05_07_08_09");

    // The offsets are read for depth mode 0 whatever the box shows; the HTP follows the box; the
    // sensor offsets ask with selector 1.
    QStringList presets;
    // Keeps only the offset, HTP and sensor-offset reads, recording each as the lowercase hex id
    // (without 0x) and its first two preset bytes (left(5) gives "xx yy").
    for (const SdkCall& c : callsOf("MxGetProperty")) {
        const uint32_t id = static_cast<uint32_t>(c.arg);
        if (id == 0xF0000002u || id == 0xF0000001u || id == 0xF0000015u || id == 0xF0000016u)
            presets << QString("%1 %2").arg(id, 0, 16).arg(hex(c.bytes).left(5));
    }
    EXPECT_EQ(presets, (QStringList{"f0000002 00 00", "f0000002 00 01", "f0000002 00 02", "f0000001 01 00",
                                    "f0000015 00 01", "f0000016 00 01"}));
}

// With every property except the serial number refused, each section still writes its title. Each
// title is followed by "\n", the empty content and "\r\n", and MaxDepth writes three Mode
// sub-headings.
TEST_F(ParamsFileTest, EveryGroupRefusedLeavesTheTitles) {
    FakeSdk& f = FakeSdk::instance();
    f.setProperty(5, {'S', '1', 0});
    for (uint32_t id :
         {6u,          7u,          0xF0000001u, 0xF0000002u, 0xF0000003u, 0xF0000004u, 0xF0000006u,
          0xF0000008u, 0xF000000Au, 0xF000000Bu, 0xF000000Cu, 0xF000000Du, 0xF000000Eu, 0xF000000Fu,
          0xF0000010u, 0xF0000014u, 0xF0000015u, 0xF0000016u, 0xF0000017u, 0xF0000018u, 0xF0000019u})
        f.setPropertyStatus(id, -6);
    buildInitialised();
    save();
    const QString expected =
        "SN:\nS1\r\nDepth Intrinsic:\n\r\nRGB Intrinsic:\n\r\nDepth Distortion:\n\r\nRGB Distortion:\n\r\n"
        "RotationMat:\n\r\nTransferMat:\n\r\nEMat:\n\r\nFMat:\n\r\nPulseCount:\n\r\nOffSet Near:\n\r\n"
        "OffSet Mid:\n\r\nOffSet "
        "Far:\n\r\nHTP:\n\r\nMaxDepth:\nMode0:\n\r\nMode1:\n\r\nMode2:\n\r\nFWVer:\n\r\n"
        "HMVer:\n\r\nPCBA:\n\r\nWorkMode:\n\r\nIR_S2_Enable:\n\r\nGmmGain:\n\r\nGmmParams:\n\r\n"
        "AccSensitivity:\n\r\nGyroSensitivity:\n\r\nAccOffsetTemp:\n\r\nGyroOffsetTemp:\n\r\nAccOffset:\n\r\n"
        "GyroOffset:\n\r\nLD:\n\r\nTAL:\n\r\nFlashType:\n\r\n";
    EXPECT_EQ(QString(saved("S1_CamParams.txt")), expected);
}

// Without a serial number the dated folder is still created, but no file is written and only the
// confirmation question is shown.
TEST_F(ParamsFileTest, NoSerialNumberWritesNothing) {
    FakeSdk::instance().setPropertyStatus(5, -6);
    buildInitialised();
    save();
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(seams_.boxes.size(), 1);  // the question only
}

TEST_F(ParamsFileTest, ASerialNumberCannotLeaveTheFolder) {
    // '/', '\\' and newline become '_', while dots are kept. The file therefore stays in the
    // folder, and the SN line inside it keeps the raw bytes.
    const std::pair<QByteArray, QString> cases[] = {
        {"../../evil", ".._.._evil_CamParams.txt"},
        {"a/b\\c", "a_b_c_CamParams.txt"},
        {"..", ".._CamParams.txt"},
        {"x\ny", "x_y_CamParams.txt"},
    };
    for (const auto& c : cases) {
        // Removing the save folder makes files() see only this case's output.
        QDir(seams_.folder + "/SaveCameraParams").removeRecursively();
        std::vector<uint8_t> sn(c.first.begin(), c.first.end());
        sn.push_back(0);
        FakeSdk::instance().setProperty(5, sn);
        buildInitialised();
        save();
        EXPECT_EQ(files(), QStringList{c.second}) << c.first.toStdString();
        EXPECT_TRUE(saved(c.second).startsWith("SN:\n" + c.first + "\r\n")) << c.first.toStdString();
        EXPECT_FALSE(QFile::exists(seams_.folder + "/evil_CamParams.txt"));
        // The test folder must still hold only the ini, so nothing was written above it.
        EXPECT_EQ(QDir(seams_.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"RArez.ini"});
    }
}

// Answering no to the question must create no folder and make no SDK call.
TEST_F(ParamsFileTest, AnswerNoSavesNothing) {
    buildInitialised();
    seams_.answer = false;
    save();
    EXPECT_FALSE(QDir(seams_.folder + "/SaveCameraParams").exists());
    EXPECT_TRUE(calls().empty());
}

}  // namespace
