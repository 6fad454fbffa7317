#include "form/dialog/TesterSpeedDialog.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// This program lies in a folder without plug-ins, so the speed test plug-in cannot load.
TEST(TesterSpeedDialogNoPluginTest, ALoadFailureIsShownAndTheButtonsAreOff) {
    TesterSpeedDialog dialog;
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("lbResult"))->text().isEmpty());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("pbChooseServer"))->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("pbTestServer"))->isEnabled());
    dialog.findChild<QPushButton*>(QStringLiteral("pbChooseServer"))->click();
}

} // namespace
