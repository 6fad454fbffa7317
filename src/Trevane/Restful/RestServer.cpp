/*
 * Runs the process's single REST service over one mutex-guarded state: setters and `AddResource`
 * fill it, and `Start` copies it into fresh settings with a new random access token. `Start` binds
 * on the caller's thread, then hands the blocking run to a new thread that serves until `Stop`.
 * That thread clears `threadRunning` and signals `ended` when its run returns, which `Stop` waits
 * for. `Stop` forgets the resources and token, so resources must be added again before the next
 * `Start`.
 */
#include "RestServer.h"

#include "Resource.h"
#include "Service.h"
#include "ServiceSettings.h"
#include "Session.h"

#include "QsLog.h"
#include "Util.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QVector>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Server {

namespace {
// Everything a run needs, guarded by one mutex: `Start`, `Stop` and `IsStarted` may come from
// different threads, and the service thread reports its end here.
struct RestState {
    std::mutex mutex;
    std::condition_variable ended;
    QVector<std::shared_ptr<Resource>> resources;
    std::shared_ptr<Service> service;
    bool threadRunning = false;
    std::set<std::string> allowedOrigins;
    ServiceLimits limits;
    QString tokenFile;
    std::string token;
};

// A function-local static, built on first use by whichever thread comes first.
RestState& state() {
    static RestState shared;
    return shared;
}

// Eight 32-bit words from the system generator: 32 random bytes, written as 64 hex characters.
std::string makeToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

bool writeTokenFile(const QString& path, const std::string& token) {
    // Creates the parent directory first; `QSaveFile` writes aside and replaces the file only at
    // `commit`, so a failed write leaves any earlier file whole.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner read and write only, as the file holds the run's access token.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token.data(), qint64(token.size()));
    return file.commit();
}

void answerError(int status, const std::exception& error, std::shared_ptr<Session> session) {
    // For example status 500 with reason "boom" logs and answers "HTTP 500 boom", with its length
    // as "Content-Length".
    const std::string message = "HTTP " + std::to_string(status) + " " + error.what();
    qDebug().nospace() << "RestServer error: " << message.c_str();
    if (session)
        session->close(status, message, {{"Content-Length", std::to_string(message.size())}});
}
} // namespace

void RestServer::AddResource(std::shared_ptr<Resource> resource) {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.resources.append(std::move(resource));
}

bool RestServer::Start(int port, int workLimit) {
    qDebug().nospace() << "Rest service start, config port: " << port
                       << ",workLimit: " << workLimit;
    if (port < 1 || port > 65535) {
        QLOG_ERROR() << "Rest service not started: port" << port << "is outside 1..65535";
        return false;
    }
    if (workLimit < 0) {
        QLOG_ERROR() << "Rest service not started: worker limit" << workLimit << "is negative";
        return false;
    }

    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Also true while an earlier run's thread is still ending after `Stop`, so a new run never
    // overlaps it.
    if (s.threadRunning) {
        QLOG_ERROR() << "Rest service not started: a run is already starting or up";
        return false;
    }
    const std::string token = makeToken();

    auto settings = std::make_shared<ServiceSettings>();
    settings->setPort(port);
    settings->setWorkerLimit(static_cast<unsigned>(workLimit));
    // Handlers on workers run concurrently anyway, so the I/O may too. Without workers,
    // handlers keep the one service thread.
    if (workLimit > 0)
        settings->setIoThreads(IoThreadsWithWorkers());
    settings->setAllowedOrigins(s.allowedOrigins);
    settings->setCorsHeaders({
        {"Access-Control-Allow-Methods", "GET,POST,PUT,DELETE,OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Length,Content-Type,accessToken,Authorization"},
    });
    settings->setHostCheck(true);
    settings->setAccessToken(token);
    settings->setLimits(s.limits);

    // Bound here, not on the service thread, so a port that another program holds is a failed
    // start instead of one reported as started.
    auto service = std::make_shared<Service>();
    try {
        service->listen(settings);
    } catch (const std::exception& e) {
        QLOG_ERROR() << "Rest service could not listen on 127.0.0.1:" << port << "-" << e.what();
        return false;
    }
    // The token is kept even when the file cannot be written: the start still succeeds and
    // `AccessToken` gives it.
    s.token = token;
    if (!s.tokenFile.isEmpty() && !writeTokenFile(s.tokenFile, s.token)) {
        QLOG_ERROR() << "Rest service could not write its access token to" << s.tokenFile;
    }
    s.service = service;
    s.threadRunning = true;
    // The thread gets a copy, so later `AddResource` calls neither race with it nor reach this
    // run.
    const auto resources = s.resources;
    Util::runInThread([service, settings, resources, port] {
        qDebug().nospace() << "Rest resource cout: " << resources.size();
        for (const auto& resource : resources)
            service->publish(resource);
        service->setReadyHandler(&RestServer::ReadyMethod);
        service->setErrorHandler(&answerError);
        try {
            // Blocks until `stop`; a failure is logged so that the flag below is still cleared.
            service->start(settings);
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Rest service on 127.0.0.1:" << port << "failed:" << e.what();
        }
        qDebug() << "Rest service started";
        // Only after the run has returned: `Stop` and `IsRunning` rely on this flag, and `Start`
        // is refused until it is cleared.
        RestState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.threadRunning = false;
        s.ended.notify_all();
    });
    return true;
}

bool RestServer::Stop() {
    RestState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.service)
        s.service->stop();
    s.service.reset();
    s.resources.clear();
    // A stopped run's token opens nothing; the file would only mislead.
    if (!s.token.empty() && !s.tokenFile.isEmpty())
        QFile::remove(s.tokenFile);
    s.token.clear();
    // The service thread only runs I/O, so it ends promptly once stopped.
    if (!s.ended.wait_for(lock, std::chrono::seconds(10), [&s] { return !s.threadRunning; })) {
        QLOG_ERROR() << "Rest service thread did not end";
    }
    return true;
}

bool RestServer::IsStarted() {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.service && s.service->isUp();
}

bool RestServer::IsRunning() {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.threadRunning;
}

unsigned RestServer::IoThreadsWithWorkers() {
    // `hardware_concurrency` may give 0; the clamp makes that 1, and 8 cores give 4.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void RestServer::SetAllowedOrigins(const std::set<std::string>& origins) {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.allowedOrigins = origins;
}

void RestServer::SetLimits(const ServiceLimits& limits) {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.limits = limits;
}

void RestServer::SetAccessTokenFile(const QString& path) {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tokenFile = path;
}

std::string RestServer::AccessToken() {
    RestState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returned as a copy under the lock; empty before the first start and after `Stop`.
    return s.token;
}

void RestServer::ReadyMethod(Service&) {
    QLOG_INFO() << "The service is up and running.";
    qDebug() << "The service is up and running.";
}

} // namespace Server
