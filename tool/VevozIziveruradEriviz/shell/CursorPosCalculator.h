// Where a global mouse position lies on a frame's border band: which edges and corners it touches.
#pragma once

#include <QPoint>
#include <QRect>

class CursorPosCalculator {
public:
    // Width of the border band, in pixels, shared by every frameless window of the process.
    static int borderWidth;

    void reset();
    void recalculate(const QPoint& globalPos, const QRect& frameRect);

    bool onEdges = false;
    bool onLeftEdge = false;
    bool onRightEdge = false;
    bool onTopEdge = false;
    bool onBottomEdge = false;
    bool onTopLeftEdge = false;
    bool onBottomLeftEdge = false;
    bool onTopRightEdge = false;
    bool onBottomRightEdge = false;
};
