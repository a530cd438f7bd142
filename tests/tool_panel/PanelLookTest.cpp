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

// With two cameras at the window's first size, every control of the shown panel is in view: the
// row needs no horizontal scrolling.
TEST_F(PanelLookTest, TwoCamerasFitTheFirstWindowSize) {
    ASSERT_TRUE(useToolFont());
    started("usertype=0\n", 2);
    window_->resize(1217, 808);
    QApplication::processEvents();
    auto* area = window_->findChild<QScrollArea*>("scrollArea");
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    for (CameraPanel* p : window_->panels())
        if (p->isVisible()) {
            EXPECT_EQ(cutTexts(p), QStringList());
        }
    // The window's own camera selector beside the panels.
    EXPECT_EQ(cutTexts(window_->findChild<QGroupBox*>("groupBox_9")), QStringList());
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
