/*
 * Tests the Toast singleton and its ToastDlg: creation and display requested from worker threads,
 * the window form, the title language, level colours, replacing a toast that is showing,
 * suppression, the recorder observer, closing by the close area, placement and focus on screen,
 * resizing, and process exit. Every test reaches the one dialog through
 * Toast::instance()->dialog(), and most hide it at the end so the next starts hidden. Test order
 * matters: the worker-first test relies on running before any other use, and the language test
 * restores an empty text pack for those after it.
 */
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include "LangHelper.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include <thread>

namespace {

ToastDlg* dialog() {
    // Null until the toast has made its dialog; shown() checks for that before asking about
    // visibility.
    return Toast::instance()->dialog();
}

bool shown() {
    return dialog() && dialog()->isVisible();
}

QColor windowColour() {
    return dialog()->palette().color(QPalette::Active, QPalette::Window);
}

void hideToast() {
    // Hides the dialog itself, if one exists.
    if (dialog())
        dialog()->hide();
}

// Declared first on purpose: the program's first use of the toast happens on a worker thread.
TEST(Toast, AFirstUseOnAWorkerBelongsToTheGuiThreadAndShowsThere) {
    // The worker both creates the instance and asks for a toast. After join, the instance must
    // belong to the GUI thread, and the dialog appears there once waitUntil lets events run.
    Toast* made = nullptr;
    std::thread worker([&made] {
        made = Toast::instance();
        made->show(0, QStringLiteral("from a worker first"), 2000);
    });
    worker.join();
    ASSERT_EQ(made, Toast::instance());
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
    ASSERT_TRUE(testsupport::waitUntil(shown));
    EXPECT_EQ(dialog()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("from a worker first"));
    hideToast();
}

TEST(Toast, TheDialogIsAFramelessToolWindowOnTopThatNeverActivates) {
    Toast::instance()->show(0, QStringLiteral("form"), 1000);
    ASSERT_TRUE(shown());
    const Qt::WindowFlags flags = dialog()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Masking with WindowType_Mask checks that the window type is exactly Tool.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(dialog()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("提示!"));
    EXPECT_EQ(dialog()->parentWidget(), nullptr);
    hideToast();
}

TEST(Toast, TheTitleIsInTheLanguageOfTheLoadedTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A pack holding only the key "ts". loadLangJson reads <dir>/en.json, and the toast title is
    // expected to come from it.
    QFile pack(dir.filePath(QStringLiteral("en.json")));
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.write(R"({"ts": "Notice"})");
    pack.close();
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
    Toast::instance()->show(0, QStringLiteral("english"), 1000);
    ASSERT_TRUE(testsupport::waitUntil(shown));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Notice"));
    hideToast();
    // Back to no texts: the defaults again for the cases after this one.
    pack.open(QIODevice::WriteOnly | QIODevice::Truncate);
    pack.write("{}");
    pack.close();
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
}

// Level 0 is grey, 1 is orange, and anything else, 5 and -1 included, is red. All use alpha 200
// and are set in both the active and inactive palette groups.
TEST(Toast, LevelsPickGreyOrangeOrRed) {
    const struct {
        int level;
        QColor colour;
    } cases[] = {{0, QColor(153, 153, 153, 200)},
                 {1, QColor(254, 170, 51, 200)},
                 {2, QColor(255, 81, 81, 200)},
                 {5, QColor(255, 81, 81, 200)},
                 {-1, QColor(255, 81, 81, 200)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Toast::instance()->show(c.level, QStringLiteral("level"), 1000);
        EXPECT_EQ(windowColour(), c.colour);
        EXPECT_EQ(dialog()->palette().color(QPalette::Inactive, QPalette::Window), c.colour);
    }
    hideToast();
}

TEST(Toast, ASecondQuickRequestReplacesTextAndColourKeepsThePlaceAndSetsTheTime) {
    Toast::instance()->show(0, QStringLiteral("first, a long one that must not stay"), 4000);
    ASSERT_TRUE(shown());
    const QPoint place = dialog()->pos();
    QElapsedTimer clock;
    clock.start();
    // The second request arrives while the first is showing. Text and colour switch at once, the
    // position stays, and 400 ms replaces the 4000 ms time.
    Toast::instance()->show(2, QStringLiteral("second"), 400);
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("second"));
    EXPECT_EQ(windowColour(), QColor(255, 81, 81, 200));
    EXPECT_EQ(dialog()->pos(), place);
    // The lower bound below works out to 400 * 95 / 100 - 10 = 370 ms.
    ASSERT_TRUE(testsupport::waitUntil([] { return !shown(); }, 30000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 400 * 95 / 100 - 10);
}

TEST(Toast, AWorkerRequestAppearsOnlyOnceTheEventLoopRan) {
    std::thread worker(
        [] { Toast::instance()->show(1, QStringLiteral("from std::thread"), 2000); });
    worker.join();
    // Right after join the request is only queued, so nothing shows until waitUntil lets the GUI
    // thread process events.
    EXPECT_FALSE(shown());
    ASSERT_TRUE(testsupport::waitUntil(shown));
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("from std::thread"));
    EXPECT_EQ(windowColour(), QColor(254, 170, 51, 200));
    hideToast();
}

TEST(Toast, SuppressedRequestsAreDroppedNotQueued) {
    // Requests made while suppressed are discarded, whether from a worker or the GUI thread.
    // Lifting suppression and running events still shows nothing.
    Toast::instance()->setSuppressed(true);
    std::thread worker([] { Toast::instance()->show(0, QStringLiteral("dropped"), 2000); });
    worker.join();
    Toast::instance()->show(0, QStringLiteral("dropped too"), 2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    Toast::instance()->setSuppressed(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    Toast::instance()->show(0, QStringLiteral("after"), 2000);
    // A request from the GUI thread shows at once, with no event processing needed.
    ASSERT_TRUE(shown());
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("after"));
    hideToast();
}

TEST(Toast, ARequestFromAnyThreadWritesNoLogLine) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    log.clear();
    Toast::instance()->show(0, QStringLiteral("quiet here"), 5000);
    std::thread worker([] { Toast::instance()->show(1, QStringLiteral("quiet there"), 5000); });
    worker.join();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return dialog()->messageLabel()->text() == QStringLiteral("quiet there"); }));
    // LogCapture must hold no line after both the GUI-thread request and the worker's.
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join('\n'));
    hideToast();
}

TEST(Toast, TheObserverSeesEveryRequestThatIsNotDroppedOnTheRequestingThread) {
    testsupport::ToastRecorder& recorder = testsupport::ToastRecorder::instance();
    recorder.clear();
    Toast::instance()->setSuppressed(true);
    // This suppressed request is not recorded, so only the worker's counts before the GUI request.
    Toast::instance()->show(0, QStringLiteral("dropped"), 1000);
    Toast::instance()->setSuppressed(false);
    std::thread worker([] { Toast::instance()->show(1, QStringLiteral("worker"), 2000); });
    worker.join();
    // Seen before the GUI thread ran the queued display step.
    EXPECT_EQ(recorder.count(), 1);
    // count(level, text, ms) counts only records matching all three values.
    EXPECT_EQ(recorder.count(1, QStringLiteral("worker"), 2000), 1);
    Toast::instance()->show(2, QStringLiteral("gui"), 1500);
    EXPECT_EQ(recorder.count(2, QStringLiteral("gui"), 1500), 1);
    EXPECT_EQ(recorder.count(), 2);
    QCoreApplication::processEvents();
    hideToast();
}

TEST(Toast, AReleaseOverTheCloseAreaHidesIt) {
    Toast::instance()->show(0, QStringLiteral("close me"), 5000);
    ASSERT_TRUE(shown());
    QLabel* area = dialog()->closeArea();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press alone leaves the toast shown; it hides on the release.
    QCoreApplication::sendEvent(area, &press);
    EXPECT_TRUE(shown());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(area, &release);
    EXPECT_FALSE(shown());
}

/// A channel of a pixel against the colour drawn straight or blended over black.
bool closeTo(int value, int straight, int alpha) {
    const int blended = straight * alpha / 255;
    return std::abs(value - straight) <= 3 || std::abs(value - blended) <= 3;
}

TEST(Toast, OnScreenItIsCentredInItsColourAndTheFocusStaysWhereItWas) {
    QLineEdit editor;
    editor.setWindowTitle(QStringLiteral("typing here"));
    editor.resize(300, 30);
    editor.move(10, 10);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    // The editor must hold focus before the toast appears, so the later check shows the toast did
    // not take it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor.hasFocus(); }));

    Toast::instance()->show(1, QStringLiteral("a notice over the typing"), 5000);
    ASSERT_TRUE(shown());
    // Let the window system map and paint the toast.
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(editor.hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &editor);

    // The screen under the cursor is where the toast is expected to be centred.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    ASSERT_NE(screen, nullptr);
    // Centred by the toolkit, which moves a dialog up and left by the window frame it
    // expects (10 by 40 pixels when no window manager tells it otherwise).
    const QRect frame = dialog()->frameGeometry();
    const QPoint screenCentre = screen->availableGeometry().center();
    EXPECT_LE(std::abs(frame.center().x() + 10 - screenCentre.x()), 2) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() + 40 - screenCentre.y()), 2) << frame.y();

    const QRect area = dialog()->closeArea()->geometry();
    // Probes one pixel left of the close area's right edge, at half the dialog's height. Grabbing
    // window 0 reads the whole screen, so the colour as composed on screen is what gets compared.
    const QPoint probe = dialog()->mapToGlobal(QPoint(area.right(), dialog()->height() / 2));
    const QImage grab = screen->grabWindow(0, probe.x() - 1, probe.y(), 1, 1).toImage();
    ASSERT_FALSE(grab.isNull());
    const QColor seen = grab.pixelColor(0, 0);
    // levelColor(1) is the orange with alpha 200.
    const QColor orange = ToastDlg::levelColor(1);
    EXPECT_TRUE(closeTo(seen.red(), orange.red(), 200) &&
                closeTo(seen.green(), orange.green(), 200) &&
                closeTo(seen.blue(), orange.blue(), 200))
        << seen.name().toStdString();
    hideToast();
}

TEST(Toast, AfterHidingTheNextOneTakesTheSizeOfItsText) {
    Toast::instance()->show(0, QStringLiteral("short"), 5000);
    // A toast's width follows the text of the request that showed it.
    const int shortWidth = dialog()->width();
    hideToast();
    Toast::instance()->show(0, QStringLiteral("a much, much longer text than the one before"),
                            5000);
    EXPECT_GT(dialog()->width(), shortWidth);
    hideToast();
}

/// Shows a toast, then ends the process as Qt's X11 platform does when its connection breaks:
/// exit() from within the event loop, the application object still in place. Says on standard
/// error whether the dialog was destroyed on the way out.
void showThenExitFromTheEventLoop() {
    // 60000 ms keeps the toast up until the exit.
    Toast::instance()->show(0, QStringLiteral("before the end"), 60000);
    // Exit code 3 marks a toast that never appeared, distinct from the expected 1.
    if (!testsupport::waitUntil(shown))
        std::exit(3);
    // Uses a raw write() to descriptor 2 so the message goes out even during exit; the death test
    // looks for it on standard error.
    QObject::connect(dialog(), &QObject::destroyed, [] {
        const char text[] = "the toast's dialog was destroyed at exit\n";
        (void)!::write(2, text, sizeof text - 1);
    });
    // exit(1) is called from inside the running event loop while the application object still
    // exists.
    QTimer::singleShot(0, [] { std::exit(1); });
    QCoreApplication::exec();
    // Reached only if the event loop returns, giving code 4.
    std::exit(4);
}

// Static destructors run then: none may destroy a widget (the toast's dialog crashed the exit
// under the widget's destructor). The dialog goes with the application object instead.
TEST(ToastDeathTest, AnExitFromTheEventLoopDestroysNoWidget) {
    // The threadsafe style re-runs the test binary for the child, which then starts with fresh
    // static state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only on exit code 1 with no destruction message on standard error.
    EXPECT_EXIT(showThenExitFromTheEventLoop(), ::testing::ExitedWithCode(1),
                ::testing::Not(::testing::HasSubstr("dialog was destroyed")));
}

} // namespace
