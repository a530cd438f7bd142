// How the panel looks on the main window's black strip: a disabled switch is not drawn in the
// bright green of an enabled one, and the empty parameter box shows its edge.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>

#include "ToolEntry.h"

#include "PanelTestSupport.h"

namespace {

bool anyPixel(const QImage& image, const std::function<bool(QColor)>& test) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (test(argb.pixelColor(x, y))) return true;
    return false;
}

bool brightGreen(QColor c) {
    return c.alpha() > 200 && c.green() >= 100 && c.red() < 40 && c.blue() < 40;
}

class PanelLookTest : public PanelTest {
protected:
    void TearDown() override {
        QApplication::setFont(font_);
        PanelTest::TearDown();
    }
    controlWidget& started(const char* ini = "usertype=173\n", uint32_t cameras = 1) {
        writeIni(ini);
        FakeSdk::instance().setDeviceCounts({cameras});
        controlWidget& panel = startWindow();
        window_->show();
        return panel;
    }
    // The widgets of a panel whose text is drawn narrower than it needs ("name (has < needs)"),
    // or that reach past the right edge of their group ("name past its group").
    static QStringList cutTexts(QWidget* panel) {
        QStringList out;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(panel) || qobject_cast<QGroupBox*>(w)) continue;
            QWidget* group = w->parentWidget();
            while (group && !qobject_cast<QGroupBox*>(group))
                group = group->parentWidget();
            if (group && w->mapTo(group, QPoint(w->width(), 0)).x() > group->contentsRect().right() + 1)
                out << w->objectName() + " past its group";
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) &&
                !qobject_cast<QComboBox*>(w))
                continue;
            if (w->width() < w->sizeHint().width())
                out << QString("%1 (%2 < %3)")
                           .arg(w->objectName())
                           .arg(w->width())
                           .arg(w->sizeHint().width());
        }
        return out;
    }
    const QFont font_ = QApplication::font();
};

// At the tool's font every text of the form fits its widget, the range items of the camera too.
TEST_F(PanelLookTest, EveryTextFitsAtTheToolFont) {
    ASSERT_TRUE(useToolFont());
    controlWidget& panel = started();
    panel.slotMeasuringRange({"Range1 (1-3000mm)", "Range8 (2000-6000mm)"});
    window_->resize(1217, 808);
    QApplication::processEvents();
    EXPECT_EQ(cutTexts(&panel), QStringList());
}

// The shown widgets of a panel that lie outside the scroll area's view ("name out of sight").
QStringList outOfSight(QWidget* panel, QScrollArea* area) {
    QStringList out;
    const QRect view = area->viewport()->rect();
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel)) continue;
        const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        if (!view.contains(r)) out << w->objectName() + " out of sight";
    }
    return out;
}

struct FitCase {
    const char* ini;
    uint32_t cameras;
    QSize window;
    bool formStrip;  // the control strip keeps the form's height (one row of groups)
};

// In the user's and the engineering view, with one camera or two, every control of the shown panel
// is in sight at the window's first size: no horizontal scrolling, nothing below the strip's edge.
// The engineering view's groups take a second row there and one row on a full-HD window.
TEST_F(PanelLookTest, EveryViewFitsTheWindow) {
    ASSERT_TRUE(useToolFont());
    const FitCase cases[] = {
        {"usertype=0\n", 1, {1217, 808}, true},    {"usertype=0\n", 2, {1217, 808}, true},
        {"usertype=173\n", 1, {1217, 808}, false}, {"usertype=173\n", 2, {1217, 808}, false},
        {"usertype=173\n", 2, {1920, 1080}, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.ini) + std::to_string(c.cameras) + " cameras";
        started(c.ini, c.cameras);
        window_->resize(c.window);
        QApplication::processEvents();
        auto* area = window_->findChild<QScrollArea*>("scrollArea");
        ASSERT_NE(area, nullptr);
        EXPECT_LE(area->widget()->width(), area->viewport()->width()) << name;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name;
        for (CameraPanel* p : window_->panels())
            if (p->isVisible()) {
                EXPECT_EQ(cutTexts(p), QStringList()) << name;
                EXPECT_EQ(outOfSight(p, area), QStringList()) << name;
            }
        // The window's own camera selector beside the panels (two cameras).
        auto* selector = window_->findChild<QGroupBox*>("groupBox_9");
        EXPECT_EQ(selector->isVisible(), c.cameras == 2) << name;
        if (selector->isVisible()) {
            EXPECT_EQ(cutTexts(selector), QStringList()) << name;
        }
        auto* strip = window_->findChild<QWidget*>("widget");
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->height() <= 260, c.formStrip) << name << " " << strip->height();
        EXPECT_GE(window_->findChild<QWidget*>("widget_image")->height(), 250) << name;
        EXPECT_EQ(window_->size(), c.window) << name;
        window_.reset();
    }
}

// Maximising the engineering view and back: the groups go to one row and the strip to the form's
// height, then back to two rows, with every control in sight at each size.
TEST_F(PanelLookTest, TheEngineeringViewFollowsTheWindowBothWays) {
    ASSERT_TRUE(useToolFont());
    controlWidget& panel = started("usertype=173\n", 1);
    auto* area = window_->findChild<QScrollArea*>("scrollArea");
    auto* strip = window_->findChild<QWidget*>("widget");
    ASSERT_TRUE(area && strip);
    const std::pair<QSize, bool> steps[] = {
        {{1217, 808}, false}, {{1920, 1080}, true}, {{1217, 808}, false}, {{1920, 1080}, true}};
    for (const auto& [size, oneRow] : steps) {
        window_->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_EQ(strip->height() <= 260, oneRow) << name << " " << strip->height();
        EXPECT_LE(area->viewport()->height(), area->height()) << name;
        EXPECT_EQ(outOfSight(&panel, area), QStringList()) << name;
    }
}

// The second camera's panel, chosen in the selector, is in sight as the first one was.
TEST_F(PanelLookTest, TheSecondCamerasEngineeringViewIsInSight) {
    ASSERT_TRUE(useToolFont());
    started("usertype=173\n", 2);
    window_->resize(1217, 808);
    QApplication::processEvents();
    window_->findChild<QComboBox*>("comboBox_cam")->setCurrentIndex(1);
    QApplication::processEvents();
    CameraPanel* second = window_->panels().value(1);
    ASSERT_TRUE(second && second->isVisible());
    auto* area = window_->findChild<QScrollArea*>("scrollArea");
    EXPECT_EQ(outOfSight(second, area), QStringList());
    EXPECT_EQ(cutTexts(second), QStringList());
}

// Each identity label stands level with its field: their vertical centres within a pixel.
TEST_F(PanelLookTest, TheIdentityLabelsStandLevelWithTheirFields) {
    ASSERT_TRUE(useToolFont());
    for (const char* ini : {"usertype=0\n", "usertype=173\n"}) {
        controlWidget& panel = started(ini);
        window_->resize(1217, 808);
        QApplication::processEvents();
        const std::pair<const char*, const char*> pairs[] = {{"label_sn", "lineEdit_sn"},
                                                             {"label_fwver", "lineEdit_fw"}};
        for (const auto& p : pairs) {
            auto* label = panel.findChild<QLabel*>(p.first);
            auto* field = panel.findChild<QLineEdit*>(p.second);
            ASSERT_TRUE(label && field) << p.first;
            ASSERT_TRUE(label->isVisible() && field->isVisible()) << p.first;
            EXPECT_TRUE(label->alignment() & Qt::AlignVCenter) << p.first;
            const int labelCentre = label->mapTo(&panel, label->rect().center()).y();
            const int fieldCentre = field->mapTo(&panel, field->rect().center()).y();
            EXPECT_LE(std::abs(labelCentre - fieldCentre), 1) << ini << p.first;
        }
        window_.reset();
    }
}

TEST_F(PanelLookTest, ADisabledSwitchIsNotDrawnInTheEnabledGreen) {
    controlWidget& panel = started();
    auto* sw = panel.findChild<QCheckBox*>("TimeFilter");
    ASSERT_NE(sw, nullptr);
    panel.slotPushButtonClicked(true);
    EXPECT_TRUE(anyPixel(sw->grab().toImage(), brightGreen));
    panel.slotPushButtonClicked(false);
    ASSERT_FALSE(sw->isEnabled());
    EXPECT_FALSE(anyPixel(sw->grab().toImage(), brightGreen));
}

TEST_F(PanelLookTest, TheEmptyParameterBoxShowsItsEdge) {
    controlWidget& panel = started();
    panel.slotPushButtonClicked(true);
    auto* box = panel.findChild<QTextEdit*>("paramsTextEdit");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->toPlainText().isEmpty());
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_GT(image.width(), 2);
    EXPECT_TRUE(brightGreen(image.pixelColor(0, image.height() / 2)));
    EXPECT_TRUE(brightGreen(image.pixelColor(image.width() / 2, 0)));
}

}  // namespace
