#pragma once

#include <memory>

class DeviceContext;
class QObject;
class QWidget;
class ScreenShotScreen;

/// The screenshot translation of one device: the screenshot plug-in when it is installed, else
/// the built-in overlay, whose picture goes through OCR into the overlay's translation panel.
class ScreenShotTranslation {
public:
    /// `owner` receives the overlay's picture and runs its recognition on its own thread;
    /// `overlay` is the owner's, and holds the built-in overlay of the last screenshot
    /// translation until the next one replaces it. Both outlive this object.
    ScreenShotTranslation(QObject* owner, std::unique_ptr<ScreenShotScreen>& overlay);

    /// `mainWindow` gets the focus and, when minimized, is restored behind the overlay; null
    /// when there is no main window.
    void start(DeviceContext* context, QWidget* mainWindow);

private:
    QObject* m_owner;
    std::unique_ptr<ScreenShotScreen>& m_screenShotScreen;
};
