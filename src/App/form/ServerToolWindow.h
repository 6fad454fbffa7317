#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;
class QStringListModel;
class SocketHelper;
class SystemEventSource;
namespace Ui {
class ServerToolWindow;
}

/// The SDK mode's monitoring window: the clients of the two local socket servers, the last
/// message and data block sent through them, the log and the documentation, a tray icon of its
/// own, and the same quit sequence and device rescans as the main window.
class ServerToolWindow : public QMainWindow {
    Q_OBJECT
public:
    /// With no helper the program's `SocketHelper`, with no event source the Linux one.
    explicit ServerToolWindow(QWidget* parent = nullptr, SocketHelper* helper = nullptr,
                              std::unique_ptr<SystemEventSource> events = nullptr);
    ~ServerToolWindow() override;

    QStringListModel* clientModel() const { return m_clients; }
    QString messageText() const;
    QString dataText() const;
    QMenu* trayMenu() const { return m_trayMenu; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    SystemEventSource* systemEvents() const { return m_events; }
    /// A device change: debounced, it scans HID at once.
    void onDevicesChanged();
    /// The lines a documentation button press shows when no address is configured.
    static const char* const NotConfigured;

public slots:
    void openTriggered(bool checked);
    void quitApplication(bool checked);
    void activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void on_btnOpenLog_clicked();
    void on_btnOpenAppList_clicked();

protected:
    /// The system close only hides: the window lives in the tray.
    void closeEvent(QCloseEvent* event) override;
    /// One HID scan now; tests replace it.
    virtual void searchHidDevices();

private:
    void init();
    void updateClients();

    Ui::ServerToolWindow* ui;
    SocketHelper* m_helper = nullptr;
    QStringListModel* m_clients = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_quitAction = nullptr;
    SystemEventSource* m_events = nullptr;
};
