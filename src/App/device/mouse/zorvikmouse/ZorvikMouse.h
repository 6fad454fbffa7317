#pragma once

#include "device/mouse/common/MouseDevice.h"

#include <atomic>

struct KeyAction;
class ZorvikMouseSetting;

/// The logic of the Zorvik AI mouse: typing and recording keys filtered by the category it
/// reports once per connection, an M key that steps through the favourite functions, and its
/// own five DPI steps.
class ZorvikMouseDevice : public MouseDevice {
    Q_OBJECT
public:
    /// One DPI step: the level byte the mouse reports and writes, and its DPI.
    struct DpiStep {
        int level;
        int dpi;
    };
    static constexpr int kDpiSteps = 5;
    static const DpiStep kDpiTable[kDpiSteps];

    explicit ZorvikMouseDevice(DeviceContext* context);
    ~ZorvikMouseDevice() override;

    /// The pointer's hidden search-page window.
    void preloadPage() override;
    /// A new Zorvik record that types through output mode 4.
    BaseSetting* createSetting() override;
    QString settingKind() override { return QStringLiteral("zorvikmouse"); }
    /// Takes the device's requests away from its dispatcher.
    void unbindDispatcher() override;
    /// Always false.
    bool resolveKey(const KeyEvent& event) override;
    /// The DPI step from byte 4 and, on the first report only, the category from byte 7.
    void statusChanged(const uchar* report, int length) override;
    /// Writes the step of a DPI of the table at once; any other DPI writes nothing.
    void setDpi(int dpi) override;

    /// Asks the main window to show the AI chat window of a key action.
    void showGptDialog(KeyAction* action);
    /// Stops the function of the last switch and starts the next of the favourites.
    void nextMKeyFunction();
    /// The first step whose level byte is at or above the level; a level above the top is
    /// the top step.
    int dpiIndexOf(int level) const;
    void setReadCategory(bool read);
    /// Cycles the M-key function -1, 4, 2 and starts it, stopping the one before.
    void toggleMKeyFunction();
    /// Cycles the stored M-key function and returns the new one.
    int cycleMKeyFunction();

    /// The function the last M-key switch started (-1 before the first).
    int currentMFunction() const { return m_currentMFunction; }

private:
    ZorvikMouseSetting* zorvikSetting() const;
    /// The function after `function` in the cycle -1, 4, 2; any other value counts as -1.
    static int nextInCycle(int function);
    /// The first report's category: the menus the pages hide and the keys that act.
    void applyCategory(int category);
    /// A recording with speech recognition runs on this device.
    bool isRecording() const;
    /// The product's "searchClick" key action, or null.
    KeyAction* searchAction() const;
    /// The number of table steps the DPI operations search.
    int stepCount() const;

    int m_mKeyFunction = -1;
    int m_lastMKeyFunction = -1;
    std::atomic<bool> m_readCategory{true};
    const DpiStep* m_dpiTable = kDpiTable;
    int m_currentMFunction = -1;
};
