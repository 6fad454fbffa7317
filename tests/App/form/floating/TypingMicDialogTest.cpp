// The voice-input hint on the offscreen platform with a fake caret source.

#include "form/floating/TypingMicDialog.h"
#include "LangHelper.h"
#include "form/CurrentScreen.h"
#include "form/floating/AtspiCaretLocator.h"
#include "form/floating/CaretLocator.h"
#include "qui/control/BarVolume.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Answers what the test sets and counts the questions.
class FakeCaret : public CaretLocator {
public:
    // Each call counts as one question; an empty optional stands for no caret found.
    std::optional<QPoint> caretPoint() override {
        ++asked;
        return point;
    }
    std::optional<QPoint> point;
    int asked = 0;
};

class TypingMicDialogTest : public ::testing::Test {
protected:
    // The second constructor argument turns caret following on, as the later dialog built with
    // false shows. The dialog takes ownership of the fake, and caret stays a borrowed pointer that
    // is valid while dialog lives.
    void SetUp() override {
        dialog = std::make_unique<TypingMicDialog>(7, true);
        auto fake = std::make_unique<FakeCaret>();
        caret = fake.get();
        dialog->setCaretLocator(std::move(fake));
    }
    // Resets the cursor and the main window's screen area so no test inherits a position or
    // fallback area from another.
    void TearDown() override {
        QCursor::setPos(0, 0);
        screenAvailableRect = QRect();
    }
    // Where the dialog goes with no caret: 40 px in from the right and bottom of the primary
    // screen's available area, measured with the dialog's own size.
    QPoint corner() const {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return QPoint(area.left() + area.width() - dialog->width() - 40,
                      area.top() + area.height() - dialog->height() - 40);
    }

    std::unique_ptr<TypingMicDialog> dialog;
    FakeCaret* caret = nullptr;
};

TEST_F(TypingMicDialogTest, StandsNextToTheCaretOrInTheCorner) {
    // Starting from an arbitrary spot shows the update moves the dialog even when no caret is
    // known.
    dialog->move(3, 4);
    dialog->timer_updatePostion();
    EXPECT_EQ(dialog->pos(), corner());

    caret->point = QPoint(102, 220);
    dialog->timer_updatePostion();
    // The dialog stands 5 px right of and 20 px below the caret point: 102 + 5 = 107 and 220 + 20
    // = 240.
    EXPECT_EQ(dialog->pos(), QPoint(107, 240));

    // A caret on no screen leaves the strip where it is.
    caret->point = QPoint(50000, 50000);
    dialog->timer_updatePostion();
    EXPECT_EQ(dialog->pos(), QPoint(107, 240));
}

TEST(AtspiCaretEdgeTest, CaretStandsBeforeItsCharacterOrAfterTheLast) {
    // A character of 8 x 16 at (100, 204): the caret before it has its edges at (100, 220).
    const QRect character(100, 204, 8, 16);
    // The edge is the character's left side and bottom: x 100, y 204 + 16 = 220. The previous
    // character does not change it.
    EXPECT_EQ(AtspiCaretLocator::caretEdge(character, QRect(92, 204, 8, 16)), QPoint(100, 220));
    // At the end of the text only the last character has extents: the caret is past it.
    EXPECT_EQ(AtspiCaretLocator::caretEdge(std::nullopt, character), QPoint(108, 220));
    // With neither extent known there is no caret point.
    EXPECT_EQ(AtspiCaretLocator::caretEdge(std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(TypingMicDialogTest, CornerOfTheMainWindowsScreenWhenNoneIsUnderTheMouse) {
    screenAvailableRect = QRect(0, 300, 1200, 900);
    // A cursor on no screen forces the fallback to screenAvailableRect.
    QCursor::setPos(50000, 50000);
    dialog->adjustPosition();
    // Measured from the area's top, so the strip stays on that screen.
    EXPECT_EQ(dialog->pos(), QPoint(1200 - dialog->width() - 40, 1200 - dialog->height() - 40));
}

TEST_F(TypingMicDialogTest, FollowsOnlyWhileShownAndOnlyWhenAsked) {
    caret->point = QPoint(102, 220);
    dialog->setVolume(9);
    // Showing places the dialog at once with a single caret query, starts the 200 ms follow timer
    // and clears the level set before showing.
    dialog->showDialog();
    EXPECT_EQ(caret->asked, 1);
    EXPECT_EQ(dialog->pos(), QPoint(107, 240));
    EXPECT_TRUE(dialog->positionTimer()->isActive());
    EXPECT_EQ(dialog->positionTimer()->interval(), 200);
    EXPECT_EQ(dialog->volume(), 0);
    caret->point = QPoint(300, 310);
    // The timer, not a direct call, must pick up the moved caret; qWaitFor spins the event loop
    // for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->pos() == QPoint(305, 330); }, 5000));

    dialog->updateText(QStringLiteral("recognised"));
    dialog->setVolume(5);
    // Hiding stops the timer, zeroes the level, and hides and empties the text strip, so the next
    // show starts blank.
    dialog->hideDialog();
    EXPECT_FALSE(dialog->positionTimer()->isActive());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->volume(), 0);
    EXPECT_FALSE(dialog->textLabel()->isVisible());
    EXPECT_EQ(dialog->textLabel()->text(), "");

    // Without caret following, showing starts no timer.
    TypingMicDialog still(7, false);
    EXPECT_FALSE(still.followsCaret());
    still.showDialog();
    EXPECT_FALSE(still.positionTimer()->isActive());
    still.hideDialog();
}

TEST_F(TypingMicDialogTest, FunctionTypesSetIconAndMessage) {
    struct Case {
        int type;
        const char* icon;
        const char* message;
    };
    const Case cases[] = {
        {8, "tip_translate.png", "翻译打字"},
        {16, "tip_search.png", "语音搜索"},
        {7, "tip_mic.png", "语音打字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A larger minimum width is set before each known type so that the reset to 200 can be
        // seen.
        dialog->setMinimumWidth(300);
        dialog->setFunctionType(c.type);
        EXPECT_TRUE(dialog->micLabel()->styleSheet().contains(QLatin1String(c.icon)));
        EXPECT_EQ(dialog->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(dialog->minimumWidth(), 200);
    }
    dialog->setFunctionType(16);
    dialog->setMinimumWidth(260);
    // An unknown type 5 brings back the mic icon but keeps the previous message and minimum width,
    // so the search message and 260 stay.
    dialog->setFunctionType(5);
    EXPECT_TRUE(dialog->micLabel()->styleSheet().contains("tip_mic.png"));
    EXPECT_EQ(dialog->message(), "语音搜索");
    EXPECT_EQ(dialog->minimumWidth(), 260);
}

TEST_F(TypingMicDialogTest, VoiceTypingKeyWithItsBlankFindsTheLoadedText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("xx.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The type-7 message is looked up under this key in the loaded language when the dialog is
    // built.
    file.write(R"({"yydazi": "Voice typing"})");
    file.close();
    // The directory is passed with a trailing slash, and the language name is the file's base
    // name.
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("xx"));
    TypingMicDialog typed(7, false);
    EXPECT_EQ(typed.message(), "Voice typing");
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("none"));
}

TEST_F(TypingMicDialogTest, TextStripAndMeter) {
    dialog->show();
    dialog->updateText(QStringLiteral("hello there"));
    EXPECT_TRUE(dialog->textLabel()->isVisible());
    EXPECT_EQ(dialog->textLabel()->text(), "hello there");
    const int tall = dialog->height();
    // An empty text hides the strip, and the dialog shrinks to fit.
    dialog->updateText(QString());
    EXPECT_FALSE(dialog->textLabel()->isVisible());
    EXPECT_LT(dialog->height(), tall);

    struct Case {
        int level;
        int shown;
    };
    // Levels above 20 are held at 20, the meter's step; lower levels pass through unchanged.
    for (const Case& c : {Case{11, 11}, Case{25, 20}, Case{20, 20}, Case{3, 3}}) {
        dialog->setVolume(c.level);
        EXPECT_EQ(dialog->volume(), c.shown) << c.level;
    }
    BarVolume* meter = dialog->volumeMeter();
    EXPECT_EQ(meter->step(), 20);
    EXPECT_FALSE(meter->isHorizontal());
    EXPECT_EQ(meter->barColorEnd(), QColor("#0000FF"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::BypassWindowManagerHint));
    EXPECT_DOUBLE_EQ(dialog->windowOpacity(), 0.8);
    EXPECT_EQ(dialog->maximumWidth(), 400);
}

} // namespace
