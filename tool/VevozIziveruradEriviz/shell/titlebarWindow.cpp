/*
 * Frameless main-window base: the constructor drops the system frame, places the title bar at the
 * window's top-left corner and routes its four button signals to the slots below. Maximise and
 * restore work as a pair. Maximise hands the title bar the current geometry before it grows the
 * window, and restore reads that geometry back.
 */
#include "titlebarWindow.h"

#include <QApplication>
#include <QScreen>

#include "MyTitleBar.h"
#include "ToolSettings.h"

// FramelessWindowHint removes the system frame and its buttons, so the title bar's minimise,
// maximise, restore and close buttons are the only window controls.
titlebarWindow::titlebarWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);

    titleBar_ = new MyTitleBar(this);
    titleBar_->move(0, 0);
    connect(titleBar_, &MyTitleBar::signalButtonMinClicked, this, &titlebarWindow::onButtonMinClicked);
    connect(titleBar_, &MyTitleBar::signalButtonRestoreClicked, this,
            &titlebarWindow::onButtonRestoreClicked);
    connect(titleBar_, &MyTitleBar::signalButtonMaxClicked, this, &titlebarWindow::onButtonMaxClicked);
    connect(titleBar_, &MyTitleBar::signalButtonCloseClicked, this, &titlebarWindow::onButtonCloseClicked);

    titleBar_->setTitleIcon(":/VevozIziveruradEriviz/Resources/morvex_icon.png");
    titleBar_->setTitleContent(QString("   %1").arg(ToolSettings::getInstance()->readVersion()));
    QFont font = titleBar_->font();
    font.setFamily("Microsoft YaHei");
    titleBar_->setFont(font);
    titleBar_->setButtonType(1);
    // The width is read here in the constructor, so it is the window's size before any layout or
    // resize; the 4 pixels keep the bar short of the right edge.
    titleBar_->setTitleWidth(width() - 4);
}

void titlebarWindow::onButtonMinClicked() {
    // A window of type Qt::Tool is hidden instead of minimised.
    if (windowType() == Qt::Tool) {
        hide();
    } else {
        showMinimized();
    }
}

void titlebarWindow::onButtonRestoreClicked() {
    QPoint pos;
    QSize size;
    // Takes the position and size that onButtonMaxClicked handed the title bar before it
    // maximised.
    titleBar_->getRestoreInfo(pos, size);
    setGeometry(QRect(pos, size));
}

void titlebarWindow::onButtonMaxClicked() {
    // Saved before the geometry changes, so a later restore returns to the size the window had
    // before maximising.
    titleBar_->saveRestoreInfo(pos(), QSize(width(), height()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Grows the window 3 pixels past the primary screen's free area on each side: a free area of
    // 1920x1040 at (0,0) gives (-3,-3) with a size of 1926x1046.
    setGeometry(available.adjusted(-3, -3, 3, 3));
}

void titlebarWindow::onButtonCloseClicked() {
    close();
}

// Only forwards to QMainWindow, so painting is unchanged.
void titlebarWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
}

void titlebarWindow::showEvent(QShowEvent* event) {
    // A frameless window restored from the task bar repaints only when it counts as mapped.
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}
