#pragma once

#include "MicrosoftAsrHelperInteface.h"

#include "StandInCounter.h"

#include <QStringList>
#include <QtPlugin>

/// Speech plug-in double: answers each audio chunk with one result text, and lists the calls
/// it received in its property "calls" ("setSpeechConfig(key,region,language)", "sendData(n)" …).
class StandInAsr : public MicrosoftAsrHelperInteface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.microsoftasrhelper")
    Q_INTERFACES(MicrosoftAsrHelperInteface)
public:
    StandInAsr();

    void startRecognition() override;
    void stopRecognition() override;
    void sendData(const QByteArray& audio) override;
    void setSpeechConfig(const QString& key, const QString& region,
                         const QString& language) override;

private:
    void record(const QString& call);

    standin::Lifetime m_lifetime{"standin.Ostrel"};
};
