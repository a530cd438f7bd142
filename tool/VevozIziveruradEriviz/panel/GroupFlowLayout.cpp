#include "GroupFlowLayout.h"

#include <QWidget>
#include <algorithm>

GroupFlowLayout::GroupFlowLayout(QWidget* parent, int maxRows)
    : QLayout(parent), maxRows_(std::max(1, maxRows)) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

GroupFlowLayout::~GroupFlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void GroupFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int GroupFlowLayout::count() const {
    return items_.size();
}

QLayoutItem* GroupFlowLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* GroupFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations GroupFlowLayout::expandingDirections() const {
    // The panel takes the width beside the start button, as the spacer at the row's end did.
    return Qt::Horizontal;
}

bool GroupFlowLayout::hasHeightForWidth() const {
    return true;
}

int GroupFlowLayout::horizontalMargins() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right();
}

int GroupFlowLayout::verticalMargins() const {
    const QMargins m = contentsMargins();
    return m.top() + m.bottom();
}

QVector<GroupFlowLayout::Row> GroupFlowLayout::rows(int innerWidth) const {
    QVector<Row> out;
    int x = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;  // a hidden group takes no room
        const int w = item->sizeHint().width();
        if (out.isEmpty() || (!out.last().items.isEmpty() && x + spacing() + w > innerWidth)) {
            out.append(Row());
            x = -spacing();
        }
        x += spacing() + w;
        out.last().items.append(item);
        out.last().height = std::max(out.last().height, item->minimumSize().height());
    }
    return out;
}

int GroupFlowLayout::rowsHeight(const QVector<Row>& rows) const {
    int h = 0;
    for (const Row& r : rows)
        h += r.height;
    return h + std::max(0, static_cast<int>(rows.size()) - 1) * spacing();
}

int GroupFlowLayout::narrowestWidth() const {
    // Greedy rows are the fewest for a width, so the narrowest width is one of the sums of
    // neighbouring groups: the smallest of them at which the groups fit in maxRows rows.
    QVector<int> widths;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) widths.append(item->sizeHint().width());
    int best = 0;
    for (int i = 0; i < widths.size(); ++i) {
        int sum = -spacing();
        for (int j = i; j < widths.size(); ++j) {
            sum += spacing() + widths[j];
            if ((best == 0 || sum < best) && rows(sum).size() <= maxRows_) best = sum;
        }
    }
    return best;
}

int GroupFlowLayout::rowCount(int width) const {
    return rows(std::max(width - horizontalMargins(), narrowestWidth())).size();
}

int GroupFlowLayout::heightForWidth(int width) const {
    const int inner = std::max(width - horizontalMargins(), narrowestWidth());
    return rowsHeight(rows(inner)) + verticalMargins();
}

QSize GroupFlowLayout::minimumSize() const {
    // The height of one group: the rows' height follows the width (heightForWidth).
    int h = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) h = std::max(h, item->minimumSize().height());
    return QSize(narrowestWidth() + horizontalMargins(), h + verticalMargins());
}

QSize GroupFlowLayout::sizeHint() const {
    int w = -spacing();
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) w += spacing() + item->sizeHint().width();
    w = std::max(w, 0);
    return QSize(w + horizontalMargins(), heightForWidth(w + horizontalMargins()));
}

void GroupFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QVector<Row> laid = rows(std::max(inner.width(), narrowestWidth()));
    if (laid.isEmpty()) return;
    // The height left over goes to the rows alike, the last one taking the remainder.
    const int extra = std::max(0, inner.height() - rowsHeight(laid));
    const int share = extra / laid.size();
    int y = inner.top();
    for (int r = 0; r < laid.size(); ++r) {
        const int h = laid[r].height + share + (r == laid.size() - 1 ? extra - share * laid.size() : 0);
        int x = inner.left();
        for (QLayoutItem* item : laid[r].items) {
            const int w = item->sizeHint().width();
            item->setGeometry(QRect(x, y, w, h));
            x += w + spacing();
        }
        y += h + spacing();
    }
}
