/*
 * Classifies a global point against a frame's border band of borderWidth pixels. It sets one flag
 * for each edge, one for each corner and one for any edge at all.
 */
#include "CursorPosCalculator.h"

int CursorPosCalculator::borderWidth = 5;

void CursorPosCalculator::reset() {
    *this = CursorPosCalculator();
}

void CursorPosCalculator::recalculate(const QPoint& globalPos, const QRect& frameRect) {
    const int x = globalPos.x();
    const int y = globalPos.y();
    const int b = borderWidth;
    // QRect's right and bottom are inclusive, so the outer band ends one pixel past them.
    onLeftEdge = x >= frameRect.left() && x <= frameRect.left() + b;
    // Example with left 0, right 99 and borderWidth 5: the right band covers x 95 to 100 and the
    // left band x 0 to 5.
    onRightEdge = x >= frameRect.right() - b + 1 && x <= frameRect.right() + 1;
    onTopEdge = y >= frameRect.top() && y <= frameRect.top() + b;
    onBottomEdge = y >= frameRect.bottom() - b + 1 && y <= frameRect.bottom() + 1;
    onTopLeftEdge = onTopEdge && onLeftEdge;
    onBottomLeftEdge = onBottomEdge && onLeftEdge;
    onTopRightEdge = onTopEdge && onRightEdge;
    onBottomRightEdge = onBottomEdge && onRightEdge;
    onEdges = onLeftEdge || onRightEdge || onTopEdge || onBottomEdge;
}
