#include "RestServerHelper.h"

#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/GuiThread.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"

#include "QsLog.h"
#include "Restful/Request.h"
#include "Restful/Resource.h"
#include "Restful/RestServer.h"
#include "Restful/Session.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {
constexpr int kWorkerLimit = 30;
const QString kPathPrefix = QStringLiteral("/api/");

int restPort() {
    return Configurations::get()->appConfig.restServerPort;
}
} // namespace

RestServerHelper* RestServerHelper::instance() {
    static RestServerHelper helper;
    return &helper;
}

RestServerHelper::RestServerHelper() {
    // The service's and the gate's own statics must outlive this one, whose destructor stops
    // the service at exit: made first, they are destroyed after it.
    Server::RestServer::IsStarted();
    GuiThread::refused();
}

RestServerHelper::~RestServerHelper() {
    stop();
}

QString RestServerHelper::accessTokenFile() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/rest-access-token");
}

bool RestServerHelper::isStarted() const {
    return Server::RestServer::IsRunning();
}

bool RestServerHelper::start() {
    std::lock_guard<std::mutex> serial(m_lock);
    // A second set of resources beside a starting run would publish every path twice.
    if (Server::RestServer::IsRunning()) {
        QLOG_WARN() << "Restful server is already starting or running; stop it first";
        return false;
    }
    // What an ended run left (its resources, its token file) goes before the new run.
    Server::RestServer::Stop();
    GuiThread::watchQuit();
    const QList<IDistributor::EntryPtr> entries = IDistributor::instance().entries();
    QLOG_DEBUG() << QStringLiteral("Handlers count - %1").arg(entries.size());

    std::vector<std::shared_ptr<Server::Resource>> resources;
    for (const IDistributor::EntryPtr& entry : entries) {
        auto resource = std::make_shared<Server::Resource>();
        const QString path = kPathPrefix + entry->name;
        resource->setPath(path.toStdString());
        QLOG_INFO() << QStringLiteral("Start Restful - [get]  %1").arg(path);
        // The preflight answer is fixed: given on the I/O thread, without a worker.
        resource->setInlineMethodHandler(
            "OPTIONS",
            [this](const std::shared_ptr<Server::Session> session) { onOptions(session); });
        // By name, not by entry: after the registry is cleared the path answers 404 and no
        // request reaches a removed handler. A query that needs no GUI thread answers on the
        // I/O thread once it has shown itself quick; one that waits for the GUI thread always
        // runs on a worker.
        const QString name = entry->name;
        resource->setMethodHandler(
            "GET",
            [this, name](const std::shared_ptr<Server::Session> session) { onGet(session, name); },
            entry->runOnMainThread ? Server::Resource::Runs::OnWorker
                                   : Server::Resource::Runs::InlineWhileQuick);
        resources.push_back(std::move(resource));
    }

    // The pages the start allows: the local web server's and the page folder's own scheme.
    std::set<std::string> origins;
    if (OriginList allowed = s_allowedOrigins) {
        for (const QString& origin : allowed())
            origins.insert(origin.toStdString());
    }
    Server::RestServer::SetAllowedOrigins(origins);
    Server::RestServer::SetAccessTokenFile(accessTokenFile());
    GuiThread::setRefused(false);
    for (auto& resource : resources)
        Server::RestServer::AddResource(resource);
    if (!Server::RestServer::Start(restPort(), kWorkerLimit)) {
        // Forgets the resources just added.
        Server::RestServer::Stop();
        return false;
    }
    QLOG_INFO() << QStringLiteral("Restful server is started at %1").arg(restPort());
    return true;
}

bool RestServerHelper::stop() {
    std::lock_guard<std::mutex> serial(m_lock);
    // Release server threads waiting for the GUI thread, which is the one stopping; other
    // callers of the GUI thread go on.
    GuiThread::setRefused(true);
    const bool stopped = Server::RestServer::Stop();
    GuiThread::setRefused(false);
    return stopped;
}

void RestServerHelper::onGet(const std::shared_ptr<Server::Session>& session, const QString& name) {
    // A stop of the service releases this thread from any wait for the GUI thread.
    const GuiThread::RefusableScope refusable;
    try {
        const IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        if (!entry || !entry->handler) {
            session->close(404, "Not Found");
            return;
        }
        QMap<QString, QVariant> params;
        for (const auto& item : session->request()->queryParameters())
            params.insert(QString::fromStdString(item.first),
                          QString::fromUtf8(item.second.data(), int(item.second.size())));

        RestfulResult result;
        if (entry->runOnMainThread) {
            // Widgets are the GUI thread's; this server thread waits for the answer.
            std::exception_ptr failure;
            const bool ran = runOnGuiThread([&] {
                try {
                    result = entry->handler(nullptr, &params);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (!ran) {
                session->close(503, "Service Unavailable");
                return;
            }
            if (failure)
                std::rethrow_exception(failure);
        } else {
            result = entry->handler(nullptr, &params);
        }
        reply(session, result.toJson(false));
    } catch (...) {
        // Left unanswered, the session is answered 500 by the server once it is dropped.
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void RestServerHelper::onOptions(const std::shared_ptr<Server::Session>& session) {
    QJsonObject body;
    body.insert(QStringLiteral("msg"), QString());
    body.insert(QStringLiteral("code"), 0);
    body.insert(QStringLiteral("success"), true);
    reply(session, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void RestServerHelper::reply(const std::shared_ptr<Server::Session>& session, const QString& json) {
    const QByteArray body = json.toUtf8();
    session->close(200, body.toStdString(),
                   {{"Content-Length", std::to_string(body.size())}, {"Connection", "close"}});
}
