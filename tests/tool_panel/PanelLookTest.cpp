// How the panel looks on the main window's black strip: a disabled switch is not drawn in the
// bright green of an enabled one, and the empty parameter box shows its edge.
#include <QImage>
#include <functional>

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
    controlWidget& started() {
        writeIni("usertype=173\n");
        controlWidget& panel = startWindow();
        window_->show();
        return panel;
    }
};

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
