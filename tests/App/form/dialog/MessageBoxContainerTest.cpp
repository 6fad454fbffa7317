/*
 * Checks two small dialogs through their visible state. CustomMessageBox has a fixed size and
 * default button texts. It emits resultChosen only from its two buttons, and every way of closing
 * it deletes it. ContainerDialog adopts a content widget and takes that widget's size as its own
 * fixed size. The deleted helper flushes deferred deletions, so a box that removes itself can be
 * seen gone through a QPointer.
 */
#include "form/dialog/ContainerDialog.h"
#include "form/dialog/CustomMessageBox.h"
#include "support/TestSupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Polls until the guarded object is destroyed; it returns false if waitUntil gives up first.
bool deleted(const QPointer<QObject>& object) {
    return testsupport::waitUntil([&] {
        // Deletions queued with deleteLater wait as DeferredDelete events, so they are dispatched
        // here on each poll rather than left for a later loop pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

TEST(CustomMessageBox, IsAFixedNonModalBoxWithDefaultButtonTexts) {
    auto* box = new CustomMessageBox(QStringLiteral("产品功能已更新，点击确认后立即完成"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(box->minimumSize(), QSize(300, 150));
    EXPECT_EQ(box->maximumSize(), QSize(300, 150));
    auto* label = box->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("确定"));
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("cancel"))->text(),
              QStringLiteral("取消"));
    // The box is never shown or closed here, so delete-on-close never fires and the test frees it
    // itself.
    delete box;
}

// Each way out: what the box reports, and that it is gone afterwards.
TEST(CustomMessageBox, ButtonsReportOnceAndOtherClosingStaysSilent) {
    // Ok reports true once, Cancel reports false once, and a window close or Escape reports
    // nothing at all.
    enum Way { Ok, Cancel, Close, Escape };
    struct Case {
        const char* name;
        Way way;
        QList<bool> reported;
    };
    const Case cases[] = {
        {"ok", Ok, {true}},
        {"cancel", Cancel, {false}},
        {"close", Close, {}},
        {"escape", Escape, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = new CustomMessageBox(QStringLiteral("?"));
        // QPointer turns null when the box destroys itself, which is the only handle left after
        // any way out.
        QPointer<QObject> alive(box);
        QList<bool> reported;
        QObject::connect(box, &CustomMessageBox::resultChosen,
                         [&reported](bool accepted) { reported << accepted; });
        box->show();
        switch (c.way) {
        case Ok:
            box->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            break;
        case Cancel:
            box->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
            break;
        case Close:
            box->close();
            break;
        case Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        }
        // Deletion is awaited before the reports are compared, so anything emitted while the box
        // goes away is counted too.
        EXPECT_TRUE(deleted(alive));
        EXPECT_EQ(reported, c.reported);
    }
}

TEST(ContainerDialog, TakesTheContentSizeAsItsFixedSize) {
    ContainerDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("ContainerDialog"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.contentLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(dialog.contentLayout()->spacing(), 0);
    auto* content = new QWidget;
    // Sized before handing it over, because the dialog copies the content's current size into both
    // its minimum and maximum, here 640x480.
    content->resize(640, 480);
    dialog.setContentWidget(content);
    EXPECT_EQ(content->parentWidget(), &dialog);
    EXPECT_EQ(dialog.contentLayout()->indexOf(content), 0);
    EXPECT_EQ(dialog.minimumSize(), QSize(640, 480));
    EXPECT_EQ(dialog.maximumSize(), QSize(640, 480));
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(640, 480));

    dialog.setBlankTitle();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  "));
    // Masking with WindowType_Mask isolates the window type from the hint bits checked on the next
    // line.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Drawer);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
}

} // namespace
