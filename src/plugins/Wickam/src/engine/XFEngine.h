#pragma once

#include "engine/WebSocketEngine.h"

/// The engine of the XF dictation service: an HMAC-SHA256 authorization signs the URL and
/// every frame is the JSON parameter object with its status (0 first, 1 on, 2 last) and
/// Base64 audio.
class XFEngine : public WebSocketEngine {
    Q_OBJECT
public:
    XFEngine(const QString& url, const QString& appId, const QString& appKey,
             const QString& appSecret);

    /// Sends the last frame at once, past the queue, then `ToStop`.
    void stop() override;
    void clean() override;
    QString engineName() override;

    /// The URL with authorization, host and the percent-encoded date.
    QString buildAuthUrl();
    /// The frame template: "common", "business" and "data".
    void buildParams();
    void sendFrame(const QByteArray& audio, bool last);

    /// The parts of `langParam` ("language,accent,rlang").
    QString languagePart() const;
    QString accentPart() const;
    QString rlangPart() const;
    /// The date of the signature, in the HTTP form whatever the user's locale.
    static QString httpDate(const QDateTime& time);

    bool firstFrameSent = false;

public slots:
    void OnConnected() override;
    void OnTextMessageReceived(const QString& message) override;
    void OnError(QAbstractSocket::SocketError error) override;

protected:
    QString buildSignedUrl() override;
    void sendAudioFrame(const QByteArray& pcm) override { sendFrame(pcm, false); }
    void sendEndOfAudio() override { sendFrame(QByteArray(), true); }
    bool logsProxy() const override { return true; }
};
