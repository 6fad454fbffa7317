/*
 * Builds statistics error events. sendError fills an event with the current version, the OS name,
 * the fixed code "-1", the text, the level's name and the run location. It then logs a debug line
 * and hands the event to StatUtil::sendEvent.
 */
#include "util/LogStat.h"

#include "RunEnv.h"
#include "util/StatUtil.h"
#include "util/UpgradeHelper.h"

#include <QSysInfo>

LogStat* LogStat::instance() {
    static LogStat* const forwarder = new LogStat;
    return forwarder;
}

void LogStat::sendError(const QString& text, int level) {
    StatUtil::ErrorEvent event;
    event.version = UpgradeHelper::instance()->currentVersion();
    event.os = QSysInfo::prettyProductName();
    event.errorCode = QStringLiteral("-1");
    event.errorMessage = text;
    event.errorType = levelName(level);
    event.location = RunEnv::location;
    QLOG_DEBUG() << "send eror event to statistic:" << text;
    StatUtil::sendEvent(event);
}

QString LogStat::levelName(int level) {
    // For example, level 4 gives "error", and level 0 or 6 gives the fallback text.
    switch (level) {
    case 1:
        return QStringLiteral("debug");
    case 2:
        return QStringLiteral("info");
    case 3:
        return QStringLiteral("warn");
    case 4:
        return QStringLiteral("error");
    case 5:
        return QStringLiteral("fatal");
    default:
        return QStringLiteral("unkown");
    }
}
