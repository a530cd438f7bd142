// Every image that the shell's style sheets and code name loads from the compiled-in resources.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QRegularExpression>

#include "ShellTestSupport.h"
#include "VevozIziveruradEriviz.h"
#include "titlebarWindow.h"

namespace {

// Collects every resource path written as url(:...) in a style sheet. The capture keeps the
// leading colon, so each result can be opened by QImage as it stands; a url without the colon is
// not collected.
QStringList urls(const QString& styleSheet) {
    QStringList found;
    auto it = QRegularExpression(R"(url\((:[^)]+)\))").globalMatch(styleSheet);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

TEST(Resources, NamedImagesLoad) {
    qtApp();
    const char* names[] = {
        "bt_minimize_normal",
        "bt_minimize_press",
        "bt_minimize_selected",
        "bt_maximize_normal",
        "bt_maximize_press",
        "bt_maximize_selected",
        "bt_close_normal",
        "bt_close_press",
        "bt_close_selected",
        "morvex_icon",
        "start",
        "stop",
        "start_disable",
        "stop_disable",
        "DialogBG",
        "secondary_button_normal",
        "secondary_button_selected",
        "install_path_normal",
        "install_path_pressed",
        "install_path_selected",
    };
    for (const char* name : names) {
        // A null image means the name is missing from the compiled-in resources or does not decode
        // as a PNG; streaming the name tells which entry failed.
        const QImage image(QString(":/VevozIziveruradEriviz/Resources/%1.png").arg(name));
        EXPECT_FALSE(image.isNull()) << name;
    }
}

TEST(Resources, EveryStyleSheetImageLoads) {
    qtApp();
    QStringList sheets = {VevozIziveruradEriviz::kDisabledStyle, VevozIziveruradEriviz::kReadyStyle,
                          VevozIziveruradEriviz::kRunningStyle};
    // The window is built only so that its buttons' style sheets join the three state sheets.
    titlebarWindow window;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        sheets << b->styleSheet();
    QStringList all;
    for (const QString& sheet : sheets)
        all << urls(sheet);
    // The total is pinned at 21 images, so a sheet that gains or loses a url fails here even when
    // every image it names loads.
    EXPECT_EQ(all.size(), 3 * 3 + 4 * 3);
    for (const QString& url : all)
        EXPECT_FALSE(QImage(url).isNull()) << url.toStdString();
}

}  // namespace
