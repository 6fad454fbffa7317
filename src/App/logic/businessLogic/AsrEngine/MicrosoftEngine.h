#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <functional>

class MicrosoftAsrHelperInteface;

/// The engine that hands recognition to the speech plug-in and turns its messages into results.
class MicrosoftEngine : public IAsrEngine {
    Q_OBJECT
public:
    /// Whether this system can run the plug-in's recognizer.
    using PlatformCheck = std::function<bool()>;

    /// appKey: the subscription key; appSecret: the service region. On a supported system this
    /// takes the plug-in from the loader and throws what the loader throws.
    MicrosoftEngine(const QString& appKey, const QString& appSecret);
    ~MicrosoftEngine() override;

    void open() override;
    void start() override;
    void stop() override;
    void clean() override;
    void sendAudio(QByteArray pcm) override;
    QString getContent() override;
    void OnTextMessageReceived(QString msg) override;
    QString engineName() override;

    /// Replaces the platform check (tests stand in an old system); null restores the default,
    /// which counts every system this program runs on as supported.
    static void setPlatformCheck(PlatformCheck check);

public slots:
    void OnTextMessageReceivedSlot(QString msg);

private:
    static bool isSupportedSystem();

    /// Owned by the plug-in loader; shared by every engine of this kind.
    MicrosoftAsrHelperInteface* m_plugin = nullptr;
};
