/*
 * Runs the real start-up sequence with only its main-window, window-visibility and event-loop
 * steps; every other step is replaced by one that returns no exit code. With startHidden set, the
 * main window stays hidden. On the running loop, the scenario opens and closes each kind of
 * top-level window in five ways, recording each row's name. It then asks the main window to quit.
 * The recorder must show the row names first and then the quit sequence's steps in their fixed
 * order, which proves that no window close started the quit.
 */
#include "WebViewFixture.h"
#include "support/QuitRecorder.h"

#include "RunEnv.h"
#include "form/QuitSequence.h"
#include "form/WebMainWindow.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/WebWindow.h"
#include "startup/StartupSequence.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using testsupport::QuitRecorder;
using testsupport::QuitWatch;

// The start's own steps from the main window to the event loop (the others stood in), hidden
// to the tray: closing any other top-level window of the program, by its close() or by the
// window manager's close event, is no request to end it. The quit sequence alone ends it.
TEST(TrayWindowsQuit, ClosingAnyOtherWindowOfATrayStartLeavesTheProgramToItsQuitSequence) {
    webtest::setUpBrowser();
    QuitRecorder record(QuitRecorder::Leave::EndsEventLoop);
    QuitWatch watch(record);
    // The global flag is saved here and restored after the run, so later tests see its earlier
    // value.
    const bool wasHidden = RunEnv::startHidden;
    // What "-h" leaves for the steps after the command line.
    RunEnv::startHidden = true;

    int argc = 1;
    // argv must be a writable char**, so the name sits in its own buffer; "Tavrel" plus its
    // terminator takes 7 of the 8 bytes.
    char program[8] = "Tavrel";
    char* argv[2] = {program, nullptr};
    StartupSequence sequence(argc, argv);
    const QStringList real = {"main window", "window visibility", "event loop"};
    for (const QStringList& names : {sequence.preGuardStepNames(), sequence.guardedStepNames()})
        for (const QString& name : names)
            if (!real.contains(name))
                sequence.replaceStep(name, [] { return std::optional<int>(); });

    // The close event goes to the native QWindow, the same path the window manager takes, unlike
    // QWidget::close(), which is the other way tested.
    const auto windowManagerClose = [](QWidget* w) {
        QCloseEvent event;
        QCoreApplication::sendEvent(w->windowHandle(), &event);
    };
    const auto ownClose = [](QWidget* w) { w->close(); };
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> close;
    } rows[] = {
        {"page window, close()", [] { return new WebWindow(QString(), QString(), nullptr); },
         ownClose},
        {"page window, window manager", [] { return new WebWindow(QString(), QString(), nullptr); },
         windowManagerClose},
        {"tool dialog, close()", [] { return new BrowserSettingsDialog; }, ownClose},
        {"tool dialog, window manager", [] { return new BrowserSettingsDialog; },
         windowManagerClose},
        {"tool dialog, its own cancel", [] { return new BrowserSettingsDialog; },
         [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }},
    };
    std::vector<std::unique_ptr<QWidget>> windows;
    QPointer<WebMainWindow> window;
    bool scripted = false;
    const auto scenario = [&] {
        window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWindow());
        // An ASSERT inside the lambda only leaves the lambda, which leaves `scripted` false; the
        // check after the run catches that.
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(window->isVisible());
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            windows.emplace_back(row.make());
            QWidget* shown = windows.back().get();
            shown->show();
            // A shown widget gets its window handle only after the platform creates it, and the
            // window-manager close needs that handle.
            ASSERT_TRUE(testsupport::waitUntil([&] { return shown->windowHandle() != nullptr; }));
            row.close(shown);
            // Recording each row name in the same log as the quit steps means any quit step
            // started by this close would appear before the name.
            record.add(QString::fromLatin1(row.name));
            bool delivered = false;
            // Queued events run in posting order, so once this call has run, any event posted
            // while the window was closing has been handled too.
            QMetaObject::invokeMethod(
                qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
            ASSERT_TRUE(testsupport::waitUntil([&] { return delivered; }, 20000));
            EXPECT_FALSE(shown->isVisible());
        }
        scripted = true;
        // Only this call should lead to the quit sequence; the expected list below depends on
        // that.
        window->quitApplication();
    };
    testsupport::runScenarioOnLoop(scenario, scripted);
    // The event-loop step returns 0 once the quit sequence has ended the loop.
    EXPECT_EQ(sequence.run(), 0);
    watch.stop();
    RunEnv::startHidden = wasHidden;
    ASSERT_TRUE(scripted);
    // The quit sequence may still be finishing after the loop returns, so the record is compared
    // only once it has stopped running.
    ASSERT_TRUE(testsupport::waitUntil([] { return !QuitSequence::running(); }));
    QStringList expected;
    for (const auto& row : rows)
        expected << QString::fromLatin1(row.name);
    expected << QStringList{"upgrade service", "registry",     "saveAll",
                            "word capture",    "first opened", "meetings",
                            "saves",           "quit",         "aboutToQuit"};
    EXPECT_EQ(record.all().join(", ").toStdString(), expected.join(", ").toStdString());
    EXPECT_TRUE(window.isNull()) << "the quit deletes the main window";
    // The page windows and dialogs are owned here and deleted only after the loop has ended.
    windows.clear();
    // Clears the quit sequence's state so that a later test can run it again.
    QuitSequence::reset();
}

} // namespace
