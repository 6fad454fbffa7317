#pragma once

#include "engine/AsrResult.h"
#include "engine/NetworkAdapter.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <functional>

class IEngineCallback;
class QWebSocket;

/// A cloud speech-service connection that the proxy tests time and the tester dialog streams
/// audio through; the factory builds one per configured engine type.
class IEngine : public QObject {
    Q_OBJECT
public:
    /// The engine's pending action.
    enum AsrAction { ToStop = 0, ToStart = 1, NoAction = 2 };
    Q_ENUM(AsrAction)
    enum AsrEngineState { Unknown = 0, Connected = 1, Disconnected = 2 };
    Q_ENUM(AsrEngineState)
    // The type comes from a configuration file as an int: with a fixed underlying type every
    // such value is one the enum holds, and the factory turns the unknown ones down.
    enum ASREngineType : int { AIUI = 0, XF_ASR = 1, GOOGLE_ASR = 2, ENGINE_UNKNOWN = 3 };
    Q_ENUM(ASREngineType)

    using Clock = std::function<QDateTime()>;
    using AdapterSource = std::function<QList<NetworkAdapter>()>;

    IEngine(int engineType, const QString& url, const QString& appId, const QString& appKey,
            const QString& appSecret);
    ~IEngine() override;

    virtual void open() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clean() = 0;
    /// One chunk of 16 kHz 16-bit mono PCM.
    virtual void sendAudio(const QByteArray& pcm) = 0;
    virtual QString getContent() = 0;
    /// Takes ownership; a callback set before is deleted.
    virtual void setCallback(IEngineCallback* callback);
    virtual void OnTextMessageReceived(const QString& message) = 0;
    virtual QString engineName() = 0;
    virtual void close() {}
    /// "host" (port 3128) or "host:port"; empty means a direct connection.
    virtual void setProxy(const QString& proxy);
    virtual void setLangParam(const QString& langParam);

    int engineType() const { return m_engineType; }

    /// A new socket (no parent) for the endpoint, with the stored proxy applied.
    QWebSocket* createWebSocket(const QString& origin);
    /// The hardware address of the first adapter that is up, running and not loopback.
    QString getMacAddress();
    /// The 32-character device id the service receives, derived from `getMacAddress`.
    QString authId();

    /// The proxy that a proxy text stands for ("a" → a:3128, "a:8080", "a:" → a:0).
    static QNetworkProxy proxyFromText(const QString& text);
    /// The device id of a hardware-address text.
    static QString authIdFromMac(const QString& mac);

    /// Replace the time source (signatures, connection age) and the adapter list.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setAdapterSource(AdapterSource source) { m_adapters = std::move(source); }

    int action = NoAction;
    QString url;
    QString appId;
    QString appKey;
    QString appSecret;
    IEngineCallback* callback = nullptr;
    QString proxy;
    QString langParam = QStringLiteral("main");

signals:
    void handleResult(AsrResult result);
    void error(QString from, QString msg);
    void stateChange(AsrEngineState state, QString msg);
    void connected();
    void disconnected();

protected:
    QDateTime now() const { return m_clock(); }
    /// Applies the stored proxy to the socket; false when the text is empty.
    bool applyProxy(QWebSocket* socket, bool logIt) const;

private:
    int m_engineType;
    Clock m_clock;
    AdapterSource m_adapters;
};
