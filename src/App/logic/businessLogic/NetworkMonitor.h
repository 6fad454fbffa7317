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

    /// The one monitor, made on the first call (on the GUI thread) and never destroyed.
    static NetworkMonitor* instance();

    explicit NetworkMonitor(QObject* parent = nullptr);

    void setStateCallback(StateCallback callback);

    /// Blocks while both hosts of the settings are looked up; true when either resolved.
    static bool isOnline();
    /// Looks every host up in order (all of them, always); true when one gave an address.
    static bool anyResolves(const QStringList& hosts);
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
