/*
 * Lays out fixed-position widgets, fills the server list and application server from the
 * configuration, and takes the speed-test plug-in from the plug-in loader. When the loader throws
 * or returns null, the failure text is shown and both test buttons are disabled, and every later
 * click returns early. A click sends either the edited list or the single server to the plug-in,
 * whose bestServer and serverUsable signals come back to onBestServer and onServerUsable, which
 * fill the fields.
 */
#include "form/dialog/TesterSpeedDialog.h"

#include "CommException.h"
#include "QsLog.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "form/dialog/FixedPlace.h"
#include "util/PluginLoader.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>

TesterSpeedDialog::TesterSpeedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TesterSpeedDialog"));
    resize(403, 459);
    setWindowTitle(tr("Dialog"));
    placeFixed<QLabel>(this, "label", QRect(20, 40, 71, 21))->setText(tr("服务器列表"));
    m_serverList = placeFixed<QPlainTextEdit>(this, "teServerList", QRect(110, 40, 271, 91));
    m_choose = placeFixed<QPushButton>(this, "pbChooseServer", QRect(20, 150, 75, 31));
    m_choose->setText(tr("测试"));
    m_bestServer = placeFixed<QLineEdit>(this, "leBestServer", QRect(110, 150, 271, 31));
    placeFixed<QLabel>(this, "label_2", QRect(20, 200, 71, 31))->setText(tr("应用服务器"));
    m_appServer = placeFixed<QLineEdit>(this, "leAppServer", QRect(110, 200, 271, 31));
    m_test = placeFixed<QPushButton>(this, "pbTestServer", QRect(20, 240, 75, 31));
    m_test->setText(tr("测试"));
    m_result = placeFixed<QLabel>(this, "lbResult", QRect(110, 240, 271, 16));
    auto* buttons = placeFixed<QDialogButtonBox>(this, "buttonBox", QRect(40, 410, 341, 32));
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The slots on_pbChooseServer_clicked and on_pbTestServer_clicked are bound through the object
    // names given to placeFixed above.
    QMetaObject::connectSlotsByName(this);

    const AppConfig& settings = Configurations::get()->appConfig;
    m_serverList->setPlainText(settings.serverList);
    m_appServer->setText(settings.appServer);

    // Stays empty when the loader returns null without throwing, so the result label is then left
    // blank.
    QString failure;
    try {
        m_tester = PluginLoader::speedTester();
    } catch (const CommException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // Either catch branch leaves m_tester null, as does a null return, so all three failure paths
    // end here.
    if (!m_tester) {
        QLOG_WARN() << "TesterSpeedDialog: the speed test plug-in is not available:" << failure;
        m_result->setText(failure);
        m_choose->setEnabled(false);
        m_test->setEnabled(false);
    }
}

TesterSpeedDialog::~TesterSpeedDialog() = default;

void TesterSpeedDialog::on_pbChooseServer_clicked() {
    if (!m_tester)
        return;
    // Connected before the call, as the plug-in may answer inside it; once only, as each press
    // would otherwise add one more answer per result.
    connect(m_tester, &SpeedTestInterface::bestServer, this, &TesterSpeedDialog::onBestServer,
            Qt::UniqueConnection);
    // The list is split on semicolons as typed, with empty parts kept: "a;b;" sends "a", "b" and
    // an empty entry, and an empty field sends one empty entry.
    m_tester->chooseServer(m_serverList->toPlainText().split(QLatin1Char(';')));
}

void TesterSpeedDialog::on_pbTestServer_clicked() {
    if (!m_tester)
        return;
    // UniqueConnection for the same reason as in on_pbChooseServer_clicked: repeated presses keep
    // a single connection.
    connect(m_tester, &SpeedTestInterface::serverUsable, this, &TesterSpeedDialog::onServerUsable,
            Qt::UniqueConnection);
    m_tester->testServer(m_appServer->text());
}

void TesterSpeedDialog::onBestServer(QString server) {
    QLOG_DEBUG() << "TesterSpeedDialog bestServer:" << server;
    m_bestServer->setText(server);
}

void TesterSpeedDialog::onServerUsable(bool usable) {
    QLOG_DEBUG() << "TesterSpeedDialog serverUsable:" << usable;
    // The label shows the literal words true or false, replacing any load failure text shown
    // earlier.
    m_result->setText(usable ? QStringLiteral("true") : QStringLiteral("false"));
}
