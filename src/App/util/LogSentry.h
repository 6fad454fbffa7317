#pragma once

#include <QObject>

/// Placeholder of an outside error service: its statements are only logged.
class LogSentry : public QObject {
    Q_OBJECT
public:
    /// Forwards nothing: writes a DEBUG line and makes sure the singleton exists.
    class Helper {
    public:
        static void writeToLog();
    };

    static LogSentry* instance();

private:
    LogSentry() = default;
};
