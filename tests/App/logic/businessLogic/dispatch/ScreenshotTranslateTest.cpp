// Screenshot translation through the dispatcher on the built-in overlay (no screenshot plug-in
// here), under Xvfb, with the dispatcher and the overlay's bar compiled with AddressSanitizer
// into the test: the picture the bar hands over is its own local, so a receiver that kept the
// pointer past the signal reads a gone stack frame.
#include "DispatchFixture.h"

#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/client/TranslationClient.h"
#include "support/ScriptedOcr.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

using namespace dispatchtest;

/// Keeps the texts it is asked to translate and answers nothing.
class AskedTranslator : public TranslationClient {
public:
    // Installs itself as the client instance for its lifetime and restores the earlier one on
    // destruction, so the translate requests made during the test land here.
    AskedTranslator() : m_previous(TranslationClient::setInstance(this)) {}
    ~AskedTranslator() override { TranslationClient::setInstance(m_previous); }
    // Records only the text; the completion is never called, so no translation ever comes back to
    // the overlay.
    void translate(QString text, QString, QString, Completion) override { asked << text; }
    QStringList asked;

private:
    TranslationClient* m_previous;
};

// Delivers a mouse move with the left button reported as held, so the overlay sees a drag between
// the press and the release.
void moveTo(QWidget* widget, QPoint pos) {
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Returns the first visible ScreenShotScreen among the top-level widgets, or null while the
// dispatcher has not shown one yet.
ScreenShotScreen* shownOverlay() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<ScreenShotScreen*>(widget))
            if (overlay->isVisible())
                return overlay;
    }
    return nullptr;
}

class ScreenshotTranslateTest : public DispatchFixture {
protected:
    void SetUp() override {
        DispatchFixture::SetUp();
        // Scripts the OCR replies on the fixture's server, so the recognition request is answered
        // and recorded.
        testsupport::scriptOcrService(http.server);
    }
    // Returns the last recorded request whose target contains general_basic, or null until one
    // arrives; the pointer points into the server's request list.
    const testhttp::RecordedRequest* recognition() const {
        const testhttp::RecordedRequest* found = nullptr;
        for (const testhttp::RecordedRequest& r : http.server.requests)
            if (r.target.contains("general_basic"))
                found = &r;
        return found;
    }
};

TEST_F(ScreenshotTranslateTest, TheTranslateButtonSendsACopyOfTheSelectionToRecognition) {
    AskedTranslator translator;
    testsupport::MainWindowCalls window{typingWindowSlots()};
    Device device;
    device.setting->snapshot_ocrLanguage = QStringLiteral("ENG");
    FunctionImpl dispatcher(&window, device.context);
    dispatcher.invokeFunction(HM_ScreenShotTrans, PelorinFunctionFlags(Flag_Off), QString());
    ScreenShotScreen* overlay = nullptr;
    // The overlay appears after the dispatcher call returns, so the test polls for it, then waits
    // until it is exposed before sending any mouse input.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (overlay = shownOverlay()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay));

    const QPoint a(200, 150);
    const QPoint b(500, 400);
    QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, a);
    // The drag runs from (200, 150) to (500, 400), passing the midpoint (350, 275).
    moveTo(overlay, (a + b) / 2);
    moveTo(overlay, b);
    moveTo(overlay, b);
    QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, b);
    // The button is found by object name on the bar; clicking it makes the bar hand over the
    // picture it holds in a local.
    auto* translate = overlay->buttons()->findChild<QPushButton*>(QStringLiteral("btnTranslate"));
    ASSERT_NE(translate, nullptr);
    QTest::mouseClick(translate, Qt::LeftButton);

    ASSERT_TRUE(testsupport::waitUntil([&] { return recognition() != nullptr; }, 10000));
    const testhttp::RecordedRequest* ocr = recognition();
    EXPECT_TRUE(ocr->body.endsWith("&language_type=ENG")) << ocr->body.toStdString();
    // The image is the first form field: its value starts six characters in and ends at the first
    // '&'. It is percent-decoded, then base64-decoded, then parsed as an image.
    const QByteArray field = ocr->body.mid(6, ocr->body.indexOf('&') - 6);
    const QImage sent =
        QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)));
    // 500 − 200 by 400 − 150 gives 300 x 250, so the request carried exactly the selected area.
    EXPECT_EQ(sent.size(), QSize(300, 250));

    TranslationDialog* dialog = overlay->textEdit();
    ASSERT_NE(dialog, nullptr);
    auto* source = dialog->findChild<QTextEdit*>(QStringLiteral("teText"));
    ASSERT_NE(source, nullptr);
    // The scripted OCR lines reach the dialog's source box joined by a comma.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return source->toPlainText() == QStringLiteral("line one,line two"); }, 10000));
    // Escape is sent to end the overlay's session before the test returns.
    QTest::keyClick(overlay, Qt::Key_Escape);
}

} // namespace
