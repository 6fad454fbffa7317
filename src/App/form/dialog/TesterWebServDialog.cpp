/*
 * Lays out two group boxes of buttons, bound to their slots by object name, one driving the static
 * web server helper and one driving the REST server helper, each with a text browser for output.
 * Web-server buttons start or kill the server, open its html folder through the desktop launcher,
 * or show the text that isRunning writes. REST buttons start or stop the server and show its state
 * StateDelayMs later through a single-shot timer; the check button and the constructor show it at
 * once. Both helpers are process-wide instances, so the dialog only reflects and changes their
 * shared state.
 */
#include "form/dialog/TesterWebServDialog.h"

#include "QsLog.h"
#include "systems/DesktopLauncher.h"
#include "util/RestServerHelper.h"
#include "util/WebServerHelper.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// Kept as UTF-8 bytes; showRestState converts them with fromUtf8.
const char* const TesterWebServDialog::RestRunning = "Rest服务已开启";
const char* const TesterWebServDialog::RestStopped = "Rest服务已关闭";

namespace {

// Parents the button to the group box and gives it the object name connectSlotsByName needs; the
// caller places it in the grid.
QPushButton* button(QGroupBox* box, const char* name, const QString& text) {
    auto* b = new QPushButton(text, box);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TesterWebServDialog::TesterWebServDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TesterWebServDialog"));
    resize(571, 525);
    setWindowTitle(tr("WebServer 检查"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* web = new QGroupBox(tr("WebServer操作"), this);
    web->setObjectName(QStringLiteral("groupBox1"));
    web->setMinimumHeight(150);
    auto* grid = new QGridLayout(web);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addWidget(button(web, "btnOpenServer", tr("开启WebServer")), 0, 0, 1, 1);
    grid->addWidget(button(web, "btnCloseServer", tr("关闭WebServer")), 0, 1, 1, 1);
    grid->addWidget(button(web, "btnOpenHtmlFolder", tr("打开Html目录")), 2, 0, 1, 1);
    grid->addWidget(button(web, "btnCheckServer", tr("检测WebServer")), 2, 1, 1, 1);
    m_webServer = new QTextBrowser(web);
    m_webServer->setObjectName(QStringLiteral("txbWebServer"));
    grid->addWidget(m_webServer, 4, 0, 1, 2);
    layout->addWidget(web);

    auto* rest = new QGroupBox(tr("RestfulServer操作"), this);
    rest->setObjectName(QStringLiteral("groupBox2"));
    rest->setMinimumHeight(150);
    grid = new QGridLayout(rest);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->addWidget(button(rest, "btnOpenRestServer", tr("开启RestfulServer")), 0, 0, 1, 1);
    grid->addWidget(button(rest, "btnCloseRestServer", tr("关闭RestfulServer")), 0, 1, 1, 1);
    grid->addWidget(button(rest, "btnCheckRestServer", tr("检测RestfulServer")), 2, 0, 1, 1);
    m_restServer = new QTextBrowser(rest);
    m_restServer->setObjectName(QStringLiteral("txbRestServer"));
    m_restServer->setMaximumHeight(80);
    grid->addWidget(m_restServer, 3, 0, 1, 2);
    layout->addWidget(rest);

    // The expanding spacer takes the spare height, so the button box stays at the bottom when the
    // dialog is enlarged.
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Every on_<name>_clicked slot relies on the object names set above; a renamed button loses
    // its slot without any error.
    QMetaObject::connectSlotsByName(this);

    // Shows the REST state at once, so the box is filled before any button is pressed.
    showRestState();
}

TesterWebServDialog::~TesterWebServDialog() = default;

void TesterWebServDialog::on_btnOpenServer_clicked() {
    WebServerHelper::instance()->start();
}

void TesterWebServDialog::on_btnCloseServer_clicked() {
    WebServerHelper::instance()->killServer();
}

void TesterWebServDialog::on_btnOpenHtmlFolder_clicked() {
    DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(WebServerHelper::htmlFolder()));
}

void TesterWebServDialog::on_btnCheckServer_clicked() {
    QString output;
    // Only the text that isRunning writes into output is shown.
    WebServerHelper::instance()->isRunning(&output);
    m_webServer->setPlainText(output);
}

void TesterWebServDialog::on_btnOpenRestServer_clicked() {
    RestServerHelper* helper = RestServerHelper::instance();
    // Starts only when not yet started, so pressing again does not restart a running server.
    if (!helper->isStarted())
        helper->start();
    // The delay gives the start time to take effect before the state is read; with this dialog as
    // the timer's context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(StateDelayMs, this, &TesterWebServDialog::showRestState);
}

void TesterWebServDialog::on_btnCloseRestServer_clicked() {
    RestServerHelper::instance()->stop();
    // Same delayed read as after a start, so the box shows the stopped state rather than the state
    // before the stop.
    QTimer::singleShot(StateDelayMs, this, &TesterWebServDialog::showRestState);
}

void TesterWebServDialog::on_btnCheckRestServer_clicked() {
    showRestState();
}

// Shows the stopped text alone, or the running text followed by the path of the access-token file,
// never the token itself.
void TesterWebServDialog::showRestState() {
    if (!RestServerHelper::instance()->isStarted()) {
        m_restServer->setPlainText(QString::fromUtf8(RestStopped));
        return;
    }
    // The run's access token stays in its user-only file; the developer is told where.
    m_restServer->setPlainText(QString::fromUtf8(RestRunning) + QStringLiteral("\naccessToken: ") +
                               RestServerHelper::accessTokenFile());
}
