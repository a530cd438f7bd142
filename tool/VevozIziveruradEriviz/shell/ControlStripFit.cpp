#include "ControlStripFit.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>

ControlStripFit::ControlStripFit(QWidget* strip, QScrollArea* area)
    : QObject(strip),
      strip_(strip),
      area_(area),
      viewport_(area->viewport()),
      contents_(area->widget()),
      formHeight_(strip->maximumHeight()) {
    // The strip's own maximum is the form's height; the area inside it follows the strip.
    area_->setMaximumHeight(QWIDGETSIZE_MAX);
    viewport_->installEventFilter(this);                 // a new width, once the area is laid out
    if (contents_) contents_->installEventFilter(this);  // another panel shown
    fit();
}

bool ControlStripFit::eventFilter(QObject* watched, QEvent* event) {
    // Only the pointers are compared: the watched widgets may be on their way out. The fit waits
    // for the event loop: resizing the strip inside the area's own layout pass would leave the
    // viewport at the size that pass began with.
    if (((watched == viewport_ && event->type() == QEvent::Resize) ||
         (watched == contents_ && event->type() == QEvent::LayoutRequest)) &&
        !fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { fit(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ControlStripFit::fit() {
    fitPending_ = false;
    if (!contents_) return;
    const int contentHeight = contents_->heightForWidth(viewport_->width());
    if (contentHeight < 0) return;  // the panels' height does not follow their width
    const QMargins margins = strip_->layout() ? strip_->layout()->contentsMargins() : QMargins();
    // The frame and a horizontal scroll bar, if shown, come on top of the contents.
    const int needed =
        contentHeight + area_->height() - viewport_->height() + margins.top() + margins.bottom();
    const bool grow = needed > formHeight_;
    strip_->setMinimumHeight(grow ? needed : 0);
    strip_->setMaximumHeight(grow ? needed : formHeight_);
}
