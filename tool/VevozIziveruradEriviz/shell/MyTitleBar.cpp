/*
 * Builds a fixed-height bar with an icon, an expanding plain-text title and four 50 by 25 image
 * buttons, and turns their clicks into signals for the owning window. Max and Restore swap
 * visibility on a click or a double-click of the bar. That visibility, together with button type
 * 1, is how the bar knows its window is maximised. Dragging the bar moves the parent window by the
 * change in global cursor position, except while maximised. Painting fills a rounded rectangle in
 * the stored colour and keeps the bar as wide as its parent.
 */
#include "MyTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

QString buttonStyle(const char* name) {
    // Gives one image per state from the name: "close" gives bt_close_normal.png,
    // bt_close_press.png on hover and bt_close_selected.png while pressed.
    return QString(
               "QPushButton{border-image: url(:/VevozIziveruradEriviz/Resources/bt_%1_normal.png);}"
               "QPushButton:hover{border-image: url(:/VevozIziveruradEriviz/Resources/bt_%1_press.png);}"
               "QPushButton:pressed{border-image: "
               "url(:/VevozIziveruradEriviz/Resources/bt_%1_selected.png);}")
        .arg(name);
}

QPushButton* titleButton(QWidget* parent, const char* objectName, const char* image) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(50, 25);
    button->setStyleSheet(buttonStyle(image));
    return button;
}

}  // namespace

MyTitleBar::MyTitleBar(QWidget* parent) : QWidget(parent) {
    icon_ = new QLabel(this);
    title_ = new QLabel(this);
    title_->setObjectName("TitleContent");
    // The version comes from "RArez.ini": shown as written, never read as markup.
    title_->setTextFormat(Qt::PlainText);
    buttonMin_ = titleButton(this, "ButtonMin", "minimize");
    buttonRestore_ = titleButton(this, "ButtonRestore", "maximize");
    buttonMax_ = titleButton(this, "ButtonMax", "maximize");
    buttonClose_ = titleButton(this, "ButtonClose", "close");

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(buttonMin_);
    layout->addWidget(buttonRestore_);
    layout->addWidget(buttonMax_);
    layout->addWidget(buttonClose_);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(0);
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setWindowFlags(Qt::FramelessWindowHint);

    connect(buttonMin_, &QPushButton::clicked, this, &MyTitleBar::onButtonMinClicked);
    connect(buttonRestore_, &QPushButton::clicked, this, &MyTitleBar::onButtonRestoreClicked);
    connect(buttonMax_, &QPushButton::clicked, this, &MyTitleBar::onButtonMaxClicked);
    connect(buttonClose_, &QPushButton::clicked, this, &MyTitleBar::onButtonCloseClicked);
}

// Only ever hides buttons, so a later call with another type does not bring back what an earlier
// call hid.
void MyTitleBar::setButtonType(int type) {
    buttonType_ = type;
    switch (type) {
        case 0:
            buttonRestore_->setVisible(false);
            buttonMax_->setVisible(false);
            break;
        case 1:
            buttonRestore_->setVisible(false);
            break;
        case 2:
            buttonMin_->setVisible(false);
            buttonRestore_->setVisible(false);
            buttonMax_->setVisible(false);
            break;
        default:
            break;
    }
}

void MyTitleBar::setTitleContent(const QString& title) {
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    title_->setPalette(palette);
    QFont font = title_->font();
    font.setPointSize(6);
    title_->setFont(font);
    title_->setText(title);
    titleContent_ = title;
}

void MyTitleBar::setTitleIcon(const QString& path) {
    const QPixmap pixmap(path);
    // Stretched to 80 by 32 whatever the image's shape.
    icon_->setPixmap(pixmap.scaled(80, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void MyTitleBar::setTitleWidth(int width) {
    setFixedWidth(width);
}

void MyTitleBar::setBackgroundColor(int r, int g, int b) {
    colorR_ = r;
    colorG_ = g;
    colorB_ = b;
    // Schedules a repaint so that paintEvent fills with the new colour.
    update();
}

void MyTitleBar::saveRestoreInfo(const QPoint& point, const QSize& size) {
    restorePos_ = point;
    restoreSize_ = size;
}

void MyTitleBar::getRestoreInfo(QPoint& point, QSize& size) const {
    point = restorePos_;
    size = restoreSize_;
}

void MyTitleBar::onButtonMinClicked() {
    emit signalButtonMinClicked();
}

void MyTitleBar::onButtonRestoreClicked() {
    // Max is shown again before the signal goes out, so windowMaximised is already false while
    // receivers run.
    buttonRestore_->setVisible(false);
    buttonMax_->setVisible(true);
    emit signalButtonRestoreClicked();
}

void MyTitleBar::onButtonMaxClicked() {
    // Hidden before the signal, so windowMaximised is already true while receivers run.
    buttonMax_->setVisible(false);
    buttonRestore_->setVisible(true);
    emit signalButtonMaxClicked();
}

void MyTitleBar::onButtonCloseClicked() {
    emit signalButtonCloseClicked();
}

bool MyTitleBar::windowMaximised() const {
    // Only type 1 shows Max and Restore; Max being hidden there means the last switch was to
    // maximised.
    return buttonType_ == 1 && !buttonMax_->isVisible();
}

void MyTitleBar::mousePressEvent(QMouseEvent* event) {
    // A maximised window is not dragged, neither by the bar nor by the window's frameless helper,
    // so the bar keeps the event then.
    if (windowMaximised()) {
        event->accept();
        return;
    }
    pressed_ = true;
    lastGlobalPos_ = event->globalPos();
    // The base handler ignores the event, so it goes on to the parent.
    QWidget::mousePressEvent(event);
}

void MyTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (windowMaximised()) {
        event->accept();
        return;
    }
    if (pressed_) {
        // Each move adds only the step since the previous one: pressed at (100, 10) and moved to
        // (105, 12), the window shifts by (5, 2), and (105, 12) becomes the new reference.
        const QPoint delta = event->globalPos() - lastGlobalPos_;
        QWidget* window = parentWidget();
        if (window != nullptr) window->move(window->pos() + delta);
        lastGlobalPos_ = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void MyTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the maximised check, so no later drag can start from a stale press.
    pressed_ = false;
    if (windowMaximised()) {
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MyTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only type-1 bars toggle; going through the slots emits the same signals as a click would.
    if (buttonType_ == 1) {
        if (buttonMax_->isVisible()) {
            onButtonMaxClicked();
        } else {
            onButtonRestoreClicked();
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MyTitleBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The fill stays inside a rectangle with corners of radius 3.
    path.addRoundedRect(QRectF(0, 0, width(), height()), 3, 3);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillPath(path, QBrush(QColor(colorR_, colorG_, colorB_)));
    // After the window is resized, the bar takes the window's width at the next paint.
    if (parentWidget() != nullptr && width() != parentWidget()->width())
        setFixedWidth(parentWidget()->width());
    QWidget::paintEvent(event);
}
