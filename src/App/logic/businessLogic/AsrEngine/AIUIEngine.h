#pragma once

#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"

/// iFlytek's AIUI continuous dictation: one long-lived connection, raw PCM in binary messages,
/// dynamic-correction results folded into sentences.
class AIUIEngine : public WsAsrEngine {
    Q_OBJECT
public:
    AIUIEngine(const QString& url, const QString& appId, const QString& appKey);

    void start() override;
    void stop() override;
    QString engineName() override;
    void OnTextMessageReceived(QString msg) override;
    /// Fills `params` anew and signs them: "param" Base64 of their JSON, "checksum" SHA-256
    /// of app key, time and "param".
    QString buildUrl() override;

    /// The request parameters of the last signed URL.
    QJsonObject requestParams() const { return params; }
    /// The end-of-audio message.
    static QByteArray endMarker();

protected:
    void writeChunk(const QByteArray& pcm) override;
    void writeEndOfAudio() override;
    QString errorSource() const override;
    bool connectsOnDemand() const override { return true; }

private:
    void fillParams();
};
