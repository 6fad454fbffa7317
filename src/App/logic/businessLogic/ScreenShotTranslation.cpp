/*
 * Starts a screenshot translation for one device. The plug-in's instance is used when it can be
 * obtained; otherwise a fresh built-in overlay replaces the previous one in the owner's slot. When
 * the overlay emits a Translate picture, the handler copies it to a QImage and queues its
 * recognition on the owner's thread. The recognized lines, joined by commas, go into the overlay's
 * translation panel if the overlay still exists.
 */
#include "logic/businessLogic/ScreenShotTranslation.h"

#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ExternalScreenShot.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "form/screenshot/Worker.h"
#include "logic/client/OcrClient.h"

#include <QPointer>
#include <QWidget>

ScreenShotTranslation::ScreenShotTranslation(QObject* owner,
                                             std::unique_ptr<ScreenShotScreen>& overlay)
    : m_owner(owner), m_screenShotScreen(overlay) {}

void ScreenShotTranslation::start(DeviceContext* context, QWidget* mainWindow) {
    // The screenshot plug-in when it is installed, else the built-in overlay.
    ExternalScreenShot* external = nullptr;
    // Any exception from the plug-in lookup counts as no plug-in, so the built-in overlay is used.
    try {
        external = ExternalScreenShot::instance();
    } catch (...) {
        external = nullptr;
    }
    if (external) {
        external->setContext(context);
        external->start();
        return;
    }
    // The old overlay is destroyed before the new one is built, so at most one exists at a time.
    m_screenShotScreen.reset();
    m_screenShotScreen = std::make_unique<ScreenShotScreen>();
    ScreenShotScreen* overlay = m_screenShotScreen.get();
    overlay->setContext(context);
    if (mainWindow) {
        mainWindow->setFocus();
        // A minimized main window is restored and then hidden; the overlay records this in
        // mainWindowWasMinimized.
        if (mainWindow->isMinimized()) {
            mainWindow->setWindowState(Qt::WindowNoState);
            mainWindow->showNormal();
            mainWindow->hide();
            overlay->mainWindowWasMinimized = true;
        }
    }
    const QString language =
        context->setting ? context->setting->snapshot_ocrLanguage : QStringLiteral("auto");
    QPointer<ScreenShotScreen> guarded(overlay);
    QObject* owner = m_owner;
    // The picture is the emitter's local: it is copied during the signal, and only the
    // recognition of the copy waits for the event loop.
    QObject::connect(
        overlay, &ScreenShotScreen::catchSreenShot, owner,
        [owner, guarded, language](ScreenShotScreen::ActionType type, const QPixmap* image) {
            if (type != ScreenShotScreen::Translate || !image)
                return;
            const QImage picture = image->toImage();
            QMetaObject::invokeMethod(
                owner,
                [guarded, language, picture] {
                    OcrClient::instance()->recognize(
                        picture, language, [guarded](QStringList lines, const QString&, int) {
                            // The overlay may have been replaced or deleted before the OCR answer
                            // arrives; the guard then drops the result.
                            if (!guarded)
                                return;
                            if (TranslationDialog* panel = guarded->textEdit()) {
                                panel->setText(lines.join(QLatin1Char(',')));
                                panel->translate(QString(), QString());
                            }
                        });
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    overlay->showFullScreen();
}
