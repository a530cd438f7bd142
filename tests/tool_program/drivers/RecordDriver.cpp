// The whole tool recording through its panel: once the cameras run it switches Save Image and Save
// Video on, lets the camera's frames flow, switches both off and reports what the recorders wrote
// under "Save" beside the program, then closes the window and answers Yes.
// Usage: tool_record_driver <instance key>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTimer>
#include <opencv2/videoio.hpp>

#include "DriverSupport.h"
#include "VevozIziveruradEriviz.h"

namespace {

QStringList filesUnder(const QString& folder, const QString& pattern) {
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void report(const QString& save, ShellSeams& seams) {
    seams.print(QString("depth images %1\n").arg(filesUnder(save + "/Image/depth", "*.ppm").size()));
    for (const QString& video : filesUnder(save + "/Video/depth", "*.avi")) {
        cv::VideoCapture in(video.toStdString(), cv::CAP_OPENCV_MJPEG);
        cv::Mat frame;
        const bool read = in.isOpened() && in.read(frame);
        seams.print(QString("depth video frames %1 size %2x%3\n")
                        .arg(static_cast<int>(in.get(cv::CAP_PROP_FRAME_COUNT)))
                        .arg(read ? frame.cols : 0)
                        .arg(read ? frame.rows : 0));
    }
}

void drive(VevozIziveruradEriviz* w, ShellSeams& seams, const QString& save) {
    auto* start = w->findChild<QPushButton*>("pushButton");
    if (start) start->click();
    auto* images = w->findChild<QCheckBox*>("SaveImage");
    auto* video = w->findChild<QCheckBox*>("SaveVideo");
    seams.print(QString("switches %1\n").arg(images && video));
    if (!images || !video) {
        w->close();
        return;
    }
    images->setChecked(true);
    video->setChecked(true);
    QTimer::singleShot(1500, w, [=, &seams] {
        images->setChecked(false);
        video->setChecked(false);
        // The recorders finish the frame in hand; the files are complete once they are idle.
        QTimer::singleShot(300, w, [=, &seams] {
            report(save, seams);
            w->close();
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AnsweringSeams seams;
    return runDrivenTool(argc, argv, seams, [&seams](VevozIziveruradEriviz* w) {
        const QString save = QCoreApplication::applicationDirPath() + "/Save";
        QDir(save).removeRecursively();
        drive(w, seams, save);
    });
}
