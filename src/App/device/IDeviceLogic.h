#pragma once

#include "logic/businessLogic/FunctionImplTypes.h"
#include "logic/common/HidHelper.h"

#include <QAudioDeviceInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QVariant>

class AudioRecordVO;
class BaseSetting;
class DeviceContext;
class QPainter;
class QStyleOption;
class QWidget;

/// One key press as the device classes resolve it.
struct KeyEvent {
    int clickCount = 0;
    /// Milliseconds between the last two reports of the same key.
    int clickIntervel = 0;
    /// The key byte of the report, or a virtual-key code for keyboard keys.
    int key = 0;
    int modifiers = 0;
    /// An IDeviceLogic::DeviceKeyEvent value.
    int KeyPressStatus = 0;
    /// 1 for events of the system-message listener.
    int source = 0;
};

/// The key counting of one device logic; only the listener thread touches it.
struct KeyEventState {
    /// 0 normal, 1 SDK mode: key events go to an SDK client instead of being resolved.
    int keyMode = 0;
    int lastKeyCode = 0;
    qint64 lastPressTime = 0;
    qint64 lastRepeatTime = 0;
    int clickCount = 0;
    int clickIntervel = 0;
};

/// Base of every device logic: turns one device's reports into function requests. The device
/// context owns it.
class IDeviceLogic : public QObject {
    Q_OBJECT
public:
    enum DeviceKeyEvent { Press_Click = 0, Press_On = 1, Press_Off = 2 };

    /// Parent-less: its owner is the context, not a QObject tree.
    explicit IDeviceLogic(DeviceContext* context);
    ~IDeviceLogic() override;

    DeviceContext* context() const { return m_context; }

    /// Paints the product, link and battery icons of the device's tab; false when the call is
    /// not for a tab of the main tab bar or the device is not known yet.
    virtual bool statusIcon(QStyle::ControlElement element, const QStyleOption* option,
                            QPainter* painter, const QWidget* widget, QVariant tabIndex);
    virtual KeyEventState* keyEventState() = 0;
    /// Writes the device's kind into a recording record.
    virtual bool typeName(int kind, AudioRecordVO* record);
    virtual void preloadPage();
    /// A new settings record of the device's kind; the caller owns it.
    virtual BaseSetting* createSetting();
    /// The `deviceName` of the records `createSetting` makes. The base makes one to find out;
    /// the device kinds know it without building a record.
    virtual QString settingKind();
    /// One key report from the listener; a report of any length is safe.
    virtual void handleData(const uchar* report, int length);
    virtual void unbindDispatcher();
    virtual bool resolveKey(const KeyEvent& event);
    virtual bool handleSdkKey(const KeyEvent& event);
    virtual bool handleShortcut(const KeyEvent& event);
    virtual bool handleKeyValue(const KeyEvent& event);
    virtual bool handleCombineKey(const KeyEvent& event);
    /// Reads the status bytes of a report; the report holds at least 32 bytes.
    virtual void statusChanged(const uchar* report, int length);
    virtual int currentMKeyFunction();
    virtual int mKeyFunctions(bool isShort);
    /// -1 unless the device's record is a mouse record.
    virtual int trKeyFunction(bool isShort);
    virtual int aiKeyFunction(bool isShort);
    virtual int voiceKeyFunction(bool isShort);

    /// The only way a device class requests a function.
    void emitFunction(PelorinActionType action, PelorinFunctionFlags flags, const QString& text);
    /// The microphone of this device, else the default input.
    QAudioDeviceInfo getAudioDevice();
    /// The index of the input whose name holds the configured name, else the product name
    /// (case ignored); -1 when neither fits.
    static int pickAudioInput(const QStringList& names, const QString& configured,
                              const QString& productName);
    QString productName() const;
    KeyEvent makeKeyEvent(int keyCode);
    static QString keyStatusText(const KeyEvent& event);
    static QString keyEventJson(const KeyEvent& event);
    void setKeyMode(int mode);

    /// The battery icon resource for a level; empty below 0.
    static QString batteryIconPath(int battery);

signals:
    void notifyChange(NotifyType type, QVariant oldStatus, QVariant newStatus);
    void invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags, QString msg);
    void dataKey(QString msg);
    void dataVoice(QString msg);

protected:
    /// Records the battery level with the device's link (Bluetooth LE or USB, by how the
    /// device identified, not by the report) and announces the status when it changed.
    void announceStatus(int battery);

    DeviceContext* m_context = nullptr;
    KeyEventState m_keyState;
};
