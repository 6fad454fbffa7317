#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

struct AppConfig;
class QWebEngineProfile;

/// The embedded browser's configuration, built once from the settings before any page view
/// exists: storage, user agent, bridge name, Chromium switches and the local page folder.
struct BrowserConfig {
    /// The address the program's pages are loaded from; its folder is <data root>/assets/html.
    static const char* const PageOrigin;
    static constexpr int RemoteDebuggingPort = 9000;

    QString cachePath;
    QString persistentStoragePath;
    QString userAgent;
    int logLevel = 0;
    QString bridgeObjectName;
    /// Off unless "/Debug/EnableRemoteDebugging" is true; then on the loopback address only.
    bool remoteDebugging = false;
    QString remoteDebuggingAddress;
    QColor backgroundColor;
    bool windowlessRendering = false;
    QString locale;
    bool gpu = false;
    /// Switch names without dashes, with their values (empty for none), in order.
    QList<QPair<QString, QString>> switches;
    QString pageFolder;

    /// The configuration of the settings record under the data root.
    static BrowserConfig fromSettings(const AppConfig& config, const QString& dataRoot);
    /// The user agent with the edition mark in it.
    static QString userAgentText();

    /// The switches as one command line for QTWEBENGINE_CHROMIUM_FLAGS; with noSandbox the
    /// sandbox switch too (Chromium refuses to start sandboxed as root).
    QByteArray chromiumFlags(bool noSandbox) const;
    /// Sets the browser's environment; must run before the first profile use.
    void applyEnvironment() const;
    /// Storage, user agent and the page folder on a profile. Defined in the browser module
    /// (form/webview/engine), as profile() and profileStarted() are.
    void applyToProfile(QWebEngineProfile* profile) const;

    /// The configuration applied at start, for the page views made later.
    static const BrowserConfig& current();
    /// Makes `config` current; the browser profile takes it when the first page view asks for
    /// the profile, so a start that shows no page never starts the browser engine.
    static void setCurrent(const BrowserConfig& config);
    /// The profile page views are made on: the default profile, with the current configuration
    /// applied the first time it is asked for after setCurrent. The first call starts the
    /// browser engine (its context and helper processes).
    static QWebEngineProfile* profile();
    /// Whether the engine has been started through profile().
    static bool profileStarted();

private:
    /// Set by setCurrent, taken by profile(): the profile takes the configuration again.
    static bool s_configPending;
};
