#pragma once

#include "IOsHelper.h"

/// The Linux implementation of the OS gateway: X11 hooks, XDG entries, /proc and PulseAudio.
class OsHelperWin : public IOsHelper {
public:
    void registerHotkey(QString name, HotkeyHandler handler) override;
    void unregisterHotkey(QString name) override;
    void setHotkeysPaused(bool paused) override;
    bool is64BitSystem() override;
    QVector<SoftwareInfo> installedSoftware() override;
    bool setAutoStart(bool enable, bool showToast) override;
    bool registerUrlScheme(QString scheme) override;
    bool isAutoStart() override;
    bool IsMicrophoneMuted() override;
    bool CheckMicrophonePermission() override;
    bool isAudioServiceRunning() override;
    bool registryKeyHasValues(QString keyPath) override;
    bool isProcessRunning(QString processName) override;
    bool checkGoogleAsrEnvironment() override;
    QString getEnvVariable(QString name) override;
    bool SetEnvVariable(QString name, QString value) override;
    QStringList dumpAudioInputDevices() override;
    virtual ~OsHelperWin();

    /// Where the URL scheme's handler entry lives.
    static QString urlSchemeEntryPath(const QString& scheme);
    /// The value with any "user:password@" of a URL left out, for log lines.
    static QString withoutCredentials(const QString& value);
    /// The same text with only the password of its user part shown as "***" ("user:***@host").
    static QString withMaskedPassword(const QString& value);
    /// What a log line may show of a variable: nothing of one named like a secret.
    static QString loggableValue(const QString& name, const QString& value);
    /// A proxy text fit for the log: no "user:password@", at most 15 characters (else 14).
    static QString loggableProxy(const QString& proxy);
};
