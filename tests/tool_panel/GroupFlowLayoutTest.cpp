// The panel's groups in rows: where a row breaks, how tall the rows are, how the height left over
// is shared, and the width below which no third row is taken.
#include <gtest/gtest.h>
#include <QWidget>
#include <memory>
#include <vector>

#include "GroupFlowLayout.h"
#include "support/OffscreenApp.h"

namespace {

// Groups of the engineering view: fixed widths, and the least height each needs.
struct Group {
    int width;
    int minHeight;
};
const Group kGroups[] = {{295, 173}, {140, 74}, {150, 170}, {280, 212}, {310, 181}, {300, 203}};

class GroupFlowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        panel_ = std::make_unique<QWidget>();
        layout_ = new GroupFlowLayout(panel_.get());
        for (const Group& g : kGroups) {
            auto* w = new QWidget(panel_.get());
            w->setFixedWidth(g.width);
            w->setMinimumHeight(g.minHeight);
            layout_->addWidget(w);
            groups_.push_back(w);
        }
    }
    // The top-left corner of each group after laying the panel out at a size.
    std::vector<QPoint> placesAt(QSize size) {
        layout_->setGeometry(QRect(QPoint(0, 0), size));
        std::vector<QPoint> out;
        for (QWidget* w : groups_)
            out.push_back(w->pos());
        return out;
    }

    std::unique_ptr<QWidget> panel_;
    GroupFlowLayout* layout_ = nullptr;
    std::vector<QWidget*> groups_;
};

TEST_F(GroupFlowLayoutTest, RowsBreakWhereTheNextGroupWouldPassTheEdge) {
    const struct {
        int width;
        int rows;
        int height;  // the rows' least height at this width
    } cases[] = {
        {1475, 1, 212},        // all six in one row: the tallest group's least height
        {1474, 2, 212 + 203},  // the last group goes down
        {877, 2, 212 + 203},   // the first four, then two
        {865, 2, 212 + 203},   // the narrowest width with two rows
        {600, 2, 212 + 203},   // narrower: still two rows, the layout asks for 865
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout_->rowCount(c.width), c.rows) << c.width;
        EXPECT_EQ(layout_->heightForWidth(c.width), c.height) << c.width;
    }
    EXPECT_EQ(layout_->minimumSize().width(), 865);
    EXPECT_EQ(layout_->minimumSize().height(), 212);  // one group: the height follows the width
    EXPECT_EQ(layout_->sizeHint().width(), 1475);
}

TEST_F(GroupFlowLayoutTest, EachGroupTakesItsRowsHeightAndTheRowsShareWhatIsLeft) {
    const std::vector<QPoint> places = placesAt({900, 425});  // 10 pixels to spare
    const std::vector<QPoint> expected = {{0, 0}, {295, 0}, {435, 0}, {585, 0}, {0, 212 + 5}, {310, 212 + 5}};
    EXPECT_EQ(places, expected);
    EXPECT_EQ(groups_[0]->height(), 217);
    EXPECT_EQ(groups_[5]->height(), 208);
    // One row fills the panel's height.
    placesAt({1500, 230});
    for (QWidget* w : groups_)
        EXPECT_EQ(w->geometry(), QRect(w->x(), 0, w->width(), 230));
}

TEST_F(GroupFlowLayoutTest, AHiddenGroupTakesNoRoom) {
    groups_[4]->hide();
    groups_[5]->hide();
    // The user's four groups: one row at 865, two rows of two below that.
    EXPECT_EQ(layout_->rowCount(865), 1);
    EXPECT_EQ(layout_->heightForWidth(865), 212);
    EXPECT_EQ(layout_->minimumSize().width(), 435);
    EXPECT_EQ(layout_->rowCount(600), 2);
    EXPECT_EQ(layout_->heightForWidth(600), 173 + 212);
}

}  // namespace
