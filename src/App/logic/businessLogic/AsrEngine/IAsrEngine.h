#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class EngineConfig;
class IAsrCallback;
class QNetworkProxy;
class QWebSocket;

/// A cloud speech-recognition engine: takes 16 kHz mono 16-bit PCM and hands back results.
class IAsrEngine : public QObject, public ContextContainer {
    Q_OBJECT
public:
    enum AsrModuleAction { ToStop = 0, ToStart = 1, NoAction = 2 };
    Q_ENUM(AsrModuleAction)
    enum AsrEngineState { Unknown = 0, Connected = 1, Disconnected = 2, Speeking = 3 };
    Q_ENUM(AsrEngineState)

    IAsrEngine(const QString& url, int engineType);
    ~IAsrEngine() override;

    virtual void open() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clean() = 0;
    virtual void sendAudio(QByteArray pcm) = 0;
    virtual QString getContent() = 0;
    /// Takes ownership: the engine deletes its callback with itself.
    virtual void setCallback(IAsrCallback* callback);
    virtual void OnTextMessageReceived(QString msg) = 0;
    virtual QString engineName() = 0;

    int engineType() const { return m_engineType; }
    EngineConfig* engineConfig() const { return m_engineConfig; }
    void setEngineConfig(EngineConfig* config) { m_engineConfig = config; }

    /// A new socket without parent; the caller owns it.
    static QWebSocket* createSocket(const QString& origin);
    /// The bound device's speech auth id, derived once and cached in its context (account id,
    /// else the serial for the Spark record, else the computer's MAC), at least 32 characters;
    /// the backend learns it as the device's account id when the device has none yet.
    QString authId(int kind);
    /// Upper-case hexadecimal of braced UUID texts, cut to `length`; the Telecom service
    /// receives it as a request id, so its "7B…" shape stays.
    static QString randomId(int length);
    /// Whether dictation may ask the service for dynamic correction of earlier words.
    bool wpgsEnabled() const;

    static QString actionText(int action);
    static QString socketErrorText(int error);
    static QString socketStateText(int state);

signals:
    void handleResult(AsrResult result);
    void error(QString from, QString msg);
    void stateChange(AsrEngineState state, QString msg);

protected:
    AsrModuleAction action = NoAction;
    int m_engineType = 0;
    QString url;
    QString appId;
    QString apiKey;
    QString apiSecret;
    EngineConfig* m_engineConfig = nullptr;
    IAsrCallback* callback = nullptr;
    QNetworkProxy* proxy = nullptr;
    /// Seconds; taken from the settings when the engine is made.
    int reconnectInterval = 58;
};
