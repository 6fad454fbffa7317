/*
 * Declares the engine: the public overrides, the ready flag and isReady. mayStream returns ready,
 * so the base pump holds all audio until the readiness reply. connectsOnDemand is false, so
 * sendAudio never opens or renews the connection itself; open() and the start-frame path do that.
 */
#pragma once

#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"

#include <QMap>

/// China Telecom's WebSocket recognition: a SHA-256 signed URL, a two-step handshake before
/// audio, and JSON frames with Base64 audio.
class TelecomEngine : public WsAsrEngine {
    Q_OBJECT
public:
    TelecomEngine(const QString& url, const QString& appId, const QString& apiKey,
                  const QString& apiSecret);

    void open() override;
    void start() override;
    void stop() override;
    QString getContent() override;
    QString engineName() override;
    void OnTextMessageReceived(QString msg) override;
    QString buildUrl() override;

    bool isReady() const { return ready; }

public slots:
    void OnConnected() override;

protected:
    void writeChunk(const QByteArray& pcm) override;
    void writeEndOfAudio() override;
    QString errorSource() const override;
    bool connectsOnDemand() const override { return false; }
    bool mayStream() const override { return ready; }

private:
    void sendStartFrame();
    void sendParams();

    bool ready = false;
    QMap<int, QString> codeTexts;
};
