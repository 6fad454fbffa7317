#pragma once

#include <QString>
#include <QtGlobal>

/// The float ball's copy of the running meeting, handed to the meeting page as JSON.
struct FloatBallRecord {
    QString filePath;
    QString title;
    QString content;
    QString id;
    int duration = 0;
    qint64 timestamp = -1;
    /// -1 none, 0 started, 1 text, 2 stopped, 3 saved.
    int status = -1;

    /// Back to the values of a new record.
    void reset() { *this = FloatBallRecord(); }
    /// The seven fields as one compact JSON object, keys in name order.
    QString toJson() const;
};
