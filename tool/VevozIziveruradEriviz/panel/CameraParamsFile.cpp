/*
 * Builds the text of one camera's parameter file, and its file name. Each section is its title,
 * then its values only if the read succeeded, then CRLF, so a failed group leaves a bare title.
 * Most groups are read through the group table with readGroupRecord and printed by readoutText.
 * Pulse count, maximum depth and IR S2 are formatted here, with maximum depth read straight from
 * the wrapper. Every read goes through the Cam_Control_Single singleton, in the order the sections
 * appear.
 */
#include "CameraParamsFile.h"

#include <QByteArray>
#include <QStringList>
#include <cstring>
#include <utility>

#include "Cam_Control_Single.h"
#include "ParamText.h"

namespace {

using namespace paramtext;

Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

// Copies bytes instead of casting, so a value at any offset is read without alignment needs; the
// offset plus the value's size must lie inside the record.
template <typename T>
T at(const QByteArray& r, int offset) {
    T v{};
    std::memcpy(&v, r.constData() + offset, sizeof v);
    return v;
}

// A group's record read through the group table; ok reports the wrapper's success.
struct Read {
    bool ok;
    QByteArray record;
};

// Only status 0 counts as success; the record is passed on whatever the status.
Read read(ParamGroup group, int cam, const ReadSelectors& sel = {}) {
    const RecordRead r = readGroupRecord(camera(), cam, group, sel);
    return {r.status == 0, r.record};
}

ReadSelectors selectors(int depthMode, int rangeIndex, int selector) {
    ReadSelectors sel;
    sel.depthMode = depthMode;
    sel.rangeIndex = rangeIndex;
    sel.selector = selector;
    return sel;
}

// Ten uint16 values from bytes 0 to 19. A bare comma follows the first, fourth and seventh values,
// and a comma and space follows the others: 1,2, 3, 4,5, 6, 7,8, 9, 10.
QString pulseCountLine(const QByteArray& r) {
    QString out;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) out += (i == 1 || i == 4 || i == 7) ? "," : ", ";
        out += QString::number(at<uint16_t>(r, 2 * i));
    }
    return out;
}

// The three maximum depths, then the three effective minimums, then the three effective maximums.
// Each is followed by ", " except the last, which gets a single space.
QString maxDepthLine(const MxMeasuringRange& m) {
    const uint16_t order[9] = {m.maxDepth[0],          m.maxDepth[1],          m.maxDepth[2],
                               m.effectiveMinDepth[0], m.effectiveMinDepth[1], m.effectiveMinDepth[2],
                               m.effectiveMaxDepth[0], m.effectiveMaxDepth[1], m.effectiveMaxDepth[2]};
    QString out;
    for (int i = 0; i < 9; ++i)
        out += QString(i < 8 ? "%1, " : "%1 ").arg(order[i]);
    return out;
}

class Content {
public:
    // Titles end in "\n", so a section is the title line, then the values line ended by CRLF.
    void section(const char* title, bool ok, const QString& values) {
        text_ += title;
        if (ok) text_ += values;
        text_ += "\r\n";
    }
    void section(const char* title, const Read& read, ParamGroup group) {
        section(title, read.ok, readoutText(group, read.record));
    }
    QString text_;
};

}  // namespace

QString cameraParamsContent(int cam, const QString& serialNumber, int htpDepthMode) {
    Content c;
    c.text_ = "SN:\n" + serialNumber + "\r\n";
    auto& cc = camera();
    const std::pair<const char*, ParamGroup> calibration[] = {{"Depth Intrinsic:\n", DepthIntrinsic},
                                                              {"RGB Intrinsic:\n", RgbIntrinsic},
                                                              {"Depth Distortion:\n", DepthDistortion},
                                                              {"RGB Distortion:\n", RgbDistortion},
                                                              {"RotationMat:\n", RotationMat},
                                                              {"TransferMat:\n", TransferMat},
                                                              {"EMat:\n", EMat},
                                                              {"FMat:\n", FMat}};
    for (const auto& g : calibration)
        c.section(g.first, read(g.second, cam), g.second);

    const Read pulse = read(PulseCount, cam);
    c.section("PulseCount:\n", pulse.ok, pulseCountLine(pulse.record));
    const char* offsetTitles[3] = {"OffSet Near:\n", "OffSet Mid:\n", "OffSet Far:\n"};
    // Three offset sections at depth mode 0, for range indexes 0, 1 and 2.
    for (int range = 0; range < 3; ++range)
        c.section(offsetTitles[range], read(OffSet, cam, selectors(0, range, 0)), OffSet);
    c.section("HTP:\n", read(HTP, cam, selectors(htpDepthMode, 0, 0)), HTP);

    // Only the first title carries the "MaxDepth:" heading; the three modes follow it as
    // sub-sections.
    const char* modeTitles[3] = {"MaxDepth:\nMode0:\n", "Mode1:\n", "Mode2:\n"};
    for (int mode = 0; mode < 3; ++mode) {
        MxMeasuringRange m = {};
        // The mode goes in as the struct's rangeGroup, and getMaxDepth fills in the depths that
        // maxDepthLine prints.
        m.rangeGroup = static_cast<uint8_t>(mode);
        const bool ok = cc.getMaxDepth(cam, &m) == 0;
        c.section(modeTitles[mode], ok, maxDepthLine(m));
    }

    const std::pair<const char*, ParamGroup> identity[] = {
        {"FWVer:\n", FWVer}, {"HMVer:\n", HMVer}, {"PCBA:\n", PCBA}, {"WorkMode:\n", WorkMode}};
    for (const auto& g : identity)
        c.section(g.first, read(g.second, cam), g.second);
    const Read irS2 = read(IrS2Enable, cam);
    // Only the first byte of the record is printed for IR S2.
    c.section("IR_S2_Enable:\n", irS2.ok, QString::number(at<uint8_t>(irS2.record, 0)));
    // The sensor offsets are read by selector 1.
    const std::pair<const char*, ParamGroup> rest[] = {{"GmmGain:\n", GmmGain},
                                                       {"GmmParams:\n", GmmParams},
                                                       {"AccSensitivity:\n", AccSensitivity},
                                                       {"GyroSensitivity:\n", GyroSensitivity},
                                                       {"AccOffsetTemp:\n", AccOffsetTemp},
                                                       {"GyroOffsetTemp:\n", GyroOffsetTemp},
                                                       {"AccOffset:\n", AccOffset},
                                                       {"GyroOffset:\n", GyroOffset},
                                                       {"LD:\n", LD},
                                                       {"TAL:\n", TAL},
                                                       {"FlashType:\n", FlashType}};
    // readGroupRecord writes the selector only where a group's layout has a selector field, so the
    // other groups here ignore it.
    for (const auto& g : rest)
        c.section(g.first, read(g.second, cam, selectors(0, 0, 1)), g.second);
    return c.text_;
}

QString cameraParamsFileName(const QString& serialNumber) {
    // For example, serial "A/B" gives "A_B_CamParams.txt".
    QString safe = serialNumber;
    for (QChar& ch : safe)
        if (ch == '/' || ch == '\\' || ch.category() == QChar::Other_Control) ch = '_';
    return QString("%1_CamParams.txt").arg(safe);
}
