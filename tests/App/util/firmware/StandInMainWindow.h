#pragma once

#include <QList>
#include <QObject>

/// Takes the device page's firmware mark by name, as the main window does, and records it.
class StandInMainWindow : public QObject {
    Q_OBJECT
public:
    QList<int> marks;

public slots:
    void showFirmwareUpgrade(int mark) { marks << mark; }
};
