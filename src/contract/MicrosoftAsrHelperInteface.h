#pragma once

#include "GorskGlobal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

/// Contract of the speech plug-in: continuous recognition of pushed PCM audio.
class GORSK_EXPORT MicrosoftAsrHelperInteface : public QObject {
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString& text)>;

    MicrosoftAsrHelperInteface();
    ~MicrosoftAsrHelperInteface() override;

    /// Starts with the configuration stored by setSpeechConfig.
    virtual void startRecognition() = 0;
    virtual void stopRecognition() = 0;
    virtual void sendData(const QByteArray& audio) = 0;
    virtual void setSpeechConfig(const QString& key, const QString& region,
                                 const QString& language) = 0;

signals:
    /// One JSON text per recognition result.
    void textMessageReceived(const QString& msg);

protected:
    TextCallback m_textCallback;
};

Q_DECLARE_INTERFACE(MicrosoftAsrHelperInteface, "com.kvel.pelorin.plugins.microsoftasrhelper")
