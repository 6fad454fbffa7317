#pragma once

#include "engine/IEngine.h"

#include <QAbstractSocket>
#include <QJsonObject>
#include <QList>
#include <QMutex>

/// The connection machinery both speech engines share: the signed opening under a lock, the
/// audio queue held back while a connection is not ready, the age limit that renews a long
/// connection, the 40 ms pacing of queued audio and the connection slots.
class WebSocketEngine : public IEngine {
    Q_OBJECT
public:
    /// A connection this old (seconds) is ended before more audio goes out.
    static constexpr qint64 kMaxConnectSeconds = 58;
    /// Gap after each queued chunk, so a backlog reaches the service at the pace it was spoken.
    static constexpr int kPacingMs = 40;
    /// More queued chunks than this mean the connection is not coming up.
    static constexpr int kQueueWarnChunks = 20;

    WebSocketEngine(int engineType, const QString& url, const QString& appId, const QString& appKey,
                    const QString& appSecret);
    ~WebSocketEngine() override;

    void open() override {}
    /// `clean`, then `connectIdentifyServer`.
    void start() override;
    void clean() override;
    void sendAudio(const QByteArray& pcm) override;
    QString getContent() override;
    void close() override;
    void setProxy(const QString& proxy) override;

    /// Signs the URL and opens the socket on it.
    void connectIdentifyServer();

    QWebSocket* webSocket() const { return socket; }
    /// The parameters of the last signed URL (AIUI) or the frame template (XF).
    const QJsonObject& requestParams() const { return params; }

public slots:
    virtual void OnConnected();
    virtual void OnUnConnected();
    virtual void OnError(QAbstractSocket::SocketError error) = 0;

protected:
    /// The signed connection URL; each call signs anew.
    virtual QString buildSignedUrl() = 0;
    /// One audio chunk on the wire.
    virtual void sendAudioFrame(const QByteArray& pcm) = 0;
    /// The end of audio on the wire (the age limit's marker).
    virtual void sendEndOfAudio() = 0;
    virtual qint64 maxConnectAge() const { return kMaxConnectSeconds; }
    /// Whether sending, connecting and queueing leave debug lines.
    virtual bool logsTraffic() const { return false; }
    /// Whether the proxy applied by `setProxy` leaves a debug line.
    virtual bool logsProxy() const { return false; }

    /// The socket state, the error and the pending action by their enumerator names.
    QString errorText(const QString& pattern, QAbstractSocket::SocketError error) const;

    QMutex sendMutex;
    QMutex connectMutex;
    QString currentText;
    QString finishedText;
    QList<QByteArray> audioQueue;
    QDateTime connectedAt;
    QWebSocket* socket = nullptr;
    QJsonObject params;
};
