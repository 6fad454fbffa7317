#pragma once

#include <QAudioDeviceInfo>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class DeviceContext;
class KeyInjector;
class QUrl;
class WebWindow;

/// What the device model takes from outside, in one process-wide replaceable set: the
/// clock, the audio inputs and the page windows. The program installs the real ones at
/// start-up; tests swap members and restore them.
class DeviceServices {
public:
    /// What the system says of its Windows version; on other systems nothing is found.
    struct OsVersion {
        /// Older than Windows 10 by the toolkit's own reckoning.
        bool preWindows10 = false;
        /// The version call exists and answered.
        bool found = false;
        int major = 0;
        int minor = 0;
        int build = 0;
    };
    using OsVersionProbe = std::function<OsVersion()>;
    using MacAddress = std::function<QString()>;
    using ToastShow = std::function<void(int level, const QString& text, int msec)>;
    using ForegroundTest = std::function<bool()>;
    using TabCount = std::function<int()>;
    using BrowserOpen = std::function<bool(const QUrl& url)>;

    /// What a chooser shows of one audio input.
    struct AudioInputInfo {
        QString name;
        QStringList codecs;
        QList<int> sampleRates;
        bool isDefault = false;
    };
    using AudioInputInfos = std::function<QList<AudioInputInfo>()>;
    using AudioInputDeviceNames = std::function<QStringList()>;

    using Clock = std::function<qint64()>;
    using AudioInputs = std::function<QList<QAudioDeviceInfo>()>;
    using DefaultAudioInput = std::function<QAudioDeviceInfo()>;
    using PageWindowMaker = std::function<WebWindow*(const QString& url, const QString& mark,
                                                     DeviceContext* context, const QSize& size)>;

    static DeviceServices& instance();

    /// Milliseconds since the epoch.
    Clock currentMSecs;
    /// The audio input devices; may throw, and the caller falls back to the default input.
    AudioInputs audioInputs;
    DefaultAudioInput defaultAudioInput;
    /// The audio inputs by name with what each supports, in the order `audioInputs` lists
    /// them; may throw as it does. Tests put named inputs here.
    AudioInputInfos audioInputNames;
    /// The distinct names of the audio inputs, in no particular order: the OS helper's list
    /// unless a test puts another.
    AudioInputDeviceNames audioInputDeviceNames;
    /// A hidden page window of the given size; the main windows install it. Until then it
    /// makes none and says so once.
    PageWindowMaker createPageWindow;
    OsVersionProbe osVersion;
    /// The hardware address that names this computer to partner pages.
    MacAddress macAddress;
    ToastShow showToast;
    /// Whether the cloud-desktop client has the focus; mouse keys are ignored meanwhile.
    ForegroundTest cloudDesktopInFront;
    /// The number of tabs of the main window's web tab widget. The main windows install it;
    /// called on the GUI thread only; 0 until then.
    TabCount webTabCount;
    /// Opens an address in the system browser (http and https only); called on the GUI thread.
    BrowserOpen openInBrowser;
    /// Not owned; the system's XTest injector unless a test puts another.
    KeyInjector* keyInjector = nullptr;

private:
    DeviceServices();
};
