/*
 * Checks BrowserSettingsDialog's fixed form and its round trip through the public paramMap.
 * loadSettings turns the "enableGpu" entry into the checkbox state; the ok button writes the
 * checkbox back into the map as "1" or "0", emits updateBrowserSetting with the whole map, logs a
 * debug line and accepts the dialog. Cancel hides it without emitting or touching the map.
 */
#include "form/dialog/BrowserSettingsDialog.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Map = QMap<QString, QString>;

using testsupport::LogCapture;

// The style sheet is compared as one exact string, so any change of spacing or order in it fails
// this test.
TEST(BrowserSettingsDialog, FormCarriesItsNamesAndExactStyle) {
    BrowserSettingsDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("BrowserSettingsDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("软件设置"));
    EXPECT_EQ(
        dialog.styleSheet(),
        QStringLiteral("QDialog#BrowserSettingsDialog {    background-color: #ffffff;}"
                       "QCheckBox#isEnableGpuCheckBox {    color: #007AFF;}"
                       "QPushButton#ok, QPushButton#cancel {    background: none;    border: 1px "
                       "solid #f8811f;    border-radius: 5px;    font-size: 14px;}"
                       "QPushButton#cancel {    border: 1px solid #808080;}"
                       "QPushButton#ok:hover {    color: #f8811f;    border-color: #f8811f;    "
                       "font-size: 14px;}"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->text(),
              QStringLiteral("取消"));
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("buttonsWidget"))->maximumHeight(), 36);
}

TEST(BrowserSettingsDialog, LoadAndConfirmFollowTheMap) {
    // Registering the map type lets QSignalSpy store the signal's map argument so it can be read
    // back with value<Map>().
    qRegisterMetaType<Map>();
    struct Case {
        const char* name;
        Map map;
        bool checkedBefore;
        bool expectChecked;
        Map emitted;
    };
    // The value is read as a number: "yes" unchecks and "010" checks, ok always writes back "1" or
    // "0", other keys survive, and a map without the key leaves the box as it was and then gains
    // the key.
    const Case cases[] = {
        {"on", {{"enableGpu", "1"}}, false, true, {{"enableGpu", "1"}}},
        {"no number", {{"enableGpu", "yes"}}, true, false, {{"enableGpu", "0"}}},
        {"leading zero", {{"enableGpu", "010"}}, false, true, {{"enableGpu", "1"}}},
        {"off keeps others",
         {{"enableGpu", "0"}, {"zoom", "2"}},
         true,
         false,
         {{"enableGpu", "0"}, {"zoom", "2"}}},
        {"empty keeps state", {}, true, true, {{"enableGpu", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserSettingsDialog dialog;
        // Setting the box before loading is what lets the empty-map case show that loadSettings
        // left it alone.
        dialog.gpuCheckBox()->setChecked(c.checkedBefore);
        dialog.paramMap = c.map;
        dialog.loadSettings();
        EXPECT_EQ(dialog.gpuCheckBox()->isChecked(), c.expectChecked);
        // The dialog is shown so that its being hidden after ok is a real observation.
        dialog.show();
        QSignalSpy spy(&dialog, &BrowserSettingsDialog::updateBrowserSetting);
        QStringList debugLines;
        {
            // Debug capture is scoped to the ok click alone, so only the lines that click produces
            // are collected.
            LogCapture::QtMessages debug({QtDebugMsg});
            dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
            debugLines = debug.lines();
        }
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<Map>(), c.emitted);
        EXPECT_EQ(dialog.paramMap, c.emitted);
        EXPECT_TRUE(debugLines.contains(QStringLiteral(" updateBrowserSetting  ok")));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// Unchecking and cancelling emits nothing and leaves paramMap at its loaded value.
TEST(BrowserSettingsDialog, CancelEmitsNothingAndKeepsTheMap) {
    BrowserSettingsDialog dialog;
    dialog.paramMap = {{"enableGpu", "1"}};
    dialog.loadSettings();
    dialog.show();
    QSignalSpy spy(&dialog, &BrowserSettingsDialog::updateBrowserSetting);
    dialog.gpuCheckBox()->setChecked(false);
    dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(dialog.paramMap, (Map{{"enableGpu", "1"}}));
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
