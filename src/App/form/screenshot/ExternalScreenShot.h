#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ScreenShotInterface;
class TranslationDialog;
class Worker;

/// Screenshot translation through the screenshot plug-in: runs a capture on a worker thread,
/// then recognises the clipboard picture and translates the text in the translation dialog.
class ExternalScreenShot : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// The program's one object, made on first use; while the plug-in cannot be loaded the call
    /// throws and the next one tries again.
    static ExternalScreenShot* instance();

    /// Takes the plug-in through `PluginLoader::screenCapture`; its exceptions leave here.
    ExternalScreenShot();
    ~ExternalScreenShot() override;

    /// Stores the context; the first one also gets the translation dialog, made once.
    void setContext(DeviceContext* context) override;
    /// Starts a capture; ignored while one runs.
    void start();
    bool isRunning() const { return m_running; }
    TranslationDialog* dialog() const { return m_dialog.get(); }
    /// The latest start's worker; null once its thread ended and released it.
    Worker* worker() const { return m_worker.data(); }

    /// Shows the partner's knowledge-base page for the image in the device's partner tab.
    void openKnowledgeBase(const QString& imageUrl);
    /// The bound device's picture page, when it is a mouse device.
    void openPicturePage(const QString& imageUrl);
    /// The same for the device whose page the main window shows.
    static void openCurrentDevicePicturePage(const QString& imageUrl);

public slots:
    void processSnapshot(int actionCode);

private:
    void showRecognised(const QStringList& lines);

    ScreenShotInterface* m_plugin;
    std::unique_ptr<TranslationDialog> m_dialog;
    QPointer<Worker> m_worker;
    bool m_running = false;
};
