#include "StandInAsr.h"

StandInAsr::StandInAsr() = default;

void StandInAsr::sendData(const QByteArray& audio) {
    emit textMessageReceived(QStringLiteral("{\"bytes\":%1}").arg(audio.size()));
}
