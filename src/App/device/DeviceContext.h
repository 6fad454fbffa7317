#pragma once

#include "logic/businessLogic/FunctionImplTypes.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>

#include <atomic>

class BaseSetting;
class DeviceHardwareInfo;
class FunctionImpl;
class IAudioDevice;
class IDeviceFactory;
class IDeviceListener;
class IDeviceLogic;
class SpeakerFuncImpl;
class WebWindow;
struct DeviceIdentification;
struct KeyAction;
struct ProductInfo;

/// The record of one connected device: the handle every listener, logic, dispatcher, engine and
/// window passes around to name the device. Never copied; held by pointer. A context in use
/// goes through `RunEnv::retireContext`, never a plain delete: work still holding a
/// `ContextPin` keeps it until the last pin goes.
class DeviceContext {
public:
    DeviceContext();
    /// Stops the listeners and waits for their threads before anything they use is deleted.
    virtual ~DeviceContext();

    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    /// Stops the listener threads and waits for them; the objects stay until the context goes.
    void stopListeners();

    /// The default unless the product names the word (case ignored, part of a longer word
    /// counts) in its enabled functions (true) or else in its disabled ones (false).
    bool isFunctionEnabled(bool defaultValue, const QString& word) const;
    /// True while the last request started a recording, voice typing, translation typing or
    /// voice search (types 0, 1, 7, 8, 16 with the on bit).
    bool isVoiceFunctionOn() const;
    /// Whether the device is active: one of its voice functions is on.
    bool statusFlag() const { return isVoiceFunctionOn(); }
    /// The pages the device logic preloaded for the product's key actions, in order.
    QList<WebWindow*> keyActionWindows() const;

    IDeviceFactory* factory = nullptr;
    /// 0 pointer, 1 mouse, 2 not set.
    int deviceType = 2;
    /// Owned.
    DeviceHardwareInfo* device = nullptr;
    /// The factory's record; stays valid for the whole run.
    ProductInfo* product = nullptr;
    /// While set, the typing handler keeps recognised text back.
    bool assistantTyping = false;
    /// The record pages, functions and queries read; matching sets it together with `product`.
    ProductInfo* productInfo = nullptr;
    DeviceIdentification* deviceIdent = nullptr;
    KeyAction* selectedAction = nullptr;
    /// Owned by the settings store.
    BaseSetting* setting = nullptr;
    /// Owned.
    IDeviceLogic* logic = nullptr;
    /// Owned: stopped, waited for, then deleted on its thread's event loop.
    IDeviceListener* listener = nullptr;
    /// Owned like `listener`.
    IDeviceListener* systemListener = nullptr;
    /// The device-login token. The device login writes it on the GUI thread while query
    /// workers and REST threads read it: both under the context's token lock.
    QString token() const;
    void setToken(const QString& token);
    /// The account id of the device-login reply; a speech engine prefers it to the hardware
    /// serial when it derives `authId`.
    QString customId;
    /// The speech authorisation id, derived once and kept for the next engines.
    QString authId;
    /// Bytes 10 to 15 of the first valid identification reply, lower-case hexadecimal.
    QString replySerial;
    bool spareFlag = false;
    /// The device's microphone; owned, deleted after the dispatcher.
    IAudioDevice* audioDevice = nullptr;
    /// Owned; its constructor stores itself here.
    FunctionImpl* functionImpl = nullptr;
    /// Not owned.
    SpeakerFuncImpl* speakerFunc = nullptr;
    /// The last request dispatched for the device.
    PelorinActionType messageType = HM_AudioRecord;
    PelorinFunctionFlags flags;
    QString msg;

    /// While set, the translation client refuses to translate.
    bool translateLimited = false;
    /// Byte 1 of this device's last Bluetooth LE frame was not 0; set by its Bluetooth LE
    /// listener, so a USB device's stays false.
    std::atomic<bool> bleFrameFlag{false};
    /// The missing serial of this device's reports was reported once; it is not repeated.
    std::atomic<bool> serialErrorReported{false};

private:
    mutable QMutex m_tokenLock;
    QString m_token;
};

Q_DECLARE_METATYPE(DeviceContext*)
