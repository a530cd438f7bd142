#include "CameraParamsFile.h"

#include <QByteArray>
#include <QStringList>
#include <cstring>

#include "Cam_Control_Single.h"
#include "ParamText.h"

namespace {

using namespace paramtext;

Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

template <typename T>
T at(const QByteArray& r, int offset) {
    T v{};
    std::memcpy(&v, r.constData() + offset, sizeof v);
    return v;
}

// A group's record read with its preset bytes; ok reports the wrapper's success.
struct Read {
    bool ok;
    QByteArray record;
};

Read calibration(int (Cam_Control_Single::*get)(int, double*), int cam, int count) {
    double values[9] = {};
    const bool ok = (camera().*get)(cam, values) == 0;
    return {ok, QByteArray(reinterpret_cast<const char*>(values), 8 * count)};
}

Read calibrationOf(int (Cam_Control_Single::*get)(int, int, double*), int cam, int sensor, int count) {
    double values[9] = {};
    const bool ok = (camera().*get)(cam, sensor, values) == 0;
    return {ok, QByteArray(reinterpret_cast<const char*>(values), 8 * count)};
}

Read text(int (Cam_Control_Single::*get)(int, char*, int), int cam) {
    char buffer[kTextBufferSize] = {};
    const bool ok = (camera().*get)(cam, buffer, kTextBufferSize - 1) == 0;
    return {ok, QByteArray(buffer, kTextBufferSize)};
}

template <typename Status>
Read record(Status (Cam_Control_Single::*get)(int, void*), int cam, int size, QByteArray preset = {}) {
    QByteArray r(128, '\0');
    std::memcpy(r.data(), preset.constData(), static_cast<size_t>(preset.size()));
    const bool ok = !(camera().*get)(cam, r.data());
    return {ok, r.left(size)};
}

QString pulseCountLine(const QByteArray& r) {
    QString out;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) out += (i == 1 || i == 4 || i == 7) ? "," : ", ";
        out += QString::number(at<uint16_t>(r, 2 * i));
    }
    return out;
}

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
    c.section("Depth Intrinsic:\n", calibrationOf(&Cam_Control_Single::getIntrinsic, cam, 0, 9),
              DepthIntrinsic);
    c.section("RGB Intrinsic:\n", calibrationOf(&Cam_Control_Single::getIntrinsic, cam, 1, 9), RgbIntrinsic);
    c.section("Depth Distortion:\n", calibrationOf(&Cam_Control_Single::getDistortion, cam, 0, 8),
              DepthDistortion);
    c.section("RGB Distortion:\n", calibrationOf(&Cam_Control_Single::getDistortion, cam, 1, 8),
              RgbDistortion);
    c.section("RotationMat:\n", calibration(&Cam_Control_Single::getRotationMat, cam, 9), RotationMat);
    c.section("TransferMat:\n", calibration(&Cam_Control_Single::getTransferMat, cam, 3), TransferMat);
    c.section("EMat:\n", calibration(&Cam_Control_Single::getEMat, cam, 9), EMat);
    c.section("FMat:\n", calibration(&Cam_Control_Single::getFMat, cam, 9), FMat);

    const Read pulse = record(&Cam_Control_Single::getPulseCountRecord, cam, 20);
    c.section("PulseCount:\n", pulse.ok, pulseCountLine(pulse.record));
    const char* offsetTitles[3] = {"OffSet Near:\n", "OffSet Mid:\n", "OffSet Far:\n"};
    for (int range = 0; range < 3; ++range) {
        QByteArray preset(2, '\0');
        preset[1] = static_cast<char>(range);
        c.section(offsetTitles[range], record(&Cam_Control_Single::getOffSet, cam, 100, preset), OffSet);
    }
    QByteArray htpPreset(1, static_cast<char>(htpDepthMode));
    c.section("HTP:\n", record(&Cam_Control_Single::getHTP, cam, 37, htpPreset), HTP);

    const char* modeTitles[3] = {"MaxDepth:\nMode0:\n", "Mode1:\n", "Mode2:\n"};
    for (int mode = 0; mode < 3; ++mode) {
        MxMeasuringRange m = {};
        m.rangeGroup = static_cast<uint8_t>(mode);
        const bool ok = cc.getMaxDepth(cam, &m) == 0;
        c.section(modeTitles[mode], ok, maxDepthLine(m));
    }

    c.section("FWVer:\n", text(&Cam_Control_Single::getFWVer, cam), FWVer);
    c.section("HMVer:\n", text(&Cam_Control_Single::getHMVer, cam), HMVer);
    c.section("PCBA:\n", text(&Cam_Control_Single::getPCBA, cam), PCBA);

    WorkModeRecord work = {};
    const bool workOk = cc.getWorkMode(cam, &work) == 0;
    c.section("WorkMode:\n", workOk,
              readoutText(WorkMode, QByteArray(reinterpret_cast<const char*>(&work), sizeof work)));
    const Read irS2 = record(&Cam_Control_Single::getIrS2Enable, cam, 4);
    c.section("IR_S2_Enable:\n", irS2.ok, QString::number(at<uint8_t>(irS2.record, 0)));
    c.section("GmmGain:\n", record(&Cam_Control_Single::getGmmGain, cam, 2), GmmGain);
    c.section("GmmParams:\n", record(&Cam_Control_Single::getGmmParams, cam, 24), GmmParams);
    c.section("AccSensitivity:\n", record(&Cam_Control_Single::getAccSensitivity, cam, 36), AccSensitivity);
    c.section("GyroSensitivity:\n", record(&Cam_Control_Single::getGyroSensitivity, cam, 36),
              GyroSensitivity);
    c.section("AccOffsetTemp:\n", record(&Cam_Control_Single::getAccOffsetTemp, cam, 11), AccOffsetTemp);
    c.section("GyroOffsetTemp:\n", record(&Cam_Control_Single::getGyroOffsetTemp, cam, 11), GyroOffsetTemp);
    const QByteArray selector("\x00\x01", 2);
    c.section("AccOffset:\n", record(&Cam_Control_Single::getAccOffset, cam, 15, selector), AccOffset);
    c.section("GyroOffset:\n", record(&Cam_Control_Single::getGyroOffset, cam, 15, selector), GyroOffset);
    c.section("LD:\n", record(&Cam_Control_Single::getLD, cam, 2), LD);
    c.section("TAL:\n", record(&Cam_Control_Single::getTAL, cam, 2), TAL);
    c.section("FlashType:\n", text(&Cam_Control_Single::getFlashType, cam), FlashType);
    return c.text_;
}

QString cameraParamsFileName(const QString& serialNumber) {
    QString safe = serialNumber;
    for (QChar& ch : safe)
        if (ch == '/' || ch == '\\' || ch.category() == QChar::Other_Control) ch = '_';
    return QString("%1_CamParams.txt").arg(safe);
}
