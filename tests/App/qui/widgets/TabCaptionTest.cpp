// Tab captions drawn by the application style sheet: each tab is wide enough for its caption in
// the sheet's font (bold on the current tab) with the sheet's padding and margins.
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/ZTabBar.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Exposes the protected size hint so each tab's width can be read.
class OpenBar : public ZTabBar {
public:
    using ZTabBar::tabSizeHint;
};

// Per sheet, the caption font size in pixels and the padding and margin on each side that the test
// takes the sheet to set.
struct Sheet {
    const char* file;
    int pixels;
    int padding;
    int margin;
};

// One scaler setting: the UI factor and scale factor given to the bar, plus an optional pixel font
// for the bar.
struct Scale {
    double ui;
    double scale;
    int barFontPixels; // the scaler's font for the strip; -1 keeps the default
};

// Width the sheet needs for a caption: its advance in the bar's font at the sheet's pixel size,
// bold when current, plus padding and margin on both sides, so a padding of 24 and margin of 7 add
// 62 pixels.
int drawnWidth(const QFont& barFont, const Sheet& sheet, bool current, const QString& caption) {
    QFont font = barFont;
    font.setPixelSize(sheet.pixels);
    font.setBold(current);
    return QFontMetrics(font).horizontalAdvance(caption) + 2 * (sheet.padding + sheet.margin);
}

} // namespace

// Every tab must be at least as wide as its drawn caption for each sheet, each scale and each
// choice of current tab, since the bold current caption is the widest.
TEST(TabCaptions, EveryCaptionFitsInTheSheetFontAtEveryScale) {
    const Sheet sheets[] = {{":/customization.css", 16, 24, 7},
                            {":/customization_zoom.css", 10, 24, 3},
                            {":/customization_large.css", 36, 60, 7}};
    const Scale scales[] = {{1.0, 1.0, -1}, {1.0, 1.25, 15}, {1.3, 2.0, 13},
                            {1.6, 1.5, 16}, {2.2, 2.0, 18},  {1.8, 3.0, 19}};
    const QStringList captions{QStringLiteral("C++接口测试"), QStringLiteral("云端信息测试"),
                               QStringLiteral("测试验证(生产)"), QStringLiteral("测试验证(开发)")};
    for (const Sheet& sheet : sheets) {
        QUIHelper::setStyle(QString::fromLatin1(sheet.file));
        ASSERT_FALSE(qApp->styleSheet().isEmpty()) << sheet.file;
        for (const Scale& scale : scales) {
            ExTabBar strip;
            strip.setObjectName(QStringLiteral("barWidget"));
            auto* bar = new OpenBar;
            strip.setTabBar(bar);
            for (const QString& caption : captions)
                bar->addTab(caption);
            bar->setUiScaleFactor(scale.ui);
            bar->setScaleFactor(scale.scale);
            if (scale.barFontPixels > 0) {
                QFont font = bar->font();
                font.setPixelSize(scale.barFontPixels);
                bar->setFont(font);
            }
            strip.show();
            for (int current = 0; current < bar->count(); ++current) {
                bar->setCurrentIndex(current);
                for (int i = 0; i < bar->count(); ++i)
                    EXPECT_GE(bar->tabSizeHint(i).width(),
                              drawnWidth(bar->font(), sheet, i == current, bar->tabText(i)))
                        << sheet.file << " ui " << scale.ui << " scale " << scale.scale << " "
                        << bar->tabText(i).toStdString() << (i == current ? " (current)" : "");
            }
        }
    }
    // Clears the application style sheet so later tests start unstyled.
    qApp->setStyleSheet(QString());
}
