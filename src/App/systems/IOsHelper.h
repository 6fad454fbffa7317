/*
 * Declares the abstract interface through which the program reaches the operating system. All
 * members but registerUrlScheme are pure virtual, so a concrete helper must implement every one of
 * them, and callers reach the platform only through this interface.
 */
#pragma once

#include "HotkeyHandler.h"
#include "SoftwareInfo.h"

#include <QString>
#include <QStringList>
#include <QVector>

/// The one gateway to the operating system: hot keys, auto start, URL scheme, environment,
/// audio checks, processes and installed programs.
class IOsHelper {
public:
    virtual void registerHotkey(QString name, HotkeyHandler handler) = 0;
    virtual void unregisterHotkey(QString name) = 0;
    virtual void setHotkeysPaused(bool paused) = 0;
    virtual bool is64BitSystem() = 0;
    virtual QVector<SoftwareInfo> installedSoftware() = 0;
    virtual bool setAutoStart(bool enable, bool showToast) = 0;
    // The only member with a body, which returns false, so a helper may leave it out.
    virtual bool registerUrlScheme(QString scheme);
    virtual bool isAutoStart() = 0;
    virtual bool IsMicrophoneMuted() = 0;
    virtual bool CheckMicrophonePermission() = 0;
    virtual bool isAudioServiceRunning() = 0;
    virtual bool registryKeyHasValues(QString keyPath) = 0;
    virtual bool isProcessRunning(QString processName) = 0;
    virtual bool checkGoogleAsrEnvironment() = 0;
    virtual QString getEnvVariable(QString name) = 0;
    virtual bool SetEnvVariable(QString name, QString value) = 0;
    virtual QStringList dumpAudioInputDevices() = 0;
};
