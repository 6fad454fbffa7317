// The program's word-capture library under a private X server: xclip sets the PRIMARY selection
// and xdotool drags the pointer, as a user selecting text in another program would.
#include "TranslationStandIns.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "form/dialog/TranslationDialog.h"
#include "form/dialog/TranslationForm.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/getword/GetWordApi.h"
#include "logic/businessLogic/getword/GetWordLoader.h"

#include <QList>
#include <QMutex>
#include <QPoint>
#include <QProcess>
#include <QSemaphore>
#include <QTextEdit>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

QMutex pointsLock;
QList<QPoint> points;
QSemaphore called;

int recordPoint(std::uint32_t point, std::uint32_t) {
    {
        QMutexLocker lock(&pointsLock);
        points << QPoint(int(point & 0xFFFFu), int(point >> 16));
    }
    called.release();
    return 0;
}

/// The point of the next callback, or (-1, -1) when none comes within 5 s.
QPoint nextCallback() {
    if (!called.tryAcquire(1, 5000))
        return QPoint(-1, -1);
    QMutexLocker lock(&pointsLock);
    return points.takeFirst();
}

bool run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    // xclip leaves a child that serves the selection: it must not hold our pipes.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray primary() {
    QProcess p;
    p.start(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary"),
             QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    return p.waitForFinished(10000) ? p.readAllStandardOutput() : QByteArray();
}

/// Another program owns PRIMARY with the text once this returns true. (xclip takes the
/// selection from the process it leaves behind, after it has exited itself.)
bool setPrimary(const QString& text) {
    if (!run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")},
             text.toUtf8()))
        return false;
    return testsupport::waitUntil([&] { return primary() == text.toUtf8(); });
}

bool xdotool(const QStringList& args) {
    return run(QStringLiteral("xdotool"), args);
}

/// Presses the left button at from, moves to to and releases there; with a text, another
/// program takes the PRIMARY selection while the button is down.
bool drag(QPoint from, QPoint to, const QString& text = QString()) {
    const QString one = QStringLiteral("1");
    if (!xdotool(
            {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())}) ||
        !xdotool({QStringLiteral("mousedown"), one}) ||
        !xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}))
        return false;
    if (!text.isNull() && !setPrimary(text))
        return false;
    return xdotool({QStringLiteral("mouseup"), one});
}

class GetWordLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getWordLoadFrom(QStringLiteral(GETWORD_LIBRARY)), 1);
        getWordApi.SetDelay(50);
        ASSERT_EQ(getWordApi.SetHighlightReadyCallback(&recordPoint), 1);
        ASSERT_EQ(getWordApi.EnableHighlightCapture(1), 1);
        LogCapture::instance().clear();
    }
    void TearDown() override {
        if (getWordApi.module) {
            getWordApi.EnableHighlightCapture(0);
            getWordApi.RemoveHighlightReadyCallback(&recordPoint);
            getWordUnload();
        }
        called.tryAcquire(called.available());
        QMutexLocker lock(&pointsLock);
        points.clear();
    }
};

TEST_F(GetWordLibraryTest, ASelectingDragCallsBackOnceAtThePointer) {
    ASSERT_TRUE(drag({100, 100}, {300, 200}, QStringLiteral("hello")));
    EXPECT_EQ(nextCallback(), QPoint(300, 200));
    // A click and a drag that select nothing: no callback, so the next one is the drag after.
    ASSERT_TRUE(drag({50, 60}, {50, 60}));
    ASSERT_TRUE(drag({60, 70}, {200, 90}));
    ASSERT_TRUE(drag({10, 20}, {400, 250}, QStringLiteral("again")));
    EXPECT_EQ(nextCallback(), QPoint(400, 250));
    EXPECT_EQ(called.available(), 0);
}

// A drag that selects nothing, then the next drag's press and selection while the first
// release still waits for an owner change: the change is the second drag's, not the first's.
TEST_F(GetWordLibraryTest, ASelectionMadeWhileAnEarlierReleaseWaitsCountsForItsOwnDrag) {
    getWordApi.SetDelay(1500);
    ASSERT_TRUE(drag({60, 70}, {200, 90}));
    const QString one = QStringLiteral("1");
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("20")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), one}));
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("250")}));
    ASSERT_TRUE(setPrimary(QStringLiteral("again")));
    // Past the first release's wait, with the second button still down: no callback for it.
    EXPECT_FALSE(called.tryAcquire(1, 2500));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), one}));
    EXPECT_EQ(nextCallback(), QPoint(400, 250));
    EXPECT_EQ(called.available(), 0);
}

TEST_F(GetWordLibraryTest, HighlightedTextComesAsUtf16ChineseIncluded) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"latin", QStringLiteral("selected words")},
        {"chinese and latin", QStringLiteral("划词翻译 word pick")},
        {"beyond the basic plane", QStringLiteral("𠀀 ok")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setPrimary(c.text));
        char16_t* text = nullptr;
        ASSERT_EQ(getWordApi.GetHighlightText2(10, 10, &text), 1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(QString::fromUtf16(text), c.text);
    }
    // An empty selection delivers nothing.
    ASSERT_TRUE(setPrimary(QString::fromLatin1("")));
    char16_t* text = reinterpret_cast<char16_t*>(this);
    EXPECT_EQ(getWordApi.GetHighlightText2(10, 10, &text), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(GetWordLibraryTest, NoCallbackWhileCaptureIsOff) {
    ASSERT_EQ(getWordApi.EnableHighlightCapture(0), 1);
    ASSERT_TRUE(drag({100, 100}, {120, 130}, QStringLiteral("off")));
    ASSERT_EQ(getWordApi.EnableHighlightCapture(1), 1);
    ASSERT_TRUE(drag({100, 100}, {220, 230}, QStringLiteral("on")));
    EXPECT_EQ(nextCallback(), QPoint(220, 230));
    EXPECT_EQ(called.available(), 0);
}

TEST_F(GetWordLibraryTest, TheWordUnderTheCursorIsEmptyAndSaidOnce) {
    char16_t* text = reinterpret_cast<char16_t*>(this);
    EXPECT_EQ(getWordApi.GetString(10, 10, &text), 0);
    EXPECT_EQ(text, nullptr);
    int caret = 0;
    text = reinterpret_cast<char16_t*>(this);
    EXPECT_EQ(getWordApi.GetString2(10, 10, &text, &caret), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(caret, -1);
    text = reinterpret_cast<char16_t*>(this);
    EXPECT_EQ(getWordApi.GetRectString(0, 0, 100, 100, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(LogCapture::instance().matching("not available on this platform").size(), 1);
}

TEST_F(GetWordLibraryTest, EndToEndTheIconShowsNearThePointer) {
    // Word pick loads and drives the library itself.
    getWordApi.EnableHighlightCapture(0);
    getWordApi.RemoveHighlightReadyCallback(&recordPoint);
    getWordUnload();

    transtest::bindCatalogue();
    Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
    static transtest::Device device; // the dialog, once made, keeps it
    device.setting.getword_tranFromLanguage = QStringLiteral("auto");
    device.setting.getword_tranToLanguage = QStringLiteral("en");
    GetwordTranslateImpl* impl = GetwordTranslateImpl::instance();
    impl->setLoader([] { return getWordLoadFrom(QStringLiteral(GETWORD_LIBRARY)); });
    impl->start(&device.context);
    ASSERT_EQ(impl->context(), &device.context);

    const QString picked = QStringLiteral("端到端 end to end");
    ASSERT_TRUE(drag({200, 180}, {300, 200}, picked));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return impl->dialog() && impl->dialog()->isVisible() &&
               impl->dialog()->form()->teText->toPlainText() == picked;
    }));
    EXPECT_EQ(impl->dialog()->pos(), QPoint(310, 210));
    impl->stop();
    impl->setLoader({});
    EXPECT_EQ(getWordApi.module, nullptr);
}

} // namespace
