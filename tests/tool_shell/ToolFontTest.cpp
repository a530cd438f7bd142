// The tool's font: installed by the set-up, made the application's font at start, and holding
// every character of the tool's texts, the full-width colon of its labels among them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include "ToolEntry.h"
#include "support/OffscreenApp.h"

TEST(ToolFont, TheToolFontHoldsTheFullWidthColon) {
    qtApp();
    const QFont before = QApplication::font();
    ASSERT_TRUE(useToolFont()) << kToolFontFamily << " is not installed (scripts/install-deps)";
    const QFont font = QApplication::font();
    EXPECT_EQ(QFontInfo(font).family(), kToolFontFamily);
    const QFontMetrics metrics(font);
    for (const QString& text : {QString::fromUtf8("Depth Range\uff1a"),
                                QString::fromUtf8("Color_Map_Max\uff1a"), QString("WDRThreshold1:")})
        for (const QChar ch : text)
            EXPECT_TRUE(metrics.inFont(ch)) << text.toStdString() << " U+" << std::hex << ch.unicode();
    QApplication::setFont(before);
}
