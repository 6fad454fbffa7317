#pragma once

#include "engine/WebSocketEngine.h"

/// The engine of the AIUI service: a SHA-256 checksum signs the URL, raw PCM goes out in
/// binary messages and "--end--" ends the audio.
class AIUIEngine : public WebSocketEngine {
    Q_OBJECT
public:
    AIUIEngine(const QString& url, const QString& appId, const QString& appKey);

    /// Queues or sends the end marker behind the audio, then `ToStop`.
    void stop() override;
    void OnTextMessageReceived(const QString& message) override;
    QString engineName() override;

    /// The signed URL: parameter object, curtime and checksum.
    QString buildUrl();

    int maxConnectSeconds = 58;

public slots:
    void OnConnected() override;
    void OnError(QAbstractSocket::SocketError error) override;

protected:
    QString buildSignedUrl() override { return buildUrl(); }
    void sendAudioFrame(const QByteArray& pcm) override;
    void sendEndOfAudio() override;
    qint64 maxConnectAge() const override { return maxConnectSeconds; }
    bool logsTraffic() const override { return true; }
};
