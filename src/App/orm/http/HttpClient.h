#pragma once

#include "orm/http/ReplyContext.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QDebug;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace HttpRequest {

struct HttpClientData;
class IHttpInterceptor;

/// Asynchronous request builder: one client per request; the reply reaches its interceptor on
/// the sending thread, and the interceptor, access manager and reply outlive the client.
class HttpClient {
public:
    explicit HttpClient(const QString& url);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpClient& param(const QString& name, const QVariant& value);
    /// A query value the caller has percent-encoded already: sent as it stands.
    HttpClient& paramEncoded(const QString& name, const QByteArray& encodedValue);
    HttpClient& formParam(const QString& name, const QVariant& value);
    HttpClient& formParams(const QMap<QString, QVariant>& values);
    /// A form value the caller has percent-encoded already (a Base64 image whose "+" must
    /// arrive as "%2B"): sent as it stands, never encoded a second time.
    HttpClient& formParamEncoded(const QString& name, const QByteArray& encodedValue);
    HttpClient& header(const QString& name, const QString& value);
    HttpClient& headers(const QMap<QString, QString>& values);
    HttpClient& json(const QString& text);
    HttpClient& useJson(bool on);
    HttpClient& charset(const QString& name);
    /// "host:port"; checked when the request is sent.
    HttpClient& proxy(const QString& hostPort);
    HttpClient& setInterceptor(IHttpInterceptor* interceptor);
    HttpClient& setNetworkAccessManager(QNetworkAccessManager* manager);
    HttpClient& success(std::function<void(const QString&)> callback);
    HttpClient& fail(std::function<void(const QString&, int)> callback);
    HttpClient& complete(std::function<void()> callback);
    HttpClient& codeText(std::function<QString(int)> callback);

    void get();
    void post();
    void put();
    void remove();

    /// Stops a running download of this client; other sends are not touched.
    void abort();

    QString url() const;
    /// A new manager (the caller's) unless a shared one was given.
    QNetworkAccessManager* networkAccessManager() const;
    /// The JSON body: jsonText, or the form pairs as a compact JSON object.
    QByteArray body() const;
    /// The request as the logs show it, secrets masked.
    void dumpText(QDebug& debug) const;

    /// Streams the GET reply into the file; progress gets (Content-Length or 0, chunk size).
    /// A write the file refuses ends the download as a failure (-1) and removes the file.
    void download(const QString& savePath,
                  std::function<void(qint64 total, qint64 received)> progress);
    void upload(const QStringList& paths, const QByteArray& data);
    void upload(const QByteArray& data);
    void upload(const QString& path);
    void upload(const QStringList& paths);

private:
    enum class Verb { Get, Post, Put, Delete, Upload };

    ReplyContext makeReplyContext() const;
    QNetworkRequest buildRequest(Verb verb);
    QByteArray formBody() const;
    QString requestDumpText() const;
    /// Hands the request's URL and dump to the interceptor and the context; the client may be
    /// gone before the reply comes.
    void detachInterceptor(ReplyContext& context);
    bool applyProxy(ReplyContext& context);
    void send(Verb verb);

    static QString readReplyText(QNetworkReply* reply, const QString& charset);
    static void handleReply(const ReplyContext& context, QNetworkReply* reply, const QString& body);
    /// The reply handling with the outcome given: `error` 0 is a success.
    static void finishReply(const ReplyContext& context, QNetworkReply* reply, const QString& body,
                            int error);
    static int replyError(const QNetworkReply* reply);
    /// The failure of a request that never left: reported from the event loop, since the
    /// caller may still attach callbacks after the send returns.
    static void failUnsent(const ReplyContext& context, const QString& text, bool complete);

    std::unique_ptr<HttpClientData> d;
};

} // namespace HttpRequest
