#pragma once

#include "device/IDeviceLogic.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "device/mouse/common/MouseStatus.h"
#include "device/mouse/common/PartnerPageHelper.h"

#include <QByteArray>

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QSize;
class QThread;
class ContextPin;
class TimerWorkThread;
struct KeyAction;
struct ProductInfo;

/// The logic of a smart mouse with voice, translation and AI keys: its settings defaults, the
/// long-press wait, DPI steps, partner pages and assistant hand-over.
class MouseDevice : public IDeviceLogic {
    Q_OBJECT
public:
    explicit MouseDevice(DeviceContext* context);
    /// Cancels a pending long-press wait and joins its thread before the logic goes away.
    ~MouseDevice() override;

    KeyEventState* keyEventState() override;
    bool typeName(int kind, AudioRecordVO* record) override;
    /// A new mouse record with the defaults of this system and of the product.
    BaseSetting* createSetting() override;
    QString settingKind() override { return QStringLiteral("mouse"); }
    /// Key reports and the long-press wait resolve keys one at a time.
    void handleData(const uchar* report, int length) override;
    /// Mouse reports through the model's remap and the key tables; keyboard keys (source 1)
    /// through the typing, translation and search shortcuts. Always false.
    bool resolveKey(const KeyEvent& event) override;
    /// The fixed Control+Alt+Shift combinations the mouse sends, and the bare B key.
    bool handleShortcut(const KeyEvent& event) override;
    /// F7 of a mouse that sends keyboard keys holds typing while it is down; the release of F10
    /// opens the search key's page.
    bool handleKeyValue(const KeyEvent& event) override;
    /// The voice keys while an SDK client owns the keys.
    bool handleSdkKey(const KeyEvent& event) override;
    /// Control+1 and Control+2 of a mouse that sends key combinations; the device is told the
    /// typing state after every keyboard event.
    bool handleCombineKey(const KeyEvent& event) override;
    void unbindDispatcher() override;
    /// Prepares the hidden page windows of the "searchClick" and "translateClick" actions.
    void preloadPage() override;

    /// Opens a key action's page: the main window's AI view, a signed partner address, or the
    /// system browser for an action of "1".
    void openKeyActionPage(KeyAction* action, bool longPress);
    /// Shows a captured picture on the AI page of the "searchClick" action.
    void openPicturePage(int kind, QString image);
    /// What a key with the function 21 does: the AI page and the assistant hand-over.
    void openAiView();
    /// Press of a key with the function 23.
    void startSearchKey();
    /// Release of a key with the function 23.
    void stopSearchKey();
    /// A reduced key table that starts typing or shows how to use the keys. Always false.
    bool resolveBasicKey(const KeyEvent& event);
    /// The end of a long-press wait: resolves the held M key as a long press.
    void onTimeout();

    /// The DPI row, DPI step, the two feature switches, the serial and the battery of a report.
    void statusChanged(const uchar* report, int length) override;
    /// Writes the DPI report of a step of the device's row. Before the first status report it
    /// asks the device to report itself and writes a second later, once the row is known.
    virtual void setDpi(int dpi);
    virtual int currentDpi();
    /// The DPI values of the device's row as decimal texts; safe from any thread.
    virtual QStringList dpis();

    /// Fills the DPI list from the row of the first DPI-type code; later calls do nothing.
    void calculateDpis();
    /// Selects the step of a DPI byte in the row of a DPI-type code and tells the main window
    /// when the step changed since an earlier non-zero byte.
    void applyDpiStatus(uchar dpiType, uchar dpiByte);
    /// `oldBits` is the older protocol's switch byte, `newBits` the newer one's feature byte.
    void updateOpenUrlSwitch(uchar oldBits, uchar newBits);
    void updateLightSwitch(uchar oldBits, uchar newBits);
    /// Whether the device reports its switches in the newer protocol's feature byte; the
    /// open-URL key also counts one more maker.
    bool speaksNewerProtocol(bool forOpenUrl) const;
    /// The DPI report for a DPI of the device's row; empty, with an error, for any other DPI.
    QByteArray dpiCommand(int dpi);
    /// The status as the device pages read it.
    MouseStatus status() const;
    /// Writes the parts of a status a page set (DPI above 0, switches 0 or 1); the device's
    /// next reports update the members.
    void applyStatus(const MouseStatus& status);
    void setLightEnabled(bool enabled);
    void setOpenUrlEnabled(bool enabled);
    void setDeviceMode(bool enabled);
    bool isOpenUrlEnabled() const { return m_enableOpenUrl; }
    bool isLightEnabled() const { return m_enableLight; }
    /// How long a DPI asked before the first status report waits for it.
    static constexpr int kDelayedDpiMSecs = 1000;

    /// The URL to load for the AI page of a customer edition; unchanged for an unknown one.
    QString openPartnerPage(const QString& url, const QString& editionCode);
    /// The URL with a block signed by the salt of this mouse's model.
    QString signPartnerUrl(const QString& url, bool longPress);
    /// The URL with the partner's open key; blocks up to the open-key time limit.
    QString appendOpenKey(const QString& url);

    /// Presses and releases Alt+Shift+Z+X, the chord the assistant program listens for. A
    /// blocked injection is logged each time and shown once per run.
    void sendAssistantChord();
    /// Tells the assistant program on 127.0.0.1:9013 that the AI key was used.
    void sendUdpNotice(int type);
    /// The datagram of a notice: indented JSON of "text" and "type", in GBK.
    static QByteArray udpNoticeBytes(int type);
    static constexpr quint16 kAssistantPort = 9013;

    /// Swaps the key codes the mouse reports mirrored; others pass unchanged.
    static int remapKeyCode(int code) { return MouseKeyTable::remapKeyCode(code); }

    /// Steps the M key's function forward (0x71) or backward (0x72) and asks for it to be
    /// announced; with no function list, asks for a warning instead.
    void switchMKeyFunction(int key);
    /// The typing-state report a combination-key mouse expects, as hexadecimal text.
    static constexpr const char* kTypingOnReport = "0a032401";
    static constexpr const char* kTypingOffReport = "0a032400";

    /// Starts one long-press wait (kLongPressMSecs); the key's release cancels it.
    void startPressTimer();
    /// Ends a pending wait without a long press: the key went up.
    void cancelPressTimer();
    /// The wait itself, on the worker's thread. The pin keeps the device's context while the
    /// wait runs; a context retired meanwhile gets no long press.
    void runPressWait(const ContextPin& pin);
    /// Cancels the pending wait for good and joins every wait thread. A derived logic that
    /// overrides resolveKey calls it first in its own destructor, so no wait reaches a
    /// half-destroyed object.
    void stopPressWaits();
    /// Held around every resolveKey of this device, so a long press is handled exactly once.
    std::recursive_mutex& keyMutex() { return m_keyMutex; }

    /// How long the long-press wait lasts.
    static constexpr int kLongPressMSecs = 500;
    /// Another length for the waits of this device's later presses, for tests: a press that
    /// must not become a long one is timed against a far longer wait, one that must against a
    /// short wait, so a loaded machine cannot turn either.
    void setLongPressMSecs(int msecs) { m_longPressMSecs = msecs; }
    /// The key code a completed wait resolves.
    static constexpr int kLongPressKey = 39;
    /// The M key's release on the models with the long-press wait.
    static constexpr int kLongPressReleaseKey = 40;
    /// Reports of the same key closer than this step the M key's function.
    static constexpr int kSwitchIntervalMSecs = 500;

    /// A wait is in progress.
    std::atomic<bool> is_timerRunning{false};
    /// The last wait ran to its end; key resolution clears it when it consumes the press.
    std::atomic<bool> is_longPress{false};

protected:
    /// Sends a report through the device's listener; nothing without one.
    void writeToDevice(const QByteArray& bytes);

    // Written by the thread that delivers the reports, read by query threads.
    std::atomic<unsigned char> m_dpiType{0xFF};
    std::atomic<int> m_currentDpi{0};
    std::atomic<int> m_dpiIndex{0};
    std::atomic<unsigned char> m_lastDpiByte{0};
    std::atomic<bool> m_statusReady{false};
    /// Guarded by m_dpisMutex.
    QStringList m_dpis;
    mutable std::mutex m_dpisMutex;
    bool m_dpisCalculated = false;
    std::atomic<bool> m_enableOpenUrl{false};
    std::atomic<bool> m_enableLight{false};
    bool m_isTyping = false;
    TimerWorkThread* m_timerWorker = nullptr;
    QThread* m_timerThread = nullptr;

private:
    /// Device id, model, computer id and time, read once per call.
    PartnerPageHelper::DeviceFields partnerFields() const;
    void applyOsVersion(BaseSetting& setting);
    void reapFinishedThreads();
    /// Resolves the held key as a long press; the caller holds the key mutex.
    void resolveHeldKey();

    /// The model's key remap; false when the key ends the resolution here.
    bool remapKey(int& key);
    /// The configured function a row of the key table reads.
    int keyFunction(MouseKeyTable::Function function);
    /// A click's function: the AI view for 21, else its off request with the text.
    void clickKeyFunction(int function, const QString& text);
    void resolveSingleReport(int key);
    void resolveRepeatedReport(int key, int interval);
    void startChat();
    /// The key's function 21 or 23 runs here; any other is requested with the flags and text.
    void pressedKeyFunction(int function, const QString& text);
    void releasedKeyFunction(int function, const QString& text);
    int hardwareModel() const;
    ProductInfo* productRecord() const;
    /// The product's "searchClick" action, or null.
    KeyAction* searchAction() const;
    /// Whether the product describes any key action.
    bool hasKeyActions() const;
    /// Switches the main window to its AI view, in one queued call on the GUI thread; with
    /// whenTabs only when the main window holds a web tab by then.
    static void queueAiView(bool whenTabs);
    /// Shows an address in the main window's AI view, queued to the GUI thread.
    static void queueAiViewUrl(const QString& url);
    /// Opens an address in the system browser, queued to the GUI thread.
    static void queueBrowser(const QString& url);
    /// Stores a new hidden page window in the key action and releases the action's earlier one.
    void preloadWindow(const QString& key, const QString& url, const QString& mark,
                       const QSize& size);
    /// A keyboard key against the three shortcut settings; false when it is none of them.
    bool resolveShortcutKey(const KeyEvent& event);
    /// Starts (0x1) or stops (0x2) a typing action and keeps m_isTyping with it.
    void setTyping(PelorinActionType action, bool start, const QString& startText,
                   const QString& stopText);

    std::recursive_mutex m_keyMutex;
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    bool m_closing = false;
    /// Counts the presses that armed a wait, under m_waitMutex: a wait times only the press
    /// that was current when it began, so a worker that missed its release (the next press had
    /// armed the flag again) cannot fire during a later, shorter press.
    std::uint64_t m_pressNumber = 0;
    std::atomic<int> m_longPressMSecs{kLongPressMSecs};
    /// Threads of earlier waits not yet deleted; only the thread starting waits touches it.
    std::vector<std::unique_ptr<QThread>> m_waitThreads;
};
