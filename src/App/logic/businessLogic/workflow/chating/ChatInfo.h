#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVector>

/// One line of a meeting transcript: who spoke, the paragraph's time stamp and the sentence.
struct ChatInfo {
    /// "Me" or "Others".
    QString role;
    /// The paragraph's time stamp in whole seconds since the epoch.
    qint64 time = 0;
    QString text;
    QString tran;

    /// {"role", "text", "time" (integer seconds), "tran"}.
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(ChatInfo)
Q_DECLARE_METATYPE(QVector<ChatInfo>)
