// The frameless window: the edge and corner table of the cursor calculator, resizing from the edges,
// moving from the title strip, maximise and restore, the title bar's buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "CursorPosCalculator.h"
#include "FramelessHelper.h"
#include "MyTitleBar.h"
#include "ShellTestSupport.h"
#include "ToolSettings.h"
#include "ToolState.h"
#include "titlebarWindow.h"

namespace {

// The cases pin the band limits for a 400x300 frame at (100, 100). Left and top count coordinates
// 100 to 105. Right and bottom count 495 to 500 and 395 to 400, reaching x+width and y+height, one
// past QRect's inclusive right and bottom. A corner point sets both of its edges plus the corner
// flag.
TEST(CursorPosCalculator, EdgeAndCornerTable) {
    // left 100, top 100, right 499, bottom 399 (inclusive); border band 5 pixels.
    const QRect frame(100, 100, 400, 300);
    // Flags are collected in the same order as this legend, so joining them with spaces can be
    // compared directly with the expected string.
    const struct {
        int x, y;
        const char* expected;  // L R T B TL BL TR BR any
    } cases[] = {
        {103, 110, "L"},      {100, 200, "L"},      {105, 200, "L"},      {106, 200, ""},
        {99, 200, ""},        {495, 200, "R"},      {500, 200, "R"},      {494, 200, ""},
        {501, 200, ""},       {300, 100, "T"},      {300, 105, "T"},      {300, 106, ""},
        {300, 395, "B"},      {300, 400, "B"},      {300, 394, ""},       {102, 102, "L T TL"},
        {102, 398, "L B BL"}, {498, 102, "R T TR"}, {498, 398, "R B BR"}, {300, 250, ""},
    };
    for (const auto& c : cases) {
        CursorPosCalculator p;
        p.recalculate(QPoint(c.x, c.y), frame);
        QStringList got;
        if (p.onLeftEdge) got << "L";
        if (p.onRightEdge) got << "R";
        if (p.onTopEdge) got << "T";
        if (p.onBottomEdge) got << "B";
        if (p.onTopLeftEdge) got << "TL";
        if (p.onBottomLeftEdge) got << "BL";
        if (p.onTopRightEdge) got << "TR";
        if (p.onBottomRightEdge) got << "BR";
        EXPECT_EQ(got.join(" "), QString(c.expected)) << c.x << "," << c.y;
        // onEdges must be true exactly when at least one edge or corner flag is set.
        EXPECT_EQ(p.onEdges, !got.isEmpty());
        p.reset();
        // After reset() the calculator must report no edge at all.
        EXPECT_FALSE(p.onEdges || p.onLeftEdge || p.onTopLeftEdge);
    }
}

class FramelessTest : public ::testing::Test {
protected:
    // The helper watches window_, and the title height tells it how many top pixels belong to the
    // moving strip.
    void SetUp() override {
        qtApp();
        helper_ = new FramelessHelper(&window_);
        helper_->activateOn(&window_);
        helper_->setTitleHeight(MyTitleBar::kHeight);
        window_.setGeometry(start_);
        window_.show();
        // Geometry and mapFromGlobal are only meaningful once the window is shown, so every test
        // starts from a visible window.
        ASSERT_TRUE(processUntil([&] { return window_.isVisible(); }));
    }
    void TearDown() override {
        delete helper_;
        // g_windowDragging is a global and would otherwise carry one test's drag state into the
        // next.
        g_windowDragging = false;
    }

    // Builds an event at the global point and its local equivalent in target. Press and move
    // report the button as held. Release reports no button held. A move's own button is NoButton,
    // as Qt sends moves.
    void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint local = target->mapFromGlobal(global);
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    // A single move means each drag changes the geometry in one step.
    void drag(QWidget* target, QPoint from, QPoint to) {
        mouse(target, QEvent::MouseButtonPress, from);
        mouse(target, QEvent::MouseMove, to);
        mouse(target, QEvent::MouseButtonRelease, to);
    }

    QApplication& app_ = qtApp();  // before any widget
    const QRect start_{100, 100, 600, 400};
    titlebarWindow window_;
    FramelessHelper* helper_ = nullptr;
};

// (103, 110) lies in the left band and below the top band. Moving to x 150 puts the left edge at
// 150 while the right side stays at 700, giving width 550. The y movement is ignored.
TEST_F(FramelessTest, PressNearTheLeftEdgeResizesTheLeftEdge) {
    drag(&window_, QPoint(103, 110), QPoint(150, 300));
    EXPECT_EQ(window_.geometry(), QRect(150, 100, 550, 400));
}

// The right and bottom edges land on the cursor as inclusive coordinates. For example,
// bottom-right from (698, 498) to (720, 520) gives width 720 - 100 + 1 = 621 and height 421.
// Top-left from (102, 102) to (120, 130) keeps the far corner at (700, 500), giving 580x370.
TEST_F(FramelessTest, ResizeByEachEdgeAndCorner) {
    const struct {
        QPoint from, to;
        QRect expected;
    } cases[] = {
        {{699, 300}, {749, 300}, {100, 100, 650, 400}},  // right edge
        {{400, 499}, {400, 449}, {100, 100, 600, 350}},  // bottom edge
        {{400, 102}, {400, 80}, {100, 80, 600, 420}},    // top edge
        {{102, 102}, {120, 130}, {120, 130, 580, 370}},  // top-left corner
        {{698, 498}, {720, 520}, {100, 100, 621, 421}},  // bottom-right corner
    };
    for (const auto& c : cases) {
        // Each case starts from the same geometry, so cases do not build on one another.
        window_.setGeometry(start_);
        drag(&window_, c.from, c.to);
        EXPECT_EQ(window_.geometry(), c.expected) << c.from.x() << "," << c.from.y();
    }
}

// Moving the left edge to 900, beyond the right edge at 700, would leave no width. The test
// expects the geometry unchanged.
TEST_F(FramelessTest, DraggingTheLeftEdgePastTheRightLeavesTheWindow) {
    drag(&window_, QPoint(103, 300), QPoint(900, 300));
    EXPECT_EQ(window_.geometry(), start_);
}

// The press at y 120 lies inside the title strip but outside the top resize band, so the window
// moves by the cursor's delta of (50, 30). A press at y 200 is neither strip nor edge.
TEST_F(FramelessTest, TitleStripMovesTheWindowTheRestDoesNot) {
    drag(&window_, QPoint(400, 120), QPoint(450, 150));  // y 20 inside the window
    EXPECT_EQ(window_.geometry(), start_.translated(50, 30));

    window_.setGeometry(start_);
    drag(&window_, QPoint(400, 200), QPoint(450, 250));  // below the title strip
    EXPECT_EQ(window_.geometry(), start_);
}

// Hover alone sets the cursor: horizontal for a side, vertical for top or bottom, FDiag for
// top-left and bottom-right, BDiag for top-right and bottom-left. Once maximised, even a point at
// the left edge keeps the arrow.
TEST_F(FramelessTest, HoverCursorFollowsTheEdgesUnlessMaximised) {
    const struct {
        QPoint global;
        Qt::CursorShape shape;
    } cases[] = {
        {{102, 300}, Qt::SizeHorCursor},   {{400, 498}, Qt::SizeVerCursor}, {{102, 102}, Qt::SizeFDiagCursor},
        {{698, 102}, Qt::SizeBDiagCursor}, {{400, 300}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        mouse(&window_, QEvent::MouseMove, c.global, Qt::NoButton);
        EXPECT_EQ(window_.cursor().shape(), c.shape) << c.global.x() << "," << c.global.y();
    }
    window_.showMaximized();
    // Waits for the maximised state before reading frameGeometry.
    processUntil([&] { return window_.isMaximized(); });
    const QRect max = window_.frameGeometry();
    mouse(&window_, QEvent::MouseMove, QPoint(max.left() + 1, max.center().y()), Qt::NoButton);
    EXPECT_EQ(window_.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FramelessTest, MaximiseThenRestoreGivesTheOldGeometryBack) {
    auto* max = window_.titleBar()->findChild<QPushButton*>("ButtonMax");
    auto* restore = window_.titleBar()->findChild<QPushButton*>("ButtonRestore");
    ASSERT_TRUE(max && restore);
    EXPECT_FALSE(max->isHidden());
    EXPECT_TRUE(restore->isHidden());

    max->click();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected maximised geometry is the available screen area grown by 3 pixels on every
    // side.
    EXPECT_EQ(window_.geometry(), available.adjusted(-3, -3, 3, 3));
    EXPECT_TRUE(max->isHidden());
    EXPECT_FALSE(restore->isHidden());

    restore->click();
    EXPECT_EQ(window_.geometry(), start_);
    EXPECT_FALSE(max->isHidden());
}

// The first double-click maximises and the second restores the starting geometry.
TEST_F(FramelessTest, DoubleClickOnTheTitleBarTwiceDoesTheSame) {
    MyTitleBar* bar = window_.titleBar();
    auto doubleClick = [&] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPoint(200, 10), bar->mapToGlobal(QPoint(200, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    doubleClick();
    EXPECT_NE(window_.geometry(), start_);
    doubleClick();
    EXPECT_EQ(window_.geometry(), start_);
}

// Titlebar drags move the window by the cursor delta, here (40, 20). When maximised, a drag leaves
// the position where maximising put it.
TEST_F(FramelessTest, TitleBarDragsItsWindowUnlessMaximised) {
    MyTitleBar* bar = window_.titleBar();
    drag(bar, QPoint(300, 110), QPoint(340, 130));
    EXPECT_EQ(window_.pos(), start_.topLeft() + QPoint(40, 20));

    bar->findChild<QPushButton*>("ButtonMax")->click();
    const QPoint maximised = window_.pos();
    drag(bar, bar->mapToGlobal(QPoint(300, 10)), bar->mapToGlobal(QPoint(340, 30)));
    EXPECT_EQ(window_.pos(), maximised);
}

// Per this test: type 1 shows minimise, maximise and close; 0 shows minimise and close; 2 shows
// close only; an unlisted 5 is stored as given and also shows close only.
TEST_F(FramelessTest, ButtonTypesShowTheirButtons) {
    MyTitleBar* bar = window_.titleBar();
    auto shown = [&] {
        QStringList names;
        for (const char* n : {"ButtonMin", "ButtonRestore", "ButtonMax", "ButtonClose"})
            if (!bar->findChild<QPushButton*>(n)->isHidden()) names << n;
        return names.join(" ");
    };
    EXPECT_EQ(shown(), "ButtonMin ButtonMax ButtonClose");  // type 1, set by the window
    bar->setButtonType(0);
    EXPECT_EQ(shown(), "ButtonMin ButtonClose");
    bar->setButtonType(2);
    EXPECT_EQ(shown(), "ButtonClose");
    bar->setButtonType(5);
    EXPECT_EQ(bar->buttonType(), 5);
    EXPECT_EQ(shown(), "ButtonClose");
}

TEST_F(FramelessTest, TitleShowsTheVersionAndIcon) {
    // The title is three spaces followed by the version from the settings.
    EXPECT_EQ(window_.titleBar()->titleContent(), "   " + ToolSettings::getInstance()->readVersion());
    EXPECT_EQ(window_.titleBar()->height(), MyTitleBar::kHeight);
    EXPECT_TRUE(window_.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(FramelessTest, TitleShowsMarkupAsWritten) {
    MyTitleBar* bar = window_.titleBar();
    bar->setTitleContent("<b>1.0</b>");
    auto* label = bar->findChild<QLabel*>("TitleContent");
    ASSERT_NE(label, nullptr);
    // The label keeps the raw string whatever its format: the format says how it is drawn.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Read as markup, the title would take only the room of a bold "1.0".
    QLabel written;
    // A plain-text label with the same font and the raw string is the reference. Equal size hints
    // mean the tags are drawn as characters.
    written.setFont(label->font());
    written.setTextFormat(Qt::PlainText);
    written.setText("<b>1.0</b>");
    EXPECT_EQ(label->sizeHint(), written.sizeHint());
}

// For a tool window, the minimise button is expected to hide the window.
TEST(FramelessToolWindow, MinimiseHidesAToolWindow) {
    qtApp();
    titlebarWindow tool;
    tool.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    tool.show();
    tool.onButtonMinClicked();
    EXPECT_TRUE(tool.isHidden());
}

// A helper with no parent on a bare frameless widget. The press at local (150, 10) with the rubber
// band on raises g_windowDragging. The release lowers it and applies the (20, 10) move, landing
// the widget at (120, 110).
TEST(FramelessRubberBand, DragWithARubberBandRaisesTheDragFlag) {
    qtApp();
    QWidget w(nullptr, Qt::FramelessWindowHint);
    w.setGeometry(100, 100, 300, 200);
    w.show();
    FramelessHelper helper;
    helper.activateOn(&w);
    helper.activateOn(&w);  // once only
    helper.setRubberBandOnMove(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(150, 10), QPoint(250, 110), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    EXPECT_TRUE(g_windowDragging.load());
    QMouseEvent move(QEvent::MouseMove, QPoint(170, 20), QPoint(270, 120), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(170, 20), QPoint(270, 120), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    EXPECT_FALSE(g_windowDragging.load());
    EXPECT_EQ(w.pos(), QPoint(120, 110));
}

}  // namespace
