// The group texts as pure functions: record bytes to the text shown, typed text to the record sent.
#include <gtest/gtest.h>

#include <cstring>

#include "ParamText.h"

using namespace paramtext;

namespace {

// Values are appended after the prefix in host byte order. For example, raw<uint16_t>({513}) gives
// 01 02 on a little-endian host, which is the order these records are expected in.
template <typename T>
QByteArray raw(std::initializer_list<T> values, QByteArray prefix = {}) {
    QByteArray out = prefix;
    for (T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// Builds first followed by restCount copies of ", " + rest. For example, repeat("-1, 300", "0",
// 47) lists 49 numbers in all.
QString repeat(const QString& first, const QString& rest, int restCount) {
    QString out = first;
    for (int i = 0; i < restCount; ++i)
        out += ", " + rest;
    return out;
}

// Comparing byte vectors makes gtest print each differing byte, which a QByteArray comparison
// would not.
std::vector<uint8_t> vec(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

struct ReadCase {
    const char* name;
    ParamGroup group;
    QByteArray record;
    QString text;
};

TEST(ParamText, EveryReadGroupShowsItsRecordAsText) {
    // The SN record is 64 bytes with a zero after ABC123. Everything after that zero, including
    // the x padding, must stay hidden.
    QByteArray sn("ABC123\0junk", 11);
    sn.append(QByteArray(64 - sn.size(), 'x'));
    // With no zero anywhere, the text is bounded by the 64-byte record itself.
    const QByteArray noZero(64, 'Q');
    // Two leading bytes are not shown. The remaining 98 bytes hold 49 int16 values: -1, 300 and
    // then 47 zeros.
    QByteArray offset = raw<int16_t>({-1, 300}, QByteArray("\x01\x02", 2));
    offset.append(QByteArray(100 - offset.size(), '\0'));
    // One leading byte is not shown. The 36 bytes after it hold 18 uint16 values, printed as
    // lowercase hex without padding, so zero appears as 0x0.
    QByteArray htp = raw<uint16_t>({0x10, 0xABCD}, QByteArray(1, '\x02'));
    htp.append(QByteArray(37 - htp.size(), '\0'));
    // Doubles print in their shortest exact form, for example 1.0 / 3 as 0.3333333333333333, 1e-7
    // as 1e-07 and 1e20 as 1e+20. The max-depth prefix byte is skipped. Pulse counts break lines
    // after the first, fourth and seventh values.
    const ReadCase cases[] = {
        {"intrinsic", DepthIntrinsic, raw<double>({500.5, 0, 320, 0, 501, 240, 0, 0, 1}),
         "500.5, 0, 320, 0, 501, 240, 0, 0, 1"},
        {"rgb intrinsic", RgbIntrinsic, raw<double>({1.0 / 3, 2, 3, 4, 5, 6, 7, 8, 9}),
         "0.3333333333333333, 2, 3, 4, 5, 6, 7, 8, 9"},
        {"distortion", DepthDistortion, raw<double>({0.1, -0.25, 1e-7, 0, 0, 0, 0, 2}),
         "0.1, -0.25, 1e-07, 0, 0, 0, 0, 2"},
        {"rotation", RotationMat, raw<double>({1, 0, 0, 0, 1, 0, 0, 0, 1}), "1, 0, 0, 0, 1, 0, 0, 0, 1"},
        {"transfer", TransferMat, raw<double>({-25.5, 0.125, 3}), "-25.5, 0.125, 3"},
        {"e", EMat, raw<double>({9, 8, 7, 6, 5, 4, 3, 2, 1}), "9, 8, 7, 6, 5, 4, 3, 2, 1"},
        {"f", FMat, raw<double>({1e20, 0, 0, 0, 0, 0, 0, 0, -1}), "1e+20, 0, 0, 0, 0, 0, 0, 0, -1"},
        {"pulse count", PulseCount, raw<uint16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 65535}),
         "1,\n2, 3, 4,\n5, 6, 7,\n8, 9, 65535"},
        {"offset", OffSet, offset, repeat("-1, 300", "0", 47)},
        {"htp", HTP, htp, repeat("0x10, 0xabcd", "0x0", 16)},
        {"max depth", MaxDepth,
         raw<uint16_t>({1450, 3000, 6000, 1400, 2900, 5800, 250, 1300, 2800}, QByteArray(1, '\x01')),
         "1450, 3000, 6000, 1400, 2900, 5800, 250, 1300, 2800"},
        {"sn up to its zero", SN, sn, "ABC123"},
        {"text without zero stays in its buffer", FWVer, noZero, QString(64, 'Q')},
        {"flash type", FlashType, QByteArray("nand\0", 5), "nand"},
        {"work mode", WorkMode, QByteArray("\x01\x02\x03\x04\xff", 5), "1, 2, 3, 4, 255"},
        {"ir s2", IrS2Enable, QByteArray("\x01\x00\x00\x00", 4), "1,0"},
        {"gmm gain", GmmGain, raw<uint16_t>({513}), "513"},
        {"gmm params", GmmParams, raw<uint16_t>({1, 0xff, 0x1000, 0, 0, 0, 0, 0, 0, 0, 0, 0xffff}),
         "0x1, 0xff, 0x1000, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0xffff"},
        {"acc sensitivity", AccSensitivity, raw<float>({1.5f, 0.1f, 0, 0, 0, 0, 0, -2, 0.1f}),
         "1.5, 0.1000000014901161, 0, 0, 0, 0, 0, -2, 0.1"},
        {"gyro sensitivity", GyroSensitivity, raw<float>({0, 0, 0, 0, 0, 0, 0, 0, 123456.789f}),
         "0, 0, 0, 0, 0, 0, 0, 0, 123457"},
        {"acc offset temp", AccOffsetTemp, QByteArray("\xc8\xff\x80\x05\x7f\x09\x09\x09\x09\x09\x09", 11),
         "200, -1, -128, 5, 127"},
        {"gyro offset temp", GyroOffsetTemp, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 11),
         "0, 1, 2, 3, 4"},
        {"acc offset", AccOffset, raw<float>({1.5f, -2.25f, 0.1f}, QByteArray("\x01\x02\xfe", 3)),
         "1, 2, -2, 1.5, -2.25, 0.1000000014901161"},
        {"gyro offset", GyroOffset, raw<float>({0, 0, 0}, QByteArray("\xff\x00\x7f", 3)),
         "255, 0, 127, 0, 0, 0"},
        {"ld", LD, QByteArray("\x2c\x05", 2), "44, 5"},
        {"tal", TAL, QByteArray("\x00\x01", 2), "0, 1"},
        {"short record reads as zeros", GmmGain, QByteArray(), "0"},
    };
    // Floats print with 16 significant digits except the last of the nine, which shows 6, so 0.1f
    // reads both ways and 123456.789f becomes 123457. In the offset records the first two leading
    // bytes are unsigned and the third signed. An empty record reads as zeros.
    for (const auto& c : cases)
        EXPECT_EQ(readoutText(c.group, c.record), c.text) << c.name;
}

struct WriteCase {
    const char* name;
    ParamGroup group;
    QString text;
    int depthMode;
    int range;
    bool send;
    QByteArray bytes;
    QString warning;
};

TEST(ParamText, EveryWriteGroupTurnsItsTextIntoItsRecord) {
    // The HTP text is 18 hex parts from 0x1 to 0x12. The expected record is the depth mode byte 2
    // followed by those values as uint16.
    QStringList htpParts;
    for (int i = 0; i < 18; ++i)
        htpParts << QString("0x%1").arg(i + 1, 0, 16);
    QByteArray htp(1, '\x02');
    for (int i = 0; i < 18; ++i)
        htp.append(raw<uint16_t>({static_cast<uint16_t>(i + 1)}));
    // The leading 0x10 puts the whole list under the hex rule, and -5 must still parse as a signed
    // value. The record starts with depth mode 1 and range 2.
    QStringList offsetParts{"0x10"};
    for (int i = 0; i < 48; ++i)
        offsetParts << "-5";
    QByteArray offset("\x01\x02", 2);
    offset.append(raw<int16_t>({16}));
    for (int i = 0; i < 48; ++i)
        offset.append(raw<int16_t>({-5}));
    // The offset-temperature records are five bytes of values plus six zero bytes, which gives the
    // 11 bytes the read side takes.
    const QByteArray zeros6(6, '\0');
    // Pulse count is the uint16 value, then depthMode, range, then the second number or 0. "100"
    // with mode 1 and range 2 gives 64 00 01 02 00. Several groups share one warning text, such as
    // E and F with Rotation, and work mode, LD and TAL with LED.
    const WriteCase cases[] = {
        {"intrinsic", DepthIntrinsic, "1 2 3 4 5 6 7 8 9.5", 0, 0, true,
         raw<double>({1, 2, 3, 4, 5, 6, 7, 8, 9.5}), ""},
        {"intrinsic count", RgbIntrinsic, "1 2 3 4 5 6 7 8", 0, 0, false, {}, "Intrinsic is valid!"},
        {"distortion", RgbDistortion, "0.1,-0.2,0,0,0,0,0,1", 0, 0, true,
         raw<double>({0.1, -0.2, 0, 0, 0, 0, 0, 1}), ""},
        {"distortion count", DepthDistortion, "1", 0, 0, false, {}, "Distortion is valid!"},
        {"rotation count", RotationMat, "", 0, 0, false, {}, "Rotation is valid!"},
        {"transfer", TransferMat, "1.5, -2, 1e3", 0, 0, true, raw<double>({1.5, -2, 1000}), ""},
        {"transfer count", TransferMat, "1 2", 0, 0, false, {}, "CameraTransfer is valid!"},
        {"e count", EMat, "1", 0, 0, false, {}, "Rotation is valid!"},
        {"f not a number is refused", FMat, "x 1 1 1 1 1 1 1 1", 0, 0, false, {}, "Rotation is valid!"},
        {"pulse count one number", PulseCount, "100", 1, 2, true, QByteArray("\x64\x00\x01\x02\x00", 5), ""},
        {"pulse count two numbers", PulseCount, "100 30", 2, 0, true, QByteArray("\x64\x00\x02\x00\x1e", 5),
         ""},
        {"pulse count second past a byte", PulseCount, "100 300", 2, 0, false, {}, "PulseCount is valid!"},
        {"pulse count empty sends nothing", PulseCount, " ", 0, 0, false, {}, ""},
        {"offset hex rule signed", OffSet, offsetParts.join(' '), 1, 2, true, offset, ""},
        {"offset count", OffSet, "1 2", 0, 0, false, {}, "OffSet is valid!"},
        {"htp mode 2", HTP, htpParts.join(", "), 2, 0, true, htp, ""},
        {"htp count", HTP, "1", 0, 0, false, {}, "HTP is valid!"},
        {"max depth", MaxDepth, "1450 3000 6000 1400 2900 5800 250 1300 2800", 1, 0, true,
         raw<uint16_t>({1450, 3000, 6000, 1400, 2900, 5800, 250, 1300, 2800}, QByteArray(1, '\x01')), ""},
        {"max depth count", MaxDepth, "1", 0, 0, false, {}, "MaxDepth is valid!"},
        {"sn", SN, "AB-1 x", 0, 0, true, QByteArray("AB-1 x"), ""},
        {"sn empty", SN, "", 0, 0, true, QByteArray(), ""},
        {"pcba latin-1", PCBA, QString::fromUtf8("\xc3\x9c"), 0, 0, true, QByteArray("\xdc"), ""},
        {"work mode", WorkMode, "16 0 0 0 255", 0, 0, true, QByteArray("\x10\x00\x00\x00\xff", 5), ""},
        {"work mode past a byte", WorkMode, "16 0 0 0 300", 0, 0, false, {}, "LED is valid!"},
        {"work mode count", WorkMode, "16", 0, 0, false, {}, "LED is valid!"},
        {"ir s2 hex rule", IrS2Enable, "0x10 20", 0, 0, true, QByteArray("\x10\x20", 2), ""},
        {"ir s2 decimal rule", IrS2Enable, "10 20", 0, 0, true, QByteArray("\x0a\x14", 2), ""},
        {"ir s2 decimal rule refuses 0x", IrS2Enable, "10 0x20", 0, 0, false, {}, "IRS2 is valid!"},
        {"ir s2 count", IrS2Enable, "1", 0, 0, false, {}, "IRS2 is valid!"},
        {"gmm gain", GmmGain, "0x1234,0x7", 0, 0, true, QByteArray("\x34\x12\x07", 3), ""},
        {"gmm gain count", GmmGain, "1 2 3", 0, 0, false, {}, "IRS2 is valid!"},
        {"gmm params", GmmParams, "0x1 2 3 4 5 6 7 8 9 a b ffff", 0, 0, true,
         raw<uint16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xffff}), ""},
        {"gmm params count", GmmParams, "1", 0, 0, false, {}, "GMMParams is valid!"},
        {"acc sensitivity", AccSensitivity, "1 2 3 4 5 6 7 8 0.5", 0, 0, true,
         raw<float>({1, 2, 3, 4, 5, 6, 7, 8, 0.5f}), ""},
        {"acc sensitivity count", AccSensitivity, "1", 0, 0, false, {}, "AccSensitivity is valid!"},
        {"gyro sensitivity count", GyroSensitivity, "1", 0, 0, false, {}, "GyroSensitivity is valid!"},
        {"acc offset temp", AccOffsetTemp, "255 -1 -128 127 0", 0, 0, true,
         QByteArray("\xff\xff\x80\x7f\x00", 5) + zeros6, ""},
        {"acc offset temp not a number",
         AccOffsetTemp,
         "1 -1 -128 127 x",
         0,
         0,
         false,
         {},
         "AccOffsetTemp is valid!"},
        {"acc offset temp past a signed byte",
         AccOffsetTemp,
         "1 -129 0 0 0",
         0,
         0,
         false,
         {},
         "AccOffsetTemp is valid!"},
        {"acc offset temp count", AccOffsetTemp, "1", 0, 0, false, {}, "AccOffsetTemp is valid!"},
        {"gyro offset temp cuts reals", GyroOffsetTemp, "1 -1.9 2.9 -128.5 127.9", 0, 0, true,
         QByteArray("\x01\xff\x02\x80\x7f", 5) + zeros6, ""},
        {"gyro offset temp not a number",
         GyroOffsetTemp,
         "1 -1.9 2.9 -128.5 abc",
         0,
         0,
         false,
         {},
         "AccOffsetTemp is valid!"},
        {"gyro offset temp cut past a signed byte",
         GyroOffsetTemp,
         "1 0 0 0 128.5",
         0,
         0,
         false,
         {},
         "AccOffsetTemp is valid!"},
        {"gyro offset temp count", GyroOffsetTemp, "1 2", 0, 0, false, {}, "AccOffsetTemp is valid!"},
        {"acc offset", AccOffset, "1 2 -3 1.5 -2 0.25", 0, 0, true,
         raw<float>({1.5f, -2, 0.25f}, QByteArray("\x01\x02\xfd", 3)), ""},
        {"gyro offset count", GyroOffset, "1 2 3", 0, 0, false, {}, "AccOffsetTemp is valid!"},
        {"ld bytes", LD, "255 5", 0, 0, true, QByteArray("\xff\x05", 2), ""},
        {"ld past a byte", LD, "300 5", 0, 0, false, {}, "LED is valid!"},
        {"ld single 0 is decimal", LD, "0 20", 0, 0, true, QByteArray("\x00\x14", 2), ""},
        {"ld single 0 is decimal: 0x20 does not convert", LD, "0 0x20", 0, 0, false, {}, "LED is valid!"},
        {"tal count", TAL, "1 2 3", 0, 0, false, {}, "LED is valid!"},
        {"fw version has no write", FWVer, "1", 0, 0, false, {}, ""},
        {"flash type has no write", FlashType, "nand", 0, 0, false, {}, ""},
    };
    for (const auto& c : cases) {
        // All three results are checked for every case. A refused write must carry empty bytes,
        // and groups without a write return no warning.
        const GroupRecord r = writeRecord(c.group, c.text, c.depthMode, c.range);
        EXPECT_EQ(r.send, c.send) << c.name;
        EXPECT_EQ(r.warning, c.warning) << c.name;
        EXPECT_EQ(vec(r.bytes), vec(c.bytes)) << c.name;
    }
}

// A number that does not convert, or does not fit its field, refuses the whole write: nothing is
// sent and the group's warning is shown. Each field's bounds are accepted.
TEST(ParamText, NumbersOutsideTheirFieldAreRefused) {
    // Builds nine numbers with the tested value last, for the nine-value matrix groups.
    const auto nineWith = [](const QString& last) { return QString("1 2 3 4 5 6 7 8 ") + last; };
    // Builds eighteen numbers with the tested value first, the count HTP needs.
    const auto eighteenWith = [](const QString& first) {
        QStringList p{first};
        for (int i = 1; i < 18; ++i)
            p << "1";
        return p.join(' ');
    };
    // Builds 49 numbers with the tested value first, matching the offset count. A first part
    // without 0x keeps the decimal rule.
    const auto fortyNineWith = [](const QString& first) {
        QStringList p{first};
        for (int i = 1; i < 49; ++i)
            p << "0";
        return p.join(' ');
    };
    // Float bounds follow the float range, so 1e39 is refused and 3.4e38 passes. Pulse count
    // parses integers only, so 1e3 is refused.
    const struct {
        const char* name;
        ParamGroup group;
        QString text;
        bool send;
    } cases[] = {
        {"double overflows", DepthIntrinsic, nineWith("1e400"), false},
        {"double not finite", RotationMat, nineWith("inf"), false},
        {"double nan", EMat, nineWith("nan"), false},
        {"double largest", FMat, nineWith("1e308"), true},
        {"float overflows", AccSensitivity, nineWith("1e39"), false},
        {"float largest", GyroSensitivity, nineWith("3.4e38"), true},
        {"u16 decimal past 16 bits", HTP, eighteenWith("65536"), false},
        {"u16 decimal largest", MaxDepth, "65535 1 1 1 1 1 1 1 1", true},
        {"u16 negative", MaxDepth, "-1 1 1 1 1 1 1 1 1", false},
        {"u16 hex past 16 bits", HTP, eighteenWith("0x10000"), false},
        {"u16 hex largest", HTP, eighteenWith("0xffff"), true},
        {"u16 not a number", GmmParams, "1 2 3 4 5 6 7 8 9 10 11 1.5", false},
        {"i16 smallest", OffSet, fortyNineWith("-32768"), true},
        {"i16 past its bottom", OffSet, fortyNineWith("-32769"), false},
        {"i16 hex past its top", OffSet, fortyNineWith("0x8000"), false},
        {"u8 option byte past a byte", GmmGain, "0x1 0x100", false},
        {"u8 option byte largest", GmmGain, "0x1 0xff", true},
        {"u8 negative", TAL, "-1 0", false},
        {"i8 past its bottom", AccOffset, "1 2 -129 0 0 0", false},
        {"i8 smallest", GyroOffset, "1 2 -128 0 0 0", true},
        {"sensor offset float not a number", AccOffset, "1 2 3 0 0 x", false},
        {"pulse count past 16 bits", PulseCount, "70000", false},
        {"pulse count largest", PulseCount, "65535 255", true},
        {"pulse count not a number", PulseCount, "1e3", false},
    };
    for (const auto& c : cases) {
        const GroupRecord r = writeRecord(c.group, c.text, 0, 0);
        EXPECT_EQ(r.send, c.send) << c.name;
        // A warning appears exactly when the write is refused. The refusal text is the group
        // descriptor's own warning, not one fixed by the test.
        EXPECT_EQ(r.warning.isEmpty(), c.send) << c.name;
        if (!c.send) {
            EXPECT_EQ(r.warning, groupDesc(c.group)->warning) << c.name;
        }
    }
}

TEST(ParamText, SeparatorsAndTheHexRule) {
    // Commas and any whitespace all separate parts, and empty pieces between them are dropped, so
    // an empty string gives no parts.
    const std::pair<QString, QStringList> cases[] = {
        {"1,2,3", {"1", "2", "3"}},       {"1 2 3", {"1", "2", "3"}}, {"1, 2, 3", {"1", "2", "3"}},
        {"1,,2  \n\t3", {"1", "2", "3"}}, {" ,1, ", {"1"}},           {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitNumbers(c.first), c.second) << c.first.toStdString();
    // The first part decides the hex rule, with either case of the x accepted. A later 0x part
    // does not turn it on, and an empty list is not hex.
    EXPECT_TRUE(hexRule({"0x1", "2"}));
    EXPECT_TRUE(hexRule({"0X1"}));
    EXPECT_FALSE(hexRule({"0", "0x2"}));
    EXPECT_FALSE(hexRule({"x10"}));
    EXPECT_FALSE(hexRule({}));
}

struct RegisterCase {
    const char* name;
    bool write;
    QString text;
    QVector<uint16_t> addresses;
    QVector<uint16_t> values;
    QString warning;
};

// Gives the numbers 1 to n joined by single spaces, each behind an optional prefix.
QString numbers(int n, const QString& prefix = "") {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << prefix + QString::number(i + 1);
    return out.join(' ');
}

TEST(ParamText, RegisterListsFromText) {
    // Thirty numbers split alternately into addresses (odd numbers) and values (even numbers),
    // giving 15 pairs.
    QVector<uint16_t> addr15, val15;
    for (int i = 0; i < 15; ++i) {
        addr15 << static_cast<uint16_t>(2 * i + 1);
        val15 << static_cast<uint16_t>(2 * i + 2);
    }
    QVector<uint16_t> read31;
    for (int i = 0; i < 31; ++i)
        read31 << static_cast<uint16_t>(i + 1);
    // Read lists pad values with zeros, and a part that does not convert reads as register 0.
    // Write lists refuse such parts with the RegVal warning. An empty write gives no warning,
    // unlike an empty read.
    const RegisterCase cases[] = {
        {"hex by blank and comma", false, "0x10 0x20,0x30", {0x10, 0x20, 0x30}, {0, 0, 0}, ""},
        {"decimal first part", false, "16 0x20", {16, 0}, {0, 0}, ""},
        {"nothing typed", false, " \n", {}, {}, "Please input addrs!"},
        {"31 addresses", false, numbers(31), read31, QVector<uint16_t>(31, 0), ""},
        {"32 addresses", false, numbers(32), {}, {}, "Too many parameters, up to 31 addrs!"},
        {"15 pairs", true, numbers(30), addr15, val15, ""},
        {"hex pairs", true, "0x10 ff, 0x20 0x1", {0x10, 0x20}, {0xff, 1}, ""},
        {"32 numbers", true, numbers(32), {}, {}, "Too many parameters, up to 15 addrs, 15 values!"},
        {"odd count",
         true,
         "1 2 3",
         {},
         {},
         "The number of addresses and the number of values are not equal!"},
        {"empty write has no pair", true, "", {}, {}, ""},
        {"write value not a number", true, "16 0x20", {}, {}, "RegVal is valid!"},
        {"write address past 16 bits", true, "0x10000 0x1", {}, {}, "RegVal is valid!"},
        {"read part not a number reads register 0", false, "1 x", {1, 0}, {0, 0}, ""},
    };
    for (const auto& c : cases) {
        const RegisterList r = c.write ? registerWriteList(c.text) : registerReadList(c.text);
        EXPECT_EQ(r.warning, c.warning) << c.name;
        EXPECT_EQ(r.addresses, c.addresses) << c.name;
        EXPECT_EQ(r.values, c.values) << c.name;
    }
}

TEST(ParamText, RegisterLinesAndRangeItems) {
    // Each pair becomes one line of two 4-digit hex numbers ending in a newline, so no pairs give
    // an empty text.
    EXPECT_EQ(registerText({0x10, 0xabcd}, {0xab, 0}), "0x0010, 0x00ab\n0xabcd, 0x0000\n");
    EXPECT_EQ(registerText({}, {}), "");
    // Only digits right after "Range" count. A missing or non-digit number, or a different prefix,
    // gives 0.
    const std::pair<QString, int> items[] = {{"Range4 (300-1500mm)", 4}, {"Range8", 8}, {"Range", 0},
                                             {"RangeX (1-2mm)", 0},      {"", 0},       {"Rng", 0}};
    for (const auto& i : items)
        EXPECT_EQ(rangeNumberOfItem(i.first), i.second) << i.first.toStdString();
    // The text is cut to the given length, here the first two of three characters.
    EXPECT_EQ(bufferText("abc", 2), "ab");
}

}  // namespace
