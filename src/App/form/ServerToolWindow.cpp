/*
 * Drives the SDK mode's monitoring window. The constructor builds the form, the tray icon and its
 * menu, and a string-list model of connected clients. It wires `SocketHelper` signals so that a
 * client change rebuilds the list and each message or data block replaces its text box. It takes
 * ownership of a system event source. Device changes pass through one process-wide debounce before
 * a HID scan, and a session end runs the shared quit sequence. Closing the window only hides it,
 * so it can be brought back from the tray.
 */
#include "form/ServerToolWindow.h"

#include "ui_ServerToolWindow.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "Socket/SocketServer.h"
#include "form/QuitSequence.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/client/ServiceSettings.h"
#include "qui/Toast.h"
#include "systems/DeviceChangeDebounce.h"
#include "systems/LinuxSystemEvents.h"
#include "systems/UrlOpener.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QStringListModel>
#include <QTcpSocket>

// Logged at info level by the documentation button when the configured address is empty.
const char* const ServerToolWindow::NotConfigured = "documentation address not configured";

namespace {

/// The window's own last handled device change, for the run.
DeviceChangeDebounce& deviceChanges() {
    // A function-local static, so a single debounce is created on first use and shared by every
    // instance of this window.
    static DeviceChangeDebounce debounce;
    return debounce;
}

} // namespace

ServerToolWindow::ServerToolWindow(QWidget* parent, SocketHelper* helper,
                                   std::unique_ptr<SystemEventSource> events)
    : QMainWindow(parent), ui(new Ui::ServerToolWindow),
      m_helper(helper ? helper : SocketHelper::instance()) {
    ui->setupUi(this);
    init();
    // The model is created after `setupUi`, because the list view it is attached to only exists
    // from then on.
    m_clients = new QStringListModel(this);
    ui->lvClient->setModel(m_clients);

    // Queued from other threads: the audio capture thread sends the data blocks.
    connect(m_helper, &SocketHelper::clientChange, this, [this](bool) { updateClients(); });
    connect(m_helper, &SocketHelper::dataMessage, this, [this](QByteArray data) {
        // The bytes are read as UTF-8 up to the first zero byte, and they replace the box's text
        // rather than adding to it.
        ui->teMessage->setText(QString::fromUtf8(data.constData()));
    });
    connect(m_helper, &SocketHelper::dataVoice, this,
            [this](QByteArray data) { ui->teData->setText(QString::fromUtf8(data.constData())); });

    // Ownership of an injected source is released to this window. Reparenting makes Qt delete
    // either kind of source together with the window.
    m_events = events ? events.release() : new LinuxSystemEvents;
    m_events->setParent(this);
    connect(m_events, &SystemEventSource::devicesChanged, this,
            &ServerToolWindow::onDevicesChanged);
    connect(m_events, &SystemEventSource::shutdownRequested, this, [this] {
        QLOG_DEBUG() << "WM_ENDSESSION System is ending the session.";
        // The session end takes the same path as the tray's Quit, so only the first of them starts
        // the sequence.
        quitApplication(false);
    });
}

ServerToolWindow::~ServerToolWindow() {
    delete ui;
}

void ServerToolWindow::init() {
    // Each label is looked up through `LangHelper` by key, with the given text as the fallback.
    m_openAction =
        new QAction(LangHelper::getUIString(QStringLiteral("dk"), QStringLiteral("打开")), this);
    connect(m_openAction, &QAction::triggered, this, &ServerToolWindow::openTriggered);
    m_quitAction =
        new QAction(LangHelper::getUIString(QStringLiteral("quit"), QStringLiteral("退出")), this);
    connect(m_quitAction, &QAction::triggered, this, &ServerToolWindow::quitApplication);
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_openAction);
    m_trayMenu->addAction(m_quitAction);
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &ServerToolWindow::activatedSysTrayIcon);
    const QIcon icon(QStringLiteral(":/logo/logo.png"));
    // If the resource fails to load, the tray icon is still shown, just without an image, and the
    // window gets the same null icon.
    if (icon.isNull())
        QLOG_DEBUG() << "图标加载失败";
    else
        m_trayIcon->setIcon(icon);
    // This check only logs. Construction continues either way.
    if (!QCoreApplication::instance())
        QLOG_DEBUG() << "应用程序未正确初始化";
    setWindowIcon(icon);
    setWindowTitle(QStringLiteral("TavrelAI"));
    m_trayIcon->setToolTip(QStringLiteral("TavrelAI"));
    m_trayIcon->show();
}

QString ServerToolWindow::messageText() const {
    return ui->teMessage->toPlainText();
}

QString ServerToolWindow::dataText() const {
    return ui->teData->toPlainText();
}

void ServerToolWindow::updateClients() {
    QLOG_DEBUG() << "Update Clients";
    QStringList lines;
    // Each server is paired with its own line format. A server the helper does not have (null) is
    // skipped, so its clients are simply absent.
    const std::pair<Server::SocketServer*, const char*> servers[] = {
        {m_helper->dataServer(), "Data client -  %1 \n"},
        {m_helper->messageServer(), "Message client -  %1 \n"},
    };
    for (const auto& server : servers) {
        if (!server.first)
            continue;
        for (QTcpSocket* socket : server.first->getClients())
            lines << QString::fromLatin1(server.second).arg(socket->localAddress().toString());
    }
    // Replaces the model's entire contents, so clients that disconnected drop out.
    m_clients->setStringList(lines);
}

void ServerToolWindow::openTriggered(bool) {
    if (isHidden())
        show();
    if (!isActiveWindow()) {
        setWindowState(Qt::WindowActive);
        activateWindow();
    }
    // Opening the window lifts the suppression of the `Toast` singleton's messages.
    Toast::instance()->setSuppressed(false);
}

void ServerToolWindow::activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click (Trigger) opens the window. Other activations, such as the context menu,
    // are left to Qt.
    if (reason == QSystemTrayIcon::Trigger)
        openTriggered(false);
}

void ServerToolWindow::on_btnOpenLog_clicked() {
    // The log is expected at a fixed name under the application data path.
    const QString path = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs/log.txt");
    QLOG_DEBUG() << "Open Log File - " << path;
    AppHelper::openLocalFile(path);
}

void ServerToolWindow::on_btnOpenAppList_clicked() {
    const QString address = ServiceSettings::documentationUrl();
    if (address.isEmpty()) {
        QLOG_INFO() << NotConfigured;
        return;
    }
    UrlOpener::system().open(QUrl(address));
}

void ServerToolWindow::quitApplication(bool) {
    // The window is hidden first and deleted last by the sequence. No `stopFirst` or `afterQuit`
    // is set, and `restart` keeps its default of false.
    QuitSequence::Request request;
    request.window = this;
    request.tray = m_trayIcon;
    // The SDK mode leaves Bluetooth devices to their own end.
    request.bluetoothStep = false;
    // The result is ignored: once a sequence has started, further calls do nothing.
    QuitSequence::start(request);
}

void ServerToolWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive. Only the tray's Quit or a session end leaves the
    // program.
    event->ignore();
    hide();
}

void ServerToolWindow::onDevicesChanged() {
    // Changes the debounce refuses are dropped without a scan.
    if (!deviceChanges().accept())
        return;
    QLOG_DEBUG() << "DBT_DEVNODES_CHANGED";
    searchHidDevices();
}

void ServerToolWindow::searchHidDevices() {
    hidMonitor()->searchDevices();
}
