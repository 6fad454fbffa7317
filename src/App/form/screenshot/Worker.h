#pragma once

#include <QObject>

class ScreenShotInterface;

/// Runs one capture of the screenshot plug-in on a thread of its own, then ends that thread.
class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(ScreenShotInterface* plugin, QObject* parent = nullptr);

public slots:
    /// Calls the plug-in (it may block until the user is done), then quits the current thread.
    void runExternalProgram();

private:
    ScreenShotInterface* m_plugin;
};
