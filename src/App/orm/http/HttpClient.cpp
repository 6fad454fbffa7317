/*
 * Builds and sends one HTTP request through Qt networking and hands the reply to an interceptor.
 * The chained setters only fill the shared HttpClientData. get, post, put, remove, download and
 * upload then build the request, copy what the reply handling needs into a ReplyContext and pass
 * ownership of the interceptor to it. When the reply finishes, finishReply calls the interceptor's
 * raw reply callbacks, or its on* methods where none is set, then deletes the interceptor, the
 * reply and any manager made for this request. A request that never goes out reaches the same
 * callbacks later from the event loop with error -1.
 */
#include "orm/http/HttpClient.h"

#include "HttpLogMask.h"
#include "orm/http/HttpClientData.h"
#include "orm/http/IHttpInterceptor.h"
#include "orm/http/QueryValue.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextCodec>
#include <QTextStream>
#include <QTimer>

namespace HttpRequest {

namespace {

// Logged when a reply callback is set before any interceptor; the callback is then dropped.
const char* const kNeedInterceptor = "需要注册拦截器, 可使用默认拦截器";

// The enum's key name, for example "HostNotFoundError" for QNetworkReply::HostNotFoundError.
QString errorName(QNetworkReply::NetworkError error) {
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// A quote would end the header's filename value and CR/LF the header itself.
QString quotedFileName(const QString& path) {
    QString name = path;
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    name.replace(QLatin1String("\""), QLatin1String("\\\""));
    // Example: a"b.txt becomes "a\"b.txt", outer quotes included.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// One line per masked pair, the first prefixed "[参数]": pairs a=1 and b=2 give "[参数] a=1\n b=2\n"
// when masking leaves them; no pairs give an empty text, which callers skip.
QString pairsLogText(const QList<QPair<QString, QString>>& pairs) {
    QString text;
    bool first = true;
    for (const auto& pair : HttpLogMask::maskPairs(pairs)) {
        text += (first ? QStringLiteral("[参数] %1=%2") : QStringLiteral(" %1=%2"))
                    .arg(pair.first, pair.second) +
                QLatin1Char('\n');
        first = false;
    }
    return text;
}

// The network layer's error text quotes the whole URL, query secrets included.
QString maskedErrorText(const QNetworkReply* reply) {
    return HttpLogMask::maskErrorText(reply->errorString(), reply->url());
}

} // namespace

// All request state lives in d; the URL given here gains its query only when the request is built.
HttpClient::HttpClient(const QString& url) : d(std::make_unique<HttpClientData>()) {
    d->url = url;
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::param(const QString& name, const QVariant& value) {
    // Name and value pass through literalQueryValue before entering the URL query; repeated names
    // stay as separate items.
    d->urlQuery.addQueryItem(literalQueryValue(name), literalQueryValue(value.toString()));
    return *this;
}

HttpClient& HttpClient::formParam(const QString& name, const QVariant& value) {
    // Form fields go into the body for post and put, into the URL for get and remove, into a JSON
    // object when JSON is on without JSON text, and into multipart parts for upload.
    d->formQuery.addQueryItem(literalQueryValue(name), literalQueryValue(value.toString()));
    return *this;
}

HttpClient& HttpClient::paramEncoded(const QString& name, const QByteArray& encodedValue) {
    // Takes an already escaped value as Latin-1 text and skips literalQueryValue.
    d->urlQuery.addQueryItem(name, QString::fromLatin1(encodedValue));
    return *this;
}

HttpClient& HttpClient::formParamEncoded(const QString& name, const QByteArray& encodedValue) {
    // QUrlQuery keeps escapes it is given and re-encodes nothing of an encoded text.
    d->formQuery.addQueryItem(name, QString::fromLatin1(encodedValue));
    return *this;
}

HttpClient& HttpClient::formParams(const QMap<QString, QVariant>& values) {
    // QMap iterates in key order, so the fields are added sorted by name.
    for (auto it = values.begin(); it != values.end(); ++it)
        formParam(it.key(), it.value());
    return *this;
}

HttpClient& HttpClient::header(const QString& name, const QString& value) {
    // A header of the same name is replaced, so the last value set wins.
    d->headers[name] = value;
    return *this;
}

HttpClient& HttpClient::headers(const QMap<QString, QString>& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        header(it.key(), it.value());
    return *this;
}

HttpClient& HttpClient::json(const QString& text) {
    // Turns JSON mode on; this text then takes precedence over any form fields in the body.
    d->jsonText = text;
    d->useJson = true;
    return *this;
}

HttpClient& HttpClient::useJson(bool on) {
    // Without json text, JSON mode sends the form fields as a JSON object of strings.
    d->useJson = on;
    return *this;
}

HttpClient& HttpClient::charset(const QString& name) {
    // Used only to decode the reply text; a name that QTextCodec does not know leaves the stream's
    // default codec.
    d->charset = name;
    return *this;
}

HttpClient& HttpClient::proxy(const QString& hostPort) {
    // Expected as host:port, and checked only when the request is sent.
    d->proxy = hostPort;
    return *this;
}

HttpClient& HttpClient::setInterceptor(IHttpInterceptor* interceptor) {
    // The pointer is handed over at the send; from then on the reply handling deletes the
    // interceptor after its completion step.
    d->interceptor = interceptor;
    return *this;
}

HttpClient& HttpClient::setNetworkAccessManager(QNetworkAccessManager* manager) {
    // A null manager means each request gets its own manager, deleted after its reply; a given
    // manager is shared and the reply handling leaves it alive.
    d->sharedManager = manager;
    d->ownManager = manager == nullptr;
    return *this;
}

// Stored on the interceptor; when set, finishReply calls it with the raw body instead of the
// interceptor's onSuccess.
HttpClient& HttpClient::success(std::function<void(const QString&)> callback) {
    if (d->interceptor)
        d->interceptor->replySuccess = std::move(callback);
    else {
        QLOG_ERROR() << kNeedInterceptor;
    }
    return *this;
}

HttpClient& HttpClient::fail(std::function<void(const QString&, int)> callback) {
    if (d->interceptor)
        d->interceptor->replyFail = std::move(callback);
    else {
        QLOG_ERROR() << kNeedInterceptor;
    }
    return *this;
}

HttpClient& HttpClient::complete(std::function<void()> callback) {
    if (d->interceptor)
        d->interceptor->replyComplete = std::move(callback);
    else {
        QLOG_ERROR() << kNeedInterceptor;
    }
    return *this;
}

HttpClient& HttpClient::codeText(std::function<QString(int)> callback) {
    // Stored on the interceptor for its own use; nothing in this file calls it.
    if (d->interceptor)
        d->interceptor->codeText = std::move(callback);
    else {
        QLOG_ERROR() << kNeedInterceptor;
    }
    return *this;
}

void HttpClient::get() {
    // Each send detaches the interceptor, so callbacks set after it reach no interceptor.
    send(Verb::Get);
}
void HttpClient::post() {
    send(Verb::Post);
}
void HttpClient::put() {
    send(Verb::Put);
}
void HttpClient::remove() {
    send(Verb::Delete);
}

void HttpClient::abort() {
    // Only a running download can be stopped; other requests and finished downloads are left
    // alone.
    if (!d->downloadReply || !d->downloadReply->isRunning())
        return;
    d->downloadReply->abort();
    if (d->sharedManager)
        d->sharedManager->deleteLater();
}

QString HttpClient::url() const {
    return d->url;
}

QNetworkAccessManager* HttpClient::networkAccessManager() const {
    // With ownManager set, each call creates a new manager; the send path calls this once, through
    // makeReplyContext, and the reply handling deletes that manager.
    return d->ownManager ? new QNetworkAccessManager() : d->sharedManager;
}

QByteArray HttpClient::body() const {
    // JSON text wins. Otherwise the form fields become a compact JSON object: a=1 and b=x give
    // {"a":"1","b":"x"}. A repeated name keeps its last value, and with neither source the body is
    // empty.
    if (!d->jsonText.isEmpty())
        return d->jsonText.toUtf8();
    if (d->formQuery.isEmpty())
        return {};
    QJsonObject object;
    for (const auto& pair : d->formQuery.queryItems(QUrl::FullyDecoded))
        object.insert(pair.first, pair.second);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray HttpClient::formBody() const {
    // The form fields as URL-encoded text, for example a=1&b=x.
    return d->formQuery.toString(QUrl::FullyEncoded).toUtf8();
}

void HttpClient::dumpText(QDebug& debug) const {
    // Every part of the dump passes through HttpLogMask before it is logged or copied to the
    // interceptor.
    debug << "[URL]" << HttpLogMask::maskUrl(d->url) << "[Header]"
          << HttpLogMask::maskHeaders(d->headers) << "[body]" << HttpLogMask::maskBody(body());
}

QString HttpClient::requestDumpText() const {
    QString text;
    QDebug debug(&text);
    dumpText(debug);
    return text;
}

ReplyContext HttpClient::makeReplyContext() const {
    // Everything the reply handling needs is copied here, so that handling never touches this
    // client after the send.
    ReplyContext context;
    context.interceptor = d->interceptor;
    context.ownManager = d->ownManager;
    context.charset = d->charset;
    context.manager = networkAccessManager();
    return context;
}

void HttpClient::detachInterceptor(ReplyContext& context) {
    // Called after buildRequest, so the recorded URL carries its query; clearing the interceptor's
    // client makes it log from this copy.
    context.url = d->url;
    context.dumpText = requestDumpText();
    if (d->interceptor) {
        d->interceptor->setRequest(context.url, context.dumpText);
        d->interceptor->client = nullptr;
    }
    // From here on the reply handling owns the interceptor and may destroy it while this
    // client still lives (a download kept for its stop button).
    d->interceptor = nullptr;
}

QNetworkRequest HttpClient::buildRequest(Verb verb) {
    // Delete counts as a body verb for the Content-Type header and the parameter log, though its
    // fields go into the URL and it sends no payload.
    const bool bodyVerb = verb == Verb::Post || verb == Verb::Put || verb == Verb::Delete;
    const bool formSend = bodyVerb && !d->useJson;
    const bool jsonSend = bodyVerb && d->useJson;

    // Get and remove put both queries in the URL: urlQuery a=1 and formQuery b=2 give url?a=1&b=2.
    // Post, put and upload add only urlQuery there.
    if (verb == Verb::Get || verb == Verb::Delete) {
        if (!d->urlQuery.isEmpty())
            d->url += QLatin1Char('?') + d->urlQuery.toString(QUrl::FullyEncoded);
        if (!d->formQuery.isEmpty())
            d->url += (d->urlQuery.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) +
                      d->formQuery.toString(QUrl::FullyEncoded);
    } else if (!d->urlQuery.isEmpty()) {
        d->url += QLatin1Char('?') + d->urlQuery.toString(QUrl::FullyEncoded);
    }
    QLOG_TRACE() << "[网址]" << HttpLogMask::maskUrl(d->url);

    if (jsonSend) {
        QLOG_TRACE() << "[参数]" << HttpLogMask::maskBody(body());
    } else if (formSend || verb == Verb::Upload) {
        const QString text = pairsLogText(d->formQuery.queryItems(QUrl::FullyDecoded));
        if (!text.isEmpty()) {
            QLOG_TRACE() << text;
        }
    }

    // Set last, so it replaces a Content-Type header of the same name set by the caller; uploads
    // get theirs from the multipart post.
    if (formSend)
        d->headers[QStringLiteral("Content-Type")] =
            QStringLiteral("application/x-www-form-urlencoded");
    else if (jsonSend)
        d->headers[QStringLiteral("Content-Type")] =
            QStringLiteral("application/json;charset=utf-8");

    QNetworkRequest request(QUrl(d->url, QUrl::TolerantMode));
    for (auto it = d->headers.begin(); it != d->headers.end(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

bool HttpClient::applyProxy(ReplyContext& context) {
    if (d->proxy.isEmpty())
        return true;
    const QStringList parts = d->proxy.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        const QString text = QStringLiteral("无效的代理格式，应该是 host:port");
        QLOG_DEBUG() << text;
        // The failure arrives later from the event loop, with the completion step, as for any
        // unsent request.
        failUnsent(context, text, true);
        return false;
    }
    bool ok = false;
    const quint16 port = parts.at(1).toUShort(&ok, 10);
    if (!ok) {
        const QString text = QStringLiteral("无效的端口号");
        QLOG_DEBUG() << text;
        failUnsent(context, text, true);
        return false;
    }
    context.manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, parts.at(0), port));
    QLOG_DEBUG() << "Http 设置代理服务器";
    return true;
}

void HttpClient::send(Verb verb) {
    // Order matters: the context takes the interceptor before detachInterceptor clears it, and
    // buildRequest runs before the detach so the recorded URL has its query.
    ReplyContext context = makeReplyContext();
    const QNetworkRequest request = buildRequest(verb);
    detachInterceptor(context);
    // A service whose host is not configured gets no request ("https:///api/…" would only
    // fail in the network layer); its caller hears of it as of any unsent request: -1 and no
    // body, so that no parser takes the refusal for a reply.
    if (request.url().host().isEmpty()) {
        QLOG_DEBUG() << "no host in the request URL, nothing sent:" << HttpLogMask::maskUrl(d->url);
        failUnsent(context, QString(), true);
        return;
    }
    if (!applyProxy(context))
        return;

    // Get ignores the payload and deleteResource sends none, so it matters only for post and put.
    const QByteArray payload = d->useJson ? body() : formBody();
    QNetworkReply* reply = nullptr;
    switch (verb) {
    case Verb::Get:
        reply = context.manager->get(request);
        break;
    case Verb::Post:
        reply = context.manager->post(request, payload);
        break;
    case Verb::Put:
        reply = context.manager->put(request, payload);
        break;
    case Verb::Delete:
        reply = context.manager->deleteResource(request);
        break;
    case Verb::Upload:
        // Uploads go through upload(), never through send.
        Q_UNREACHABLE();
    }
    QLOG_TRACE() << "Http params:" << HttpLogMask::maskBody(payload);

    // The reply is the connection's context, so the handler goes with it; context and reply are
    // captured by value, so the handler needs nothing from this client.
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply]() { handleReply(context, reply, readReplyText(reply, context.charset)); },
        Qt::DirectConnection);
}

QString HttpClient::readReplyText(QNetworkReply* reply, const QString& charset) {
    // Lines are joined without their line breaks; raw line breaks in JSON are only whitespace, so
    // a JSON reply parses the same.
    QTextStream stream(reply);
    if (QTextCodec* codec = QTextCodec::codecForName(charset.toLatin1()))
        stream.setCodec(codec);
    QString text;
    while (!stream.atEnd())
        text += stream.readLine();
    return text;
}

int HttpClient::replyError(const QNetworkReply* reply) {
    return int(reply->error());
}

void HttpClient::handleReply(const ReplyContext& context, QNetworkReply* reply,
                             const QString& body) {
    finishReply(context, reply, body, replyError(reply));
}

void HttpClient::finishReply(const ReplyContext& context, QNetworkReply* reply, const QString& body,
                             int error) {
    // Takes ownership of the interceptor, so it is deleted when this function returns, after its
    // completion step has run.
    std::unique_ptr<IHttpInterceptor> interceptor(context.interceptor);
    const QString logBody = QString::fromUtf8(HttpLogMask::maskBody(body.toUtf8()));
    if (error != QNetworkReply::NoError) {
        QLOG_DEBUG() << "[结束] 失败:"
                     << QStringLiteral("%1 %2 ").arg(logBody, maskedErrorText(reply))
                     << ": reply->error" << HttpLogMask::maskUrl(reply->url().toString())
                     << errorName(reply->error());
        // The interceptor's raw reply callbacks take precedence over its on* methods, for failure,
        // success and completion alike.
        if (interceptor) {
            if (interceptor->replyFail)
                interceptor->replyFail(body, error);
            else
                interceptor->onFail(body, error);
        }
    } else {
        QLOG_TRACE() << QStringLiteral("[结束] 成功: %1").arg(logBody);
        if (interceptor) {
            if (interceptor->replySuccess)
                interceptor->replySuccess(body);
            else
                interceptor->onSuccess(body);
        }
    }
    if (interceptor) {
        if (interceptor->replyComplete)
            interceptor->replyComplete();
        else
            interceptor->onComplete();
    }
    // Deleted later, since this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (context.ownManager)
        context.manager->deleteLater();
}

void HttpClient::failUnsent(const ReplyContext& context, const QString& text, bool complete) {
    // Deferred to the event loop, so the caller's send returns first, as it does for a real reply;
    // the failure carries -1 and the given text as body.
    QTimer::singleShot(0, [context, text, complete]() {
        const std::unique_ptr<IHttpInterceptor> interceptor(context.interceptor);
        if (interceptor) {
            if (interceptor->replyFail)
                interceptor->replyFail(text, -1);
            else
                interceptor->onFail(text, -1);
            // The download and upload file errors pass false and get no completion step; the
            // interceptor is still deleted.
            if (complete) {
                if (interceptor->replyComplete)
                    interceptor->replyComplete();
                else
                    interceptor->onComplete();
            }
        }
        if (context.ownManager && context.manager)
            context.manager->deleteLater();
    });
}

void HttpClient::download(const QString& savePath,
                          std::function<void(qint64 total, qint64 received)> progress) {
    // Unbuffered: a write the disk refuses fails at once, not at a later flush.
    auto file = std::make_unique<QFile>(savePath);
    // Opened before anything is sent; on failure no request is made and no manager is created,
    // because this context has ownManager false and no manager.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        file->close();
        const QString text =
            QStringLiteral("[%1] %2: %3")
                .arg(LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误")),
                     LangHelper::getUIString(QStringLiteral("dkwjcc"),
                                             QStringLiteral("打开文件出错")),
                     savePath);
        QLOG_DEBUG() << text;
        ReplyContext context;
        context.interceptor = d->interceptor;
        context.ownManager = false;
        detachInterceptor(context);
        failUnsent(context, text, false);
        return;
    }

    ReplyContext context = makeReplyContext();
    const QNetworkRequest request = buildRequest(Verb::Get);
    detachInterceptor(context);
    QNetworkReply* reply = context.manager->get(request);
    // Kept so that abort() can stop this transfer.
    d->downloadReply = reply;
    // The reply releases the file when it goes; the completion step has closed it by then.
    QFile* target = file.release();
    target->setParent(reply);
    // Set when the file refused a write: the transfer ends as a failure with this text.
    auto writeError = std::make_shared<QString>();

    // The interceptor's completion is wrapped, so the file is flushed and closed, and removed
    // after a write error, before the previous callback or onComplete runs; writeError is shared
    // by this wrapper and both handlers.
    if (IHttpInterceptor* interceptor = context.interceptor) {
        std::function<void()> previous = interceptor->replyComplete;
        interceptor->replyComplete = [target, writeError, previous, interceptor]() {
            target->flush();
            target->close();
            // A file that lacks what the server sent must not pass for the download.
            if (!writeError->isEmpty())
                target->remove();
            if (previous)
                previous();
            else
                interceptor->onComplete();
        };
    }

    // For each chunk, progress gets the Content-Length total, or 0 when the header is missing, and
    // the size of this chunk only: a 1000-byte file arriving as 400 and 600 bytes gives (1000,
    // 400), then (1000, 600).
    auto readChunk = [reply, target, progress, writeError]() {
        if (!writeError->isEmpty())
            return;
        bool ok = false;
        qint64 total = reply->rawHeader("Content-Length").toLongLong(&ok, 10);
        if (!ok)
            total = 0;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // A short write records the error and aborts; the abort ends in finished, which then
        // reports this text with error -1 instead of the network error.
        if (target->write(chunk) != chunk.size()) {
            *writeError =
                QStringLiteral("[%1] %2: %3: %4")
                    .arg(LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误")),
                         QStringLiteral("写文件出错"), target->fileName(), target->errorString());
            QLOG_WARN() << *writeError;
            reply->abort();
            return;
        }
        if (progress)
            progress(total, chunk.size());
    };
    // Direct connections run the handlers in the reply's thread as soon as data arrives.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readChunk, Qt::DirectConnection);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply, readChunk, target, writeError]() {
            // Data that arrived with the last signal is written before the transfer is finished.
            if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
                readChunk();
            // On success the interceptor receives a fixed completion text as body, not server
            // data.
            if (writeError->isEmpty())
                finishReply(context, reply, QStringLiteral("下载完成"), replyError(reply));
            else
                finishReply(context, reply, *writeError, -1);
            // Without an interceptor no completion step closes the file.
            if (!context.interceptor) {
                // finishReply has already run here, so without an interceptor the file is closed
                // after the reply handling.
                target->close();
                if (!writeError->isEmpty())
                    target->remove();
            }
        },
        Qt::DirectConnection);
}

void HttpClient::upload(const QStringList& paths, const QByteArray& data) {
    // Form fields become text parts. With no paths, the data bytes go as one part named file with
    // filename no-name; otherwise each file goes in its own part, named file for one path and
    // files for several.
    ReplyContext context = makeReplyContext();
    // Owned here until it is posted; from then on the reply holds it (its files are children).
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& pair : d->formQuery.queryItems(QUrl::FullyDecoded)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(pair.first));
        part.setBody(pair.second.toUtf8());
        multiPart->append(part);
    }

    if (paths.isEmpty()) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"no-name\""));
        part.setBody(data);
        multiPart->append(part);
    } else {
        const QString partName =
            paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files");
        for (const QString& path : paths) {
            // Empty paths are skipped; if all are empty, only the form fields are sent.
            if (path.isEmpty())
                continue;
            // Parented to the multipart, so each file is deleted with it.
            auto* file = new QFile(path, multiPart.get());
            if (!file->open(QIODevice::ReadOnly)) {
                const QString text =
                    QStringLiteral("%3[%2]: %1")
                        .arg(path, file->errorString(),
                             LangHelper::getUIString(QStringLiteral("dkwjsb"),
                                                     QStringLiteral("打开文件失败")));
                QLOG_DEBUG() << text;
                // Resetting deletes the multipart and every file opened so far; nothing is sent,
                // and the failure comes without the completion step.
                multiPart.reset();
                detachInterceptor(context);
                failUnsent(context, text, false);
                return;
            }
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=%2")
                               .arg(partName, quotedFileName(path)));
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    }

    // An upload puts only urlQuery in the URL and logs the form fields as pairs.
    const QNetworkRequest request = buildRequest(Verb::Upload);
    detachInterceptor(context);
    QNetworkReply* reply = context.manager->post(request, multiPart.get());
    // Released with the reply, after its handling.
    multiPart.release()->setParent(reply);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply]() { handleReply(context, reply, readReplyText(reply, context.charset)); },
        Qt::DirectConnection);
}

void HttpClient::upload(const QByteArray& data) {
    upload(QStringList(), data);
}

// A single path goes in a part named file.
void HttpClient::upload(const QString& path) {
    upload(QStringList{path}, QByteArray());
}

void HttpClient::upload(const QStringList& paths) {
    upload(paths, QByteArray());
}

} // namespace HttpRequest
