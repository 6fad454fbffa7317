#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

/// One running instance per user: a probe of the running instance's local socket, a lock file
/// for the instance's whole life, and the local server that answers later starts. Socket and
/// lock live in the user's runtime folder; nothing is ever killed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// How long the previous process of a restart may take to end.
    static constexpr int AfterPidWaitMs = 10000;
    static constexpr int ProbeWaitMs = 500;

    /// name: the socket and lock name (the application name); folder: where both live, by
    /// default the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = QString());
    ~SingleInstance() override;

    QString socketPath() const;
    QString lockPath() const;

    /// With "--after-pid <pid>" among the arguments: waits, bounded, until that process (the
    /// one that restarts us) has ended. True when there was nothing to wait for or it ended.
    static bool waitForRestartedProcess(const QStringList& arguments,
                                        int timeoutMs = AfterPidWaitMs);

    /// Asks a running instance: "echo" when started hidden, else "activate". True when it
    /// answered with the word sent (letter case ignored).
    bool probeRunningInstance(bool hidden);
    /// Takes the lock; a lock left by a dead process is taken over. False when a live instance
    /// holds it (it did not answer the probe): the new start must end.
    bool acquireInstanceLock();
    void releaseInstanceLock();

    /// Opens the local server, readable and writable by this user only; a stale socket is
    /// removed first and once more after a failed listen.
    bool listen();
    bool isListening() const;
    /// From now on clients are answered, queued ones first. The window getter names the window
    /// an "activate" shows (it may give null).
    void acceptActivation(std::function<QWidget*()> mainWindow);

    /// Handles one message of a client: "echo" and "activate" (any letter case) are answered
    /// with the bytes received, "activate" also shows the window; the socket is deleted later.
    static void onLocalServerMessage(QLocalSocket* socket, QWidget* mainWindow);

private:
    void onNewConnection();

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<QWidget*()> m_mainWindow;
};
