// The parameter box: one group of the camera read into the text box or written from it, the
// registers, and the camera parameter file.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QTextStream>
#include <algorithm>
#include <cstring>

#include "Cam_Control_Single.h"
#include "CameraParamsFile.h"
#include "PanelSeams.h"
#include "controlWidget.h"
#include "ui_controlWidget.h"

using namespace paramtext;

namespace {

Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

// Room for the largest record a group read fills, whatever size word the SDK honours.
constexpr int kReadBufferSize = 128;

}  // namespace

int controlWidget::readGroup(ParamGroup group) {
    if (group == RegVal) return GetRegVal();
    Cam_Control_Single& c = camera();
    const int cam = camIndex();
    QByteArray b(kReadBufferSize, '\0');
    char* p = b.data();
    auto* d = reinterpret_cast<double*>(p);
    const int depthMode = ui->depModeComBox->currentIndex();
    const int rangeIndex = ui->depRangeComBox_2->currentIndex();
    int status = -1;
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
            status = c.getIntrinsic(cam, group == RgbIntrinsic ? 1 : 0, d);
            break;
        case DepthDistortion:
        case RgbDistortion:
            status = c.getDistortion(cam, group == RgbDistortion ? 1 : 0, d);
            break;
        case RotationMat:
            status = c.getRotationMat(cam, d);
            break;
        case TransferMat:
            status = c.getTransferMat(cam, d);
            break;
        case EMat:
            status = c.getEMat(cam, d);
            break;
        case FMat:
            status = c.getFMat(cam, d);
            break;
        case PulseCount:
            status = c.getPulseCountRecord(cam, p);
            break;
        case OffSet:
            b[0] = static_cast<char>(depthMode);
            b[1] = static_cast<char>(rangeIndex);
            status = c.getOffSet(cam, p);
            break;
        case HTP:
            b[0] = static_cast<char>(depthMode);
            status = c.getHTP(cam, p);
            break;
        case MaxDepth:
            b[0] = static_cast<char>(depthMode);
            status = c.getMaxDepth(cam, reinterpret_cast<MxMeasuringRange*>(p));
            break;
        case SN:
            status = c.getSN(cam, p, kTextBufferSize - 1);
            break;
        case FWVer:
            status = c.getFWVer(cam, p, kTextBufferSize - 1);
            break;
        case HMVer:
            status = c.getHMVer(cam, p, kTextBufferSize - 1);
            break;
        case PCBA:
            status = c.getPCBA(cam, p, kTextBufferSize - 1);
            break;
        case FlashType:
            status = c.getFlashType(cam, p, kTextBufferSize - 1);
            break;
        case WorkMode:
            status = c.getWorkMode(cam, reinterpret_cast<WorkModeRecord*>(p));
            break;
        case IrS2Enable:
            status = c.getIrS2Enable(cam, p);
            break;
        case GmmGain:
            status = c.getGmmGain(cam, p);
            break;
        case GmmParams:
            status = c.getGmmParams(cam, p);
            break;
        case AccSensitivity:
            status = c.getAccSensitivity(cam, p);
            break;
        case GyroSensitivity:
            status = c.getGyroSensitivity(cam, p);
            break;
        case AccOffsetTemp:
            status = c.getAccOffsetTemp(cam, p);
            break;
        case GyroOffsetTemp:
            status = c.getGyroOffsetTemp(cam, p);
            break;
        case AccOffset:
        case GyroOffset:
            // The camera reads byte 1 as the selector typed into the box.
            b[1] = static_cast<char>(ui->paramsTextEdit->toPlainText().toUShort() & 0xFF);
            status = group == AccOffset ? c.getAccOffset(cam, p) : c.getGyroOffset(cam, p);
            break;
        case LD:
            status = c.getLD(cam, p);
            break;
        case TAL:
            status = c.getTAL(cam, p);
            break;
        default:
            return -1;
    }
    if (status != 0) return status;
    ui->paramsTextEdit->setPlainText(readoutText(group, b.left(readRecordSize(group))));
    return 0;
}

int controlWidget::writeGroup(ParamGroup group) {
    if (group == RegVal) return SetRegVal();
    const GroupRecord rec =
        writeRecord(group, ui->paramsTextEdit->toPlainText(), ui->depModeComBox->currentIndex(),
                    ui->depRangeComBox_2->currentIndex());
    if (!rec.warning.isEmpty()) {
        m_seams.warning("Waring", rec.warning);
        return -1;
    }
    if (!rec.send) return -1;
    Cam_Control_Single& c = camera();
    const int cam = camIndex();
    const QByteArray& b = rec.bytes;
    const char* p = b.constData();
    double d[9] = {};
    std::memcpy(d, p, std::min<size_t>(sizeof d, static_cast<size_t>(b.size())));
    uint32_t scalar = 0;
    std::memcpy(&scalar, p, std::min<size_t>(sizeof scalar, static_cast<size_t>(b.size())));
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
            return c.setIntrinsic(cam, group == RgbIntrinsic ? 1 : 0, d);
        case DepthDistortion:
        case RgbDistortion:
            return c.setDistortion(cam, group == RgbDistortion ? 1 : 0, d);
        case RotationMat:
            return c.setRotationMat(cam, d);
        case TransferMat:
            return c.setTransferMat(cam, d);
        case EMat:
            return c.setEMat(cam, d);
        case FMat:
            return c.setFMat(cam, d);
        case PulseCount:
            return c.setPulseCountRecord(cam, p);
        case OffSet:
            return c.setOffSet(cam, p);
        case HTP:
            return c.setHTP(cam, p);
        case MaxDepth: {
            MxMeasuringRange m = {};
            std::memcpy(&m, p, sizeof m);
            return c.setMaxDepth(cam, &m);
        }
        case SN:
            return c.setSN(cam, p, b.size());
        case PCBA:
            return c.setPCBA(cam, p, b.size());
        case WorkMode: {
            WorkModeRecord w = {};
            std::memcpy(&w, p, sizeof w);
            return c.setWorkMode(cam, w);
        }
        case IrS2Enable:
            return c.setIrS2Enable(cam, scalar & 0xFFFFu);
        case GmmGain:
            return c.setGmmGain(cam, scalar & 0xFFFFFFu);
        case GmmParams:
            return c.setGmmParams(cam, p);
        case AccSensitivity:
            return c.setAccSensitivity(cam, p);
        case GyroSensitivity:
            return c.setGyroSensitivity(cam, p);
        case AccOffsetTemp:
            return c.setAccOffsetTemp(cam, p);
        case GyroOffsetTemp:
            return c.setGyroOffsetTemp(cam, p);
        case AccOffset:
            return c.setAccOffset(cam, p);
        case GyroOffset:
            return c.setGyroOffset(cam, p);
        case LD:
            return c.setLD(cam, p);
        case TAL:
            return c.setTAL(cam, p);
        default:
            return -1;
    }
}

int controlWidget::GetRegVal() {
    RegisterList list = registerReadList(ui->paramsTextEdit->toPlainText());
    if (!list.warning.isEmpty()) {
        m_seams.warning("Waring", list.warning);
        return -1;
    }
    if (camera().getRegVal(camIndex(), list.addresses.constData(), list.values.data(), list.addresses.size()))
        return -1;
    ui->paramsTextEdit->setPlainText(registerText(list.addresses, list.values));
    return 0;
}

int controlWidget::SetRegVal() {
    const RegisterList list = registerWriteList(ui->paramsTextEdit->toPlainText());
    if (!list.warning.isEmpty()) {
        m_seams.warning("Waring", list.warning);
        return -1;
    }
    // An empty box has no pair to write.
    if (list.addresses.isEmpty()) return -1;
    return camera().setRegVal(camIndex(), list.addresses.constData(), list.values.constData(),
                              list.addresses.size())
               ? -1
               : 0;
}

void controlWidget::on_ReadpushButton_clicked() {
    const int index = ui->paramsCombox->currentIndex();
    if (index >= 0 && index < GroupCount) readGroup(static_cast<ParamGroup>(index));
}

void controlWidget::on_WritepushButton_clicked() {
    const int index = ui->paramsCombox->currentIndex();
    if (index < 0 || index > TAL || index == FWVer || index == HMVer) return;
    writeGroup(static_cast<ParamGroup>(index));
}

void controlWidget::on_pushButton_Params_clicked() {
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    const QString title = codec ? codec->toUnicode("Warning") : QString("Warning");
    const QString text = codec ? codec->toUnicode("It takes time to save. Please make sure you continue.")
                               : QString("It takes time to save. Please make sure you continue.");
    if (!m_seams.question(this, title, text)) return;

    const QString stamp = m_seams.now().toString("yyyy_MM_dd_hh_mm_ss");
    const QString folderName = QString("Cam%1_%2").arg(camIndex() + 1).arg(stamp);
    const QString folder = m_seams.appDir() + QString("//SaveCameraParams//%1").arg(folderName);
    makeFolderLevels(folder);

    char sn[kTextBufferSize] = {};
    const bool haveSn = camera().getSN(camIndex(), sn, kTextBufferSize - 1) == 0;
    const QString serial = haveSn ? bufferText(sn, kTextBufferSize) : QString();
    const QString content = cameraParamsContent(camIndex(), serial, ui->depModeComBox->currentIndex());
    // Without a serial number there is no file name, so nothing is written.
    if (!haveSn) return;
    QFile file(folder + "/" + cameraParamsFileName(serial));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream out(&file);
    out << content;
    out.flush();
    file.close();

    QString shown = QString("Save success in %1/SaveCameraParams/%2").arg(m_seams.appDir(), folderName);
    shown.replace("/", "\\");
    m_seams.information("Notice", shown);
}
