// Moving and resizing of frameless windows: an event filter that moves a registered widget by its
// title strip and resizes it by its edges and corners, with the matching cursors.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>

#include "CursorPosCalculator.h"

class QEvent;
class QHoverEvent;
class QMouseEvent;
class QRubberBand;
class QWidget;

// Switches of one FramelessHelper, shared with the data of each widget it serves.
struct FramelessSwitches {
    bool widgetMovable = true;
    bool widgetResizable = true;
    bool rubberBandOnResize = false;
    bool rubberBandOnMove = false;
};

// The state of one registered widget; restores the widget when it goes.
class FramelessWidgetData {
public:
    FramelessWidgetData(const FramelessSwitches* switches, QWidget* widget);
    ~FramelessWidgetData();
    FramelessWidgetData(const FramelessWidgetData&) = delete;
    FramelessWidgetData& operator=(const FramelessWidgetData&) = delete;

    QWidget* widget() const { return widget_; }
    void updateRubberBandStatus();
    // Handles a mouse or hover event of the widget; false when the event is none of those.
    bool handleWidgetEvent(QEvent* event);

private:
    void handleMousePressEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);
    void handleMouseMoveEvent(QMouseEvent* event);
    void handleLeaveEvent();
    void handleHoverMoveEvent(QHoverEvent* event);
    void updateCursorShape(const QPoint& globalPos);
    void resizeWidget(const QPoint& globalPos);
    void moveWidget(const QPoint& globalPos);

    const FramelessSwitches* switches_;
    QWidget* widget_;
    Qt::WindowFlags windowFlags_;
    QRubberBand* rubberBand_ = nullptr;
    CursorPosCalculator pressedMousePos_;
    CursorPosCalculator moveMousePos_;
    QPoint dragPos_;
    bool leftButtonPressed_ = false;
    bool cursorShapeChanged_ = false;
    bool leftButtonTitlePressed_ = false;
};

class FramelessHelper : public QObject {
    Q_OBJECT
public:
    explicit FramelessHelper(QObject* parent = nullptr);
    ~FramelessHelper() override;

    // Registers the widget once and filters its events.
    void activateOn(QWidget* widget);
    void removeFrom(QWidget* widget);
    // Height of the strip that moves the window; 0 leaves it unchanged.
    void setTitleHeight(int height);
    void setWidgetMovable(bool movable);
    void setWidgetResizable(bool resizable);
    void setRubberBandOnMove(bool on);
    void setRubberBandOnResize(bool on);

    static int titleHeight() { return titleHeight_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int titleHeight_;
    FramelessSwitches switches_;
    QHash<QWidget*, FramelessWidgetData*> widgets_;
};
