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

// Each call in this file goes to the one camera controller returned by getInstance(); the panel's
// camIndex() picks which camera it addresses.
Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

}  // namespace

// The depth-mode list and the second depth-range list select which record is read. The text box is
// replaced only when the status is 0, so a failed read returns the SDK status and leaves the typed
// text in place for another try.
int controlWidget::readGroup(ParamGroup group) {
    if (group == RegVal) return GetRegVal();
    ReadSelectors sel;
    sel.depthMode = ui->depModeComBox->currentIndex();
    sel.rangeIndex = ui->depRangeComBox_2->currentIndex();
    // The sensor-offset groups read by the number in the box, cut to its low byte.
    sel.selector = ui->paramsTextEdit->toPlainText().toUShort();
    const RecordRead read = readGroupRecord(camera(), camIndex(), group, sel);
    if (read.status != 0) return read.status;
    ui->paramsTextEdit->setPlainText(readoutText(group, read.record));
    return 0;
}

// Returns -1 without contacting the camera in three cases: the group has no write call, parsing
// the box produced a warning (shown first), or the record is marked not to send. Otherwise it
// returns the status of the group's own write call.
int controlWidget::writeGroup(ParamGroup group) {
    if (group == RegVal) return SetRegVal();
    const ParamGroupDesc* desc = groupDesc(group);
    if (!desc || !desc->write) return -1;
    const GroupRecord rec =
        writeRecord(group, ui->paramsTextEdit->toPlainText(), ui->depModeComBox->currentIndex(),
                    ui->depRangeComBox_2->currentIndex());
    if (!rec.warning.isEmpty()) {
        m_seams.warning("Waring", rec.warning);
        return -1;
    }
    if (!rec.send) return -1;
    return desc->write(camera(), camIndex(), rec.bytes);
}

// All addresses parsed from the box are read in one call, which fills the list's values. The box
// is then rewritten as address/value text. A nonzero SDK result gives -1 and leaves the box
// unchanged.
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
    // Any nonzero SDK result is reported as -1, whatever its value.
    return camera().setRegVal(camIndex(), list.addresses.constData(), list.values.constData(),
                              list.addresses.size())
               ? -1
               : 0;
}

void controlWidget::on_ReadpushButton_clicked() {
    const int index = ui->paramsCombox->currentIndex();
    // The list index is used directly as the group number, so the list's order must follow
    // ParamGroup. An index outside 0..GroupCount-1, such as -1 for an empty list, does nothing,
    // and the returned status is dropped.
    if (index >= 0 && index < GroupCount) readGroup(static_cast<ParamGroup>(index));
}

void controlWidget::on_WritepushButton_clicked() {
    const int index = ui->paramsCombox->currentIndex();
    if (index >= 0 && index < GroupCount) writeGroup(static_cast<ParamGroup>(index));
}

void controlWidget::on_pushButton_Params_clicked() {
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    const QString title = codec ? codec->toUnicode("Warning") : QString("Warning");
    const QString text = codec ? codec->toUnicode("It takes time to save. Please make sure you continue.")
                               : QString("It takes time to save. Please make sure you continue.");
    // Declining the question returns before any folder is made or anything is read.
    if (!m_seams.question(this, title, text)) return;

    const QString stamp = m_seams.now().toString("yyyy_MM_dd_hh_mm_ss");
    // The folder name uses the one-based camera number, so camera index 0 gives "Cam1_" followed
    // by the time stamp.
    const QString folderName = QString("Cam%1_%2").arg(camIndex() + 1).arg(stamp);
    const QString folder = m_seams.appDir() + QString("//SaveCameraParams//%1").arg(folderName);
    makeFolderLevels(folder);

    char sn[kTextBufferSize] = {};
    // Passing one byte less than the buffer keeps the zero-filled last byte as a terminator.
    const bool haveSn = camera().getSN(camIndex(), sn, kTextBufferSize - 1) == 0;
    const QString serial = haveSn ? bufferText(sn, kTextBufferSize) : QString();
    const QString content = cameraParamsContent(camIndex(), serial, ui->depModeComBox->currentIndex());
    // Without a serial number there is no file name, so nothing is written.
    if (!haveSn) return;
    QFile file(folder + "/" + cameraParamsFileName(serial));
    // A failed open returns silently; the success notice below is shown only after the content has
    // been written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream out(&file);
    out << content;
    out.flush();
    file.close();

    m_seams.information("Notice",
                        QString("Save success in %1/SaveCameraParams/%2").arg(m_seams.appDir(), folderName));
}
