#pragma once

#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"

/// iFlytek's real-time long-form transcription: raw PCM in binary messages, results as JSON text
/// inside the reply's "data".
class XFLongEngine : public WsAsrEngine {
    Q_OBJECT
public:
    XFLongEngine(const QString& url, const QString& appId, const QString& apiKey);

    void start() override;
    void stop() override;
    QString getContent() override;
    QString engineName() override;
    void OnTextMessageReceived(QString msg) override;
    QString buildUrl() override;

    /// The end-of-audio frame, compact JSON.
    static QByteArray endFrame();

protected:
    void writeChunk(const QByteArray& pcm) override;
    void writeEndOfAudio() override;
    QString errorSource() const override;
    bool connectsOnDemand() const override { return false; }
};
