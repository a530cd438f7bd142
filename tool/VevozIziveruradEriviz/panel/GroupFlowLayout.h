// The panel's groups in rows: left to right, a group that would pass the right edge starts the next
// row, so every group of a wide view stays in sight on a narrow window instead of behind a scroll
// bar. A row is as tall as its tallest group needs at the least, and rows share the height left
// over. The layout never takes more than maxRows rows: narrower than that, it asks for the width.
#pragma once

#include <QLayout>
#include <QList>
#include <QVector>

class GroupFlowLayout : public QLayout {
public:
    explicit GroupFlowLayout(QWidget* parent, int maxRows = 2);
    ~GroupFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // How many rows the shown groups take at a width of the layout.
    int rowCount(int width) const;

private:
    struct Row {
        QVector<QLayoutItem*> items;
        int height = 0;
    };
    // The shown groups in rows at an inner width (margins taken off).
    QVector<Row> rows(int innerWidth) const;
    int rowsHeight(const QVector<Row>& rows) const;
    // The narrowest inner width at which the shown groups take at most maxRows rows.
    int narrowestWidth() const;
    int horizontalMargins() const;
    int verticalMargins() const;

    int maxRows_;
    QList<QLayoutItem*> items_;
};
