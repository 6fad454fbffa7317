#pragma once

#include "device/ContextContainer.h"
#include "device/ContextPin.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class GetWordThread;
class TranslationDialog;
class TranslationDialogEffect;

/// Word-pick translation: while it runs for a device, each text the user highlights in any
/// window shows a small translate icon beside the selection; a click opens the translation.
class GetwordTranslateImpl : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// Loads the word-capture library and binds its entries; 1 on success.
    using Loader = std::function<int()>;

    /// The single object, made on first use on the GUI thread.
    static GetwordTranslateImpl* instance();
    ~GetwordTranslateImpl() override;

    /// Ends the icon's fade-out (the icon was clicked).
    void cancelFade();

    /// Made on the first shown result; never deleted by this object.
    TranslationDialog* dialog() const { return m_dialog; }
    TranslationDialogEffect* effect() const { return m_effect.get(); }
    GetWordThread* captureThread() const { return m_capture.get(); }
    /// Stops word pick when it runs for this device (the device goes away).
    void stopFor(DeviceContext* context);
    /// Replaces the library loader (tests); an empty one restores `getWordLoad`.
    void setLoader(Loader loader);

    /// Where the icon goes for a pick at the point: 10 pixels right of and below it, or 610
    /// left / 310 above when that would leave the screen holding the point.
    static QPoint iconPosition(const QPoint& pick, const QList<QRect>& screens);

    /// The library's callback: stores the point and starts the capture thread.
    static int highlightReadyCallback(std::uint32_t point, std::uint32_t reserved);

public slots:
    void onResult(int x, int y, QString text, QString translatedText);
    void start(DeviceContext* newContext);
    void stop();
    void stopSlot();

private:
    GetwordTranslateImpl();
    /// Hides the dialog and binds it to the device word pick runs for now (or none).
    void releaseDialog(DeviceContext* next);

    TranslationDialog* m_dialog = nullptr;
    // Made in this order; the destructor ends and deletes them before the pin goes.
    std::unique_ptr<TranslationDialogEffect> m_effect;
    std::unique_ptr<GetWordThread> m_capture;
    Loader m_loader;
    /// Keeps the bound device's context (and so the dialog's) while word pick runs; a device
    /// retired meanwhile ends word pick at its next result.
    ContextPin m_pin;
};
