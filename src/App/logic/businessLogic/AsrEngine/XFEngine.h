#pragma once

#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"

/// iFlytek's WebSocket dictation: one signed connection per utterance, Base64 audio in JSON
/// frames, results with optional dynamic correction.
class XFEngine : public WsAsrEngine {
    Q_OBJECT
public:
    XFEngine(const QString& url, const QString& appId, const QString& apiKey,
             const QString& apiSecret);

    void open() override;
    void start() override;
    void stop() override;
    void clean() override;
    QString engineName() override;
    void OnTextMessageReceived(QString msg) override;
    QString buildUrl() override;

    /// The frame template every frame sends whole, from the bound device's settings.
    void buildParams();
    QJsonObject frameTemplate() const { return params; }
    /// The text of the next frame: kind 2 ends the audio; any other kind is status 0 for the
    /// connection's first frame, else 1.
    QString buildFrame(const QByteArray& pcm, int kind);

public slots:
    void OnConnected() override;

protected:
    void writeChunk(const QByteArray& pcm) override;
    void writeEndOfAudio() override;
    QString errorSource() const override;
    bool connectsOnDemand() const override { return true; }
    bool honoursNoWss() const override { return false; }
    bool detailedErrors() const override { return true; }
    bool clearsSentenceOnConnect() const override { return false; }

private:
    void sendFrame(const QByteArray& pcm, int kind);

    bool firstFrameSent = false;
};
