#pragma once

#include "MicrosoftAsrHelperInteface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// Speech plug-in double: answers each audio chunk with one result text.
class StandInAsr : public MicrosoftAsrHelperInteface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.microsoftasrhelper")
    Q_INTERFACES(MicrosoftAsrHelperInteface)
public:
    StandInAsr();

    void startRecognition() override {}
    void stopRecognition() override {}
    void sendData(const QByteArray& audio) override;
    void setSpeechConfig(const QString&, const QString&, const QString&) override {}

private:
    standin::Lifetime m_lifetime{"standin.Ostrel"};
};
