/*
 * Gives frameless widgets mouse-driven moving and resizing. FramelessHelper keeps one
 * FramelessWidgetData per activated widget, filters that widget's events and hands each press,
 * release, move, leave and hover to the data. A press records which border it hit and the offset
 * from the frame's corner. Later moves resize from that border or, after a press in the title
 * strip, move the widget. With a rubber band switched on, the band is dragged instead and the
 * widget takes its geometry on release. The switches are shared by pointer, so a change reaches
 * every widget.
 */
#include "FramelessHelper.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include "ToolState.h"

// Shared by every helper; setTitleHeight() ignores values that are not positive.
int FramelessHelper::titleHeight_ = 30;

FramelessWidgetData::FramelessWidgetData(const FramelessSwitches* switches, QWidget* widget)
    : switches_(switches), widget_(widget), windowFlags_(widget->windowFlags()) {
    // Mouse tracking and hover events let the cursor shape follow the border before any button is
    // pressed.
    widget_->setMouseTracking(true);
    widget_->setAttribute(Qt::WA_Hover, true);
    updateRubberBandStatus();
}

FramelessWidgetData::~FramelessWidgetData() {
    widget_->setMouseTracking(false);
    widget_->setWindowFlags(windowFlags_);
    widget_->setAttribute(Qt::WA_Hover, false);
    delete rubberBand_;
}

// Creates the band the first time either rubber-band switch is on and deletes it once both are
// off; the band has no parent, so it is a window of its own.
void FramelessWidgetData::updateRubberBandStatus() {
    if (switches_->rubberBandOnMove || switches_->rubberBandOnResize) {
        if (rubberBand_ == nullptr) rubberBand_ = new QRubberBand(QRubberBand::Rectangle);
    } else {
        delete rubberBand_;
        rubberBand_ = nullptr;
    }
}

// Returns true for the five handled types, so the filter swallows them and the widget itself never
// receives those events.
bool FramelessWidgetData::handleWidgetEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            handleMousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            handleMouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            handleMouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::Leave:
            handleLeaveEvent();
            return true;
        case QEvent::HoverMove:
            handleHoverMoveEvent(static_cast<QHoverEvent*>(event));
            return true;
        default:
            return false;
    }
}

void FramelessWidgetData::handleMousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    leftButtonPressed_ = true;
    // A press counts as a title press only when its y, in widget coordinates, lies above the title
    // height.
    leftButtonTitlePressed_ = event->pos().y() < FramelessHelper::titleHeight();
    const QRect frame = widget_->frameGeometry();
    pressedMousePos_.recalculate(event->globalPos(), frame);
    // The offset from the frame's top-left corner keeps the grab point under the cursor while
    // moving.
    dragPos_ = event->globalPos() - frame.topLeft();
    if (rubberBand_ == nullptr) return;
    const bool onEdges = pressedMousePos_.onEdges;
    // The band appears only for the drag it is switched on for: a press on an edge starts a
    // resize, a press anywhere else a move.
    if ((onEdges && switches_->rubberBandOnResize) || (!onEdges && switches_->rubberBandOnMove)) {
        rubberBand_->setGeometry(frame);
        rubberBand_->show();
        g_windowDragging = true;
    }
}

void FramelessWidgetData::handleMouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    leftButtonPressed_ = false;
    leftButtonTitlePressed_ = false;
    pressedMousePos_.reset();
    if (rubberBand_ != nullptr && rubberBand_->isVisible()) {
        rubberBand_->hide();
        // The widget takes the band's last geometry only here, at release.
        widget_->setGeometry(rubberBand_->geometry());
        g_windowDragging = false;
    }
}

void FramelessWidgetData::handleMouseMoveEvent(QMouseEvent* event) {
    if (leftButtonPressed_) {
        // The edge flags come from the press, not the current position, so a resize keeps
        // following the border grabbed even after the cursor leaves the band.
        if (switches_->widgetResizable && pressedMousePos_.onEdges) {
            resizeWidget(event->globalPos());
        } else if (switches_->widgetMovable && leftButtonTitlePressed_) {
            moveWidget(event->globalPos());
        }
    } else if (switches_->widgetResizable) {
        updateCursorShape(event->globalPos());
    }
}

void FramelessWidgetData::handleLeaveEvent() {
    if (!leftButtonPressed_) widget_->unsetCursor();
}

void FramelessWidgetData::handleHoverMoveEvent(QHoverEvent* event) {
    if (switches_->widgetResizable) updateCursorShape(widget_->mapToGlobal(event->pos()));
}

void FramelessWidgetData::updateCursorShape(const QPoint& globalPos) {
    if (widget_->isFullScreen() || widget_->isMaximized()) {
        if (cursorShapeChanged_) widget_->unsetCursor();
        return;
    }
    moveMousePos_.recalculate(globalPos, widget_->frameGeometry());
    if (moveMousePos_.onTopLeftEdge || moveMousePos_.onBottomRightEdge) {
        widget_->setCursor(Qt::SizeFDiagCursor);
        cursorShapeChanged_ = true;
    } else if (moveMousePos_.onTopRightEdge || moveMousePos_.onBottomLeftEdge) {
        widget_->setCursor(Qt::SizeBDiagCursor);
        cursorShapeChanged_ = true;
    } else if (moveMousePos_.onLeftEdge || moveMousePos_.onRightEdge) {
        widget_->setCursor(Qt::SizeHorCursor);
        cursorShapeChanged_ = true;
    } else if (moveMousePos_.onTopEdge || moveMousePos_.onBottomEdge) {
        widget_->setCursor(Qt::SizeVerCursor);
        cursorShapeChanged_ = true;
    } else if (cursorShapeChanged_) {
        widget_->unsetCursor();
        cursorShapeChanged_ = false;
    }
}

void FramelessWidgetData::resizeWidget(const QPoint& globalPos) {
    const bool onBand = switches_->rubberBandOnResize && rubberBand_ != nullptr;
    // When the band is in use, each step starts from the band's current geometry, so successive
    // moves build on it rather than on the unchanged widget.
    QRect rect = onBand ? rubberBand_->frameGeometry() : widget_->frameGeometry();
    const int x = globalPos.x();
    const int y = globalPos.y();
    const CursorPosCalculator& p = pressedMousePos_;
    // Corners are tested before single edges because a corner press also sets both of its edge
    // flags.
    if (p.onTopLeftEdge) {
        rect.setLeft(x);
        rect.setTop(y);
    } else if (p.onBottomLeftEdge) {
        rect.setLeft(x);
        rect.setBottom(y);
    } else if (p.onTopRightEdge) {
        rect.setRight(x);
        rect.setTop(y);
    } else if (p.onBottomRightEdge) {
        rect.setRight(x);
        rect.setBottom(y);
    } else if (p.onLeftEdge) {
        rect.setLeft(x);
    } else if (p.onRightEdge) {
        rect.setRight(x);
    } else if (p.onTopEdge) {
        rect.setTop(y);
    } else if (p.onBottomEdge) {
        rect.setBottom(y);
    }
    // A drag past the opposite edge would invert the rectangle; such a step is ignored and the
    // geometry stays as it was.
    if (rect.left() > rect.right() || rect.top() > rect.bottom()) return;
    if (onBand) {
        rubberBand_->setGeometry(rect);
    } else {
        widget_->setGeometry(rect);
    }
}

void FramelessWidgetData::moveWidget(const QPoint& globalPos) {
    if (switches_->rubberBandOnMove && rubberBand_ != nullptr) {
        rubberBand_->move(globalPos - dragPos_);
    } else {
        widget_->move(globalPos - dragPos_);
    }
}

FramelessHelper::FramelessHelper(QObject* parent) : QObject(parent) {}

FramelessHelper::~FramelessHelper() {
    for (FramelessWidgetData* data : widgets_)
        delete data;
    widgets_.clear();
}

void FramelessHelper::activateOn(QWidget* widget) {
    // Null and already activated widgets are ignored, so each widget has at most one data object.
    if (widget == nullptr || widgets_.contains(widget)) return;
    widgets_.insert(widget, new FramelessWidgetData(&switches_, widget));
    widget->installEventFilter(this);
}

void FramelessHelper::removeFrom(QWidget* widget) {
    // take() gives null for a widget never activated, so removing one does nothing.
    FramelessWidgetData* data = widgets_.take(widget);
    if (data == nullptr) return;
    widget->removeEventFilter(this);
    delete data;
}

void FramelessHelper::setTitleHeight(int height) {
    if (height > 0) titleHeight_ = height;
}

void FramelessHelper::setWidgetMovable(bool movable) {
    switches_.widgetMovable = movable;
}

void FramelessHelper::setWidgetResizable(bool resizable) {
    switches_.widgetResizable = resizable;
}

void FramelessHelper::setRubberBandOnMove(bool on) {
    switches_.rubberBandOnMove = on;
    for (FramelessWidgetData* data : widgets_)
        data->updateRubberBandStatus();
}

void FramelessHelper::setRubberBandOnResize(bool on) {
    switches_.rubberBandOnResize = on;
    for (FramelessWidgetData* data : widgets_)
        data->updateRubberBandStatus();
}

bool FramelessHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType()) {
        // value() gives null for widgets not activated here, whose events pass on unchanged.
        FramelessWidgetData* data = widgets_.value(static_cast<QWidget*>(watched));
        if (data != nullptr && data->handleWidgetEvent(event)) return true;
    }
    return QObject::eventFilter(watched, event);
}
