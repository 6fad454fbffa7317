#pragma once

#include <QObject>
#include <QStringList>

/// Counts the main-window slots the application queries invoke by name.
class MainWindowStandIn : public QObject {
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void onLangChanged() { calls << QStringLiteral("onLangChanged"); }
    void checkCustomVersion(QString version) { calls << QStringLiteral("version ") + version; }
    void updateAreaLanguage() { calls << QStringLiteral("updateAreaLanguage"); }
};
