/*
 * Speech double: every call is logged with its arguments, and each audio chunk is answered at once
 * with a JSON text giving its byte count.
 */
#include "StandInAsr.h"

StandInAsr::StandInAsr() = default;

void StandInAsr::startRecognition() {
    record(QStringLiteral("startRecognition"));
}

void StandInAsr::stopRecognition() {
    record(QStringLiteral("stopRecognition"));
}

void StandInAsr::sendData(const QByteArray& audio) {
    record(QStringLiteral("sendData(%1)").arg(audio.size()));
    emit textMessageReceived(QStringLiteral("{\"bytes\":%1}").arg(audio.size()));
}

void StandInAsr::setSpeechConfig(const QString& key, const QString& region,
                                 const QString& language) {
    record(QStringLiteral("setSpeechConfig(%1,%2,%3)").arg(key, region, language));
}

void StandInAsr::record(const QString& call) {
    // An unset property reads as an empty list, so the first call starts the log.
    setProperty("calls", property("calls").toStringList() << call);
}
