#include "StandInAsr.h"

#include "StandInCounter.h"

StandInAsr::StandInAsr() { standin::noteCreated("standin.Ostrel"); }

void StandInAsr::sendData(const QByteArray& audio)
{
    emit textMessageReceived(QStringLiteral("{\"bytes\":%1}").arg(audio.size()));
}
