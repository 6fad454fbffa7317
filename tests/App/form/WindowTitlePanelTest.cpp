/*
 * Builds WindowTitlePanel and checks the fixed look it sets up: title, background, the move
 * property and icon-font characters on its buttons. Further checks cover `setTitle`,
 * `insertWidget` into the panel's horizontal layout and `setIconVisible`. The second case writes
 * language JSON files into a temporary directory with `loadTexts`. Panels built before and after a
 * load show that tooltips come from their exact keys when each panel is constructed.
 */
#include "form/panel/WindowTitlePanel.h"
#include "LangHelper.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file is named after the language code, and LangHelper is given the directory with a trailing
// slash. A failed open returns only from this helper, so the caller goes on.
void loadTexts(const QTemporaryDir& dir, const char* code, const QByteArray& json) {
    QFile file(dir.path() + "/" + code + ".json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    LangHelper::loadLangJson(dir.path() + "/", code);
}

TEST(WindowTitlePanel, TheBarReadsAiWithItsGlyphsStyleAndFixedMoveProperty) {
    WindowTitlePanel panel;
    EXPECT_EQ(panel.objectName(), "WindowTitlePanel");
    EXPECT_EQ(panel.findChild<QLabel*>("lblTitle")->text(), "Ai");
    EXPECT_EQ(panel.property("canMove"), QVariant(false));
    EXPECT_TRUE(panel.autoFillBackground());
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(Qt::white));
    const struct {
        QPushButton* button;
        ushort glyph;
    } glyphs[] = {{panel.btnMin(), 0xE624}, {panel.btnMax(), 0xE64C}, {panel.btnExit(), 0xEB83}};
    for (const auto& g : glyphs) {
        EXPECT_EQ(g.button->text(), QString(QChar(g.glyph)))
            << g.button->objectName().toStdString();
        EXPECT_EQ(g.button->font().pixelSize(), 16) << g.button->objectName().toStdString();
    }
    // The refresh button is drawn from the icon font too: no picture of it ships.
    EXPECT_TRUE(panel.btnRefresh()->styleSheet().isEmpty());
    EXPECT_EQ(panel.btnRefresh()->text(), QString(QChar(0xE8C9)));
    EXPECT_FALSE(panel.btnMax()->autoDefault());

    panel.setTitle("Chat page");
    EXPECT_EQ(panel.findChild<QLabel*>("lblTitle")->text(), "Chat page");
    auto* tools = new QPushButton("tools");
    // The inserted widget lands at index 3 of "horizontalLayout" and pushes the refresh button
    // from 3 to 4.
    panel.insertWidget(3, tools);
    auto* row = panel.findChild<QHBoxLayout*>("horizontalLayout");
    EXPECT_EQ(row->indexOf(tools), 3);
    EXPECT_EQ(row->indexOf(panel.btnRefresh()), 4);
    panel.setIconVisible(false);
    EXPECT_TRUE(panel.findChild<QLabel*>("lblIcon")->isHidden());
}

TEST(WindowTitlePanel, ToolTipsAreReadOnceFromTheirOwnKeys) {
    QTemporaryDir dir;
    // A panel built before any language file is loaded gets the Chinese default tooltips.
    WindowTitlePanel chinese;
    EXPECT_EQ(chinese.btnRefresh()->toolTip(), "刷新");
    EXPECT_EQ(chinese.btnMin()->toolTip(), "最小化");
    EXPECT_EQ(chinese.btnMax()->toolTip(), "最大化");
    EXPECT_EQ(chinese.btnExit()->toolTip(), "关闭");

    loadTexts(dir, "en",
              R"({"i18n_refreshBtn_tips": "Refresh", "i18n_minBtn_tips": "Minimise",
                  "i18n_minBtn_tips_2": "Not this one", "i18n_maxBtfren_tips": "Maximise",
                  "i18n_exitBtfren_tips": "Close"})");
    // After "en" is loaded, each tooltip comes from its exact key, so "i18n_minBtn_tips_2" is
    // never used.
    WindowTitlePanel english;
    EXPECT_EQ(english.btnRefresh()->toolTip(), "Refresh");
    EXPECT_EQ(english.btnMin()->toolTip(), "Minimise");
    EXPECT_EQ(english.btnMax()->toolTip(), "Maximise");
    EXPECT_EQ(english.btnExit()->toolTip(), "Close");

    // Loading "de" afterwards changes neither existing panel, because tooltips are set once when
    // the panel is built.
    loadTexts(dir, "de", R"({"i18n_minBtn_tips": "Minimieren"})");
    EXPECT_EQ(english.btnMin()->toolTip(), "Minimise"); // a later language keeps them
    EXPECT_EQ(chinese.btnMin()->toolTip(), "最小化");
}

} // namespace
