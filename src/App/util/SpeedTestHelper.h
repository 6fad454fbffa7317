#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <QWidget>

/// Keeps the application server setting usable through the speed-test plug-in and measures
/// the configured proxies through the proxy-test plug-in.
class SpeedTestHelper : public QObject {
    Q_OBJECT
public:
    /// The speech engine record the proxy test connects with.
    struct EngineRecord {
        QString desc;
        int type = 0;
        QString appId;
        QString appKey;
        QString appSecret;
        QString url;
    };
    using EngineLookup = std::function<std::optional<EngineRecord>()>;

    /// The key of that record in the engine catalogue.
    static const char* const ProxyTestEngineKey;
    /// Automatic repetitions of a choice that found no server.
    static constexpr int MaxRetries = 3;

    /// The one helper, made on the first call. When the speed-test plug-in cannot be loaded
    /// the exception reaches the caller and the next call tries again.
    static SpeedTestHelper* instance();
    ~SpeedTestHelper() override;

    /// Resets the repetitions, then chooses a server from "/Setting/ServerList".
    void startChooseServer();
    /// Hands the server list, split at ";" with empty parts kept, to the plug-in.
    void chooseServer();
    /// Resets the repetitions, then tests the stored application server.
    void checkAppServer();
    /// checkAppServer without the reset.
    void testAppServer();
    /// Times the speech connection directly and through each proxy of "/Setting/ProxyList".
    void startProxyTest();
    /// The last timings, proxy to milliseconds; empty while a test runs.
    QMap<QString, qint64> proxyElapsedTimes() const { return m_proxyTimes; }

    /// Closed and deleted at the end of a choice.
    void setBusyWidget(QWidget* widget) { m_busyWidget = widget; }
    /// Where the engine record comes from; by default, and again after an empty lookup, the
    /// engine registry.
    static void setEngineLookup(EngineLookup lookup);
    /// The configuration text handed to the proxy-test plug-in.
    static QString engineConfigText(const EngineRecord& record);
    /// The same text with the app key and secret masked, for the log.
    static QString maskedConfigText(const EngineRecord& record);

public slots:
    void onServerChoosed(QString server);
    void onServerUsable(bool usable);
    void onProxyTestFinished(QMap<QString, qint64>& elaps);

private:
    SpeedTestHelper();
    void closeBusyWidget();

    QPointer<QWidget> m_busyWidget;
    int m_retryCount = 0;
    QMap<QString, qint64> m_proxyTimes;
};
