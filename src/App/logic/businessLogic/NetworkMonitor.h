#pragma once

#include <QObject>
#include <QStringList>
#include <QtGlobal>

// Bearer management is the one Qt 5 source of the system's online state; it is deprecated
// only because Qt 6 drops it.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkSession>

#include <functional>

class QNetworkConfigurationManager;

/// Tells the application whether the computer is online: state changes to one callback, and a
/// probe that resolves two well-known host names.
class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    using StateCallback = std::function<void(bool online)>;
    /// Looks one host name up; true when it gave an address. The system's resolver unless a
    /// test puts its own, so no test sends a look-up off this machine.
    using Resolver = std::function<bool(const QString& host)>;

    /// The one monitor, made on the first call (on the GUI thread) and never destroyed.
    static NetworkMonitor* instance();

    explicit NetworkMonitor(QObject* parent = nullptr);

    void setStateCallback(StateCallback callback);

    /// Blocks while both hosts of the settings are looked up; true when either resolved.
    static bool isOnline();
    /// Looks every host up in order (all of them, always); true when one gave an address.
    static bool anyResolves(const QStringList& hosts);
    /// Replaces the resolver of every probe (also the one-key detection's); an empty one
    /// restores the system's.
    static void setResolver(Resolver resolver);
    /// "/Setting/OnlineCheckHost1" and "/Setting/OnlineCheckHost2", defaulting to the two
    /// search portals' web hosts.
    static QStringList probeHosts();

public slots:
    void onNetworkConfigurationChanged(bool online);
    void onNetworkSessionStateChanged(QNetworkSession::State state);

private:
    QNetworkConfigurationManager* m_manager = nullptr;
    QNetworkSession* m_session = nullptr;
    StateCallback m_callback;
};

QT_WARNING_POP
