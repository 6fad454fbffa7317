/*
 * Runs the streaming speech connection test from a dialog. Start Test prints OS details, checks
 * the roots-file environment variable and the file's MD5, and only then starts a TestWorker on a
 * new thread. Worker log lines cross threads through a queued signal and, like the dialog's own
 * messages, go to a DebugStream over the text box. SetEnv writes the roots path and, when a proxy
 * is configured, the proxy variable. Each run keeps its thread and Canceller in m_runs, so
 * destruction can cancel and wait for calls still running.
 */
#include "form/dialog/TesterGoogleASRDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/GoogleCredential.h"
#include "form/dialog/DebugStream.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <algorithm>

#ifndef PELORIN_ROOTS_PEM_MD5
// The expected roots-file digest comes from a build definition; this fallback only lets the file
// compile without one.
#define PELORIN_ROOTS_PEM_MD5 ""
#endif

namespace {

struct Endpoint {
    std::string target;
    std::shared_ptr<grpc::ChannelCredentials> credentials;
};

// Process-wide endpoint handed to every new worker; setEndpoint lets tests point it at their own
// server and credentials, and an empty target makes the worker use the service's default.
Endpoint& endpoint() {
    static Endpoint value;
    return value;
}

} // namespace

TesterGoogleASRDialog::TesterGoogleASRDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TesterGoogleASRDialog"));
    resize(721, 481);
    setWindowTitle(tr("Dialog"));
    m_result = new QPlainTextEdit(this);
    m_result->setObjectName(QStringLiteral("pteTestResult"));
    m_result->setGeometry(20, 20, 681, 391);
    m_result->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* start = new QPushButton(tr("Start Test"), this);
    start->setObjectName(QStringLiteral("pbStartTest"));
    start->setGeometry(20, 420, 101, 40);
    auto* setEnv = new QPushButton(tr("SetEnv"), this);
    setEnv->setObjectName(QStringLiteral("pbSetEnv"));
    setEnv->setGeometry(130, 420, 101, 40);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(360, 430, 341, 41);
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);

    m_stream = std::make_unique<DebugStream>(m_result);
    connect(setEnv, &QPushButton::clicked, this, &TesterGoogleASRDialog::onPbSetEnvClicked);
}

TesterGoogleASRDialog::~TesterGoogleASRDialog() {
    for (Run& run : m_runs) {
        // Cancelling first cuts the call short; the wait then allows up to 15000 + 5000 = 20000 ms
        // per thread, the call deadline plus a margin.
        run.canceller->cancel();
        if (run.thread)
            run.thread->wait(TestWorker::CallDeadlineMs + 5000);
    }
}

void TesterGoogleASRDialog::setEndpoint(const std::string& target,
                                        std::shared_ptr<grpc::ChannelCredentials> credentials) {
    endpoint() = Endpoint{target, std::move(credentials)};
}

QString TesterGoogleASRDialog::proxyValue(const QString& setting) {
    return setting.startsWith(QLatin1String("http")) ? setting
                                                     : QStringLiteral("http://") + setting;
}

void TesterGoogleASRDialog::onLog(QString log) {
    m_stream->write(log);
}

void TesterGoogleASRDialog::onPbSetEnvClicked() {
    OsHelperWin* os = OsHelper::instance();
    const QString roots = AppHelper::applicationDirPath() + QStringLiteral("/roots.pem");
    // The roots file is expected next to the executable; checkEnvironment later looks up a
    // variable of the same name.
    if (os->SetEnvVariable(QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"), roots))
        m_stream->write(QStringLiteral("Success to set environment variable.\n"));
    else
        m_stream->write(QStringLiteral("Failed to set environment variable.\n"));

    const QString proxy = Configurations::get()->appConfig.proxyServer;
    if (proxy.isEmpty())
        return;
    // The streaming engine hands this variable to its channel as the HTTP proxy.
    const QString value = proxyValue(proxy);
    if (os->SetEnvVariable(QStringLiteral("GRPC_PROXY"), value))
        QLOG_DEBUG() << "Set environment variable: GRPC_PROXY - " << value;
    else
        QLOG_WARN() << "Failed to set environment variable.";
}

void TesterGoogleASRDialog::on_pbStartTest_clicked() {
    m_stream->write(QStringLiteral("start Google ASR test ...\n"));
    printOsInfo();
    // The worker starts only when every environment check passes; each failure has already been
    // written to the stream.
    if (checkEnvironment())
        startTestWorker();
}

void TesterGoogleASRDialog::printOsInfo() {
    // Linux has no product version numbers of its own: the kernel's three stand for them.
    const QRegularExpressionMatch kernel =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"))
            .match(QSysInfo::kernelVersion());
    // Examples: kernel 5.15.0-91-generic gives 5.15.0; 6.1 gives 6.1.0 because the third group is
    // missing; a string the pattern does not match gives 0.0.0, since captured(3) of a failed
    // match is empty.
    const QString major = kernel.hasMatch() ? kernel.captured(1) : QStringLiteral("0");
    const QString minor = kernel.hasMatch() ? kernel.captured(2) : QStringLiteral("0");
    const QString micro = kernel.captured(3).isEmpty() ? QStringLiteral("0") : kernel.captured(3);
    m_stream->write(QStringLiteral("OS info: ") + QSysInfo::prettyProductName());
    m_stream->write(QStringLiteral(" %1.%2.%3\n").arg(major, minor, micro));
}

bool TesterGoogleASRDialog::checkEnvironment() {
    const QString path = QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"));
    // The checks stop at the first failure, in order: variable set, file exists, file opens, file
    // reads, digest matches.
    if (path.isEmpty()) {
        m_stream->write(
            QStringLiteral("No environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!\n"));
        return false;
    }
    m_stream->write(QStringLiteral("Environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH has "
                                   "value ") +
                    path + QStringLiteral(", pass!\n"));
    if (!QFile::exists(path)) {
        m_stream->write(QStringLiteral("File ") + path + QStringLiteral(" not exist, fail\n"));
        return false;
    }
    m_stream->write(QStringLiteral("File ") + path + QStringLiteral(" exists, pass!\n"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_stream->write(QStringLiteral("Can't open file:") + path);
        return false;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file)) {
        m_stream->write(QStringLiteral("Can't read data from file:") + path);
        file.close();
        return false;
    }
    file.close();
    // toHex yields lowercase digits, so the build-time digest must be lowercase for the comparison
    // to pass.
    const QString digest = QString::fromLatin1(md5.result().toHex());
    if (digest != QLatin1String(PELORIN_ROOTS_PEM_MD5)) {
        m_stream->write(QStringLiteral("file verify fail!\n"));
        return false;
    }
    m_stream->write(QStringLiteral("file verify pass!\n"));
    return true;
}

void TesterGoogleASRDialog::startTestWorker() {
    m_stream->write(QStringLiteral("connecting Google ASR ...\n"));
    // Neither thread nor worker has a parent; the finished connections below delete both once
    // doWork quits the thread.
    auto* thread = new QThread();
    // The key read at start-up; never shown or logged.
    auto* worker =
        new TestWorker(GoogleCredential::bytes(), endpoint().target, endpoint().credentials);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &TestWorker::doWork);
    connect(worker, &TestWorker::log, this, &TesterGoogleASRDialog::onLog);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Finished runs leave the list as new ones come.
    m_runs.erase(
        std::remove_if(m_runs.begin(), m_runs.end(), [](const Run& run) { return !run.thread; }),
        m_runs.end());
    // The Canceller is shared, so the dialog can still cancel through it after the worker itself
    // has been deleted.
    m_runs.push_back(Run{thread, worker->canceller()});
    thread->start(QThread::InheritPriority);
}
