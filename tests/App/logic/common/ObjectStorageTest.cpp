/*
 * Exercises OssCloudHelper's signed uploads and presigned links, and Crc64, against
 * StorageService, an in-process HTTP server that checks each request the way the object store
 * does. Before each test the fixture writes the key id, secret, bucket and server URL into the
 * shared app configuration. Uploads then run on a worker thread that the test waits on while the
 * server answers. The cases cover the signature, the CRC-64 the service reports back, error
 * documents in each reply framing, malformed or stalling replies with their logged codes,
 * timeouts, two concurrent uploads and missing settings.
 */
#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/Crc64.h"
#include "logic/common/OssCloudHelper.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The same credentials and bucket are written into the configuration and used by StorageService to
// check signatures, so a request signed with anything else fails with SignatureDoesNotMatch.
const QString kKeyId = QStringLiteral("test-key-id");
const QByteArray kSecret = QByteArrayLiteral("test-secret");
const QString kBucket = QStringLiteral("recordings");

/// Answers like the storage service: it recomputes each request's signature from what
/// arrived, keeps the objects it accepted and answers refusals with the service's XML error.
class StorageService {
public:
    StorageService() {
        // Every request goes to answer until a test installs its own handler.
        server.setHandler([this](const testhttp::RecordedRequest& r) { return answer(r); });
    }

    // An HMAC-SHA1 of the string to sign, keyed with kSecret and Base64-encoded; both the
    // Authorization header and the presigned Signature query value are compared against it.
    static QByteArray hmac(const QByteArray& text) {
        return QMessageAuthenticationCode::hash(text, kSecret, QCryptographicHash::Sha1).toBase64();
    }

    // Builds the service's XML error document with a Code, a Message and a fixed RequestId; the
    // uploader's log line is expected to quote all three.
    static testhttp::ScriptedReply error(int status, const QByteArray& code,
                                         const QByteArray& message) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + code +
                "</Code>\n  <Message>" + message +
                "</Message>\n  <RequestId>5F1A00C0DEBA5E</RequestId>\n  <HostId>h</HostId>\n"
                "</Error>\n",
            status);
        reply.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/xml"));
        return reply;
    }

    // refuseAll answers before any parsing or signature check. The key is the decoded URL path
    // without its leading slash, so "/a%20b.wav" is stored as "a b.wav", and the signed resource
    // is "/" + bucket + "/" + key.
    testhttp::ScriptedReply answer(const testhttp::RecordedRequest& r) {
        if (refuseAll)
            return error(403, "AccessDenied", "You have no right to access this object.");
        const QUrl target = QUrl::fromEncoded("http://h" + r.target);
        const QByteArray key = target.path(QUrl::FullyDecoded).mid(1).toUtf8();
        const QByteArray resource = "/" + kBucket.toUtf8() + "/" + key;
        if (r.method == "PUT") {
            // A digest is checked when the request carries one, and signed as it stands.
            const QByteArray md5 = r.header("Content-MD5");
            if (!md5.isEmpty() &&
                md5 != QCryptographicHash::hash(r.body, QCryptographicHash::Md5).toBase64())
                return error(400, "InvalidDigest", "The Content-MD5 you specified is not valid.");
            // The string to sign has the method, Content-MD5, Content-Type, Date and resource on
            // separate lines. An absent MD5 leaves an empty line, and any header sent differently
            // from what was signed breaks the match.
            const QByteArray expected = "OSS " + kKeyId.toUtf8() + ":" +
                                        hmac("PUT\n" + md5 + "\n" + r.header("Content-Type") +
                                             "\n" + r.header("Date") + "\n" + resource);
            if (r.header("Authorization") != expected)
                return error(403, "SignatureDoesNotMatch",
                             "The request signature we calculated "
                             "does not match.");
            // What a stored object holds when the body was damaged on the way.
            const QByteArray stored = damageBodies ? r.body + '!' : r.body;
            objects.insert(QString::fromUtf8(key), stored);
            testhttp::ScriptedReply reply = testhttp::ScriptedReply::text({});
            // The CRC header is computed over what was stored, not what arrived, so damageBodies
            // makes it differ from the client's CRC of its file.
            reply.headers << qMakePair(QByteArray("x-oss-hash-crc64ecma"),
                                       QByteArray::number(bitwiseCrc64(stored)));
            reply.headers << qMakePair(QByteArray("x-oss-request-id"), QByteArray("5F1A00C0CRC"));
            return reply;
        }
        if (r.method == "GET") {
            // GET serves only presigned links: key id, Expires and Signature come from the query.
            // The string to sign has empty MD5 and type lines and Expires in the Date slot, e.g.
            // "GET\n\n\n1900000000\n/recordings/a b.wav".
            const QUrlQuery query(target);
            const QByteArray expires = query.queryItemValue("Expires", QUrl::FullyDecoded).toUtf8();
            const QByteArray signature =
                query.queryItemValue("Signature", QUrl::FullyDecoded).toUtf8();
            if (query.queryItemValue("OSSAccessKeyId", QUrl::FullyDecoded) != kKeyId ||
                signature != hmac("GET\n\n\n" + expires + "\n" + resource))
                return error(403, "SignatureDoesNotMatch",
                             "The request signature we calculated "
                             "does not match.");
            // The signature is checked before existence, so a tampered link gets 403 even for a
            // missing key.
            if (!objects.contains(QString::fromUtf8(key)))
                return error(404, "NoSuchKey", "The specified key does not exist.");
            return testhttp::ScriptedReply::text(objects.value(QString::fromUtf8(key)));
        }
        return error(405, "MethodNotAllowed", "The specified method is not allowed.");
    }

    /// CRC-64/ECMA-182, reflected, one bit at a time: the reference the service computes.
    static quint64 bitwiseCrc64(const QByteArray& data) {
        // Starts from all ones and inverts at the end, so empty input gives 0, the value the Crc64
        // test expects of a fresh Crc64.
        quint64 crc = ~quint64(0);
        for (const char c : data) {
            crc ^= quint64(quint8(c));
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xC96C5795D7870F42ULL : crc >> 1;
        }
        return ~crc;
    }

    testhttp::RecordingHttpServer server;
    // Stored bodies by decoded key; a second upload to the same key replaces the first.
    QMap<QString, QByteArray> objects;
    bool refuseAll = false;
    bool damageBodies = false;
};

class ObjectStorageTest : public ::testing::Test {
protected:
    // The configuration is shared across tests, so every test rewrites these values, which earlier
    // tests may have changed (the secret, the bucket). Clearing LogCapture makes log counts see
    // only this test.
    void SetUp() override {
        AppConfig& config = Configurations::get()->appConfig;
        config.setValue(ServiceSettings::StorageKeyIdKey, kKeyId);
        config.setValue(ServiceSettings::StorageKeySecretKey, QString::fromLatin1(kSecret));
        config.setValue(ServiceSettings::StorageBucketKey, kBucket);
        config.setValue(ServiceSettings::StorageBucketUrlKey, service.server.url(QString()));
        OssCloudHelper::setTimeoutMs(15000);
        testsupport::LogCapture::instance().clear();
    }

    /// A file of its own holding the data, as a recording is put from its WAV file.
    QString fileOf(const QByteArray& data) {
        // Numbered names give each call a fresh file. The QFile closes when it goes out of scope
        // at return, so the data is on disk before the upload reads it.
        const QString path = files.filePath(QStringLiteral("%1.wav").arg(++fileCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    /// The upload on a worker, as the record savers call it; the fixture answers meanwhile.
    QString uploadOnWorker(const QString& key, const QByteArray& data) {
        QString url;
        const QString path = fileOf(data);
        // The lambda captures url and path by reference, which is why the thread is waited on and
        // deleted before the function returns.
        QThread* thread = QThread::create([&] { url = OssCloudHelper::upload(key, path); });
        thread->start();
        // waitUntil can give up after 20 s; wait() still blocks until the thread ends, so the
        // captured locals outlive it either way.
        EXPECT_TRUE(testsupport::waitUntil([thread] { return thread->isFinished(); }, 20000));
        thread->wait();
        delete thread;
        return url;
    }

    QString base() const { return service.server.url(QString()); }

    StorageService service;
    QTemporaryDir files;
    int fileCount = 0;
};

// The resource here includes a key with a space and non-ASCII text, and httpDate must give the GMT
// form the Date header carries.
TEST(ObjectStorageSignatureTest, MatchesTheServiceStringToSign) {
    // Golden values computed apart from this code (HMAC-SHA1, Base64).
    EXPECT_EQ(OssCloudHelper::signature(kSecret, "PUT", "q87kAJpvYGYkD7o1rEbFGa==",
                                        "application/octet-stream", "Tue, 15 Dec 2026 06:00:00 GMT",
                                        OssCloudHelper::canonicalResource(
                                            kBucket, QStringLiteral("录音 20261215060000.wav"))),
              "fLX3qSgITlL/U3Q5X3Ofi8cPXa0=");
    EXPECT_EQ(OssCloudHelper::signature(kSecret, "GET", {}, {}, "1900000000",
                                        OssCloudHelper::canonicalResource(kBucket, "a b.wav")),
              "LsIPZn2BKrnI3yJJIfvRqUHO10I=");
    EXPECT_EQ(OssCloudHelper::httpDate(QDateTime(QDate(2026, 12, 15), QTime(6, 0), Qt::UTC)),
              "Tue, 15 Dec 2026 06:00:00 GMT");
}

// Compares against the standard check value for "123456789", then against bitwiseCrc64 for every
// length from 0 to 41 with the input split into two update calls at every cut, so state carried
// between calls is checked at each boundary.
TEST(Crc64Test, MatchesTheStandardCheckAndAnyWayOfCuttingTheInput) {
    Crc64 check;
    check.update("123456789", 9);
    EXPECT_EQ(check.value(), 0x995DC9BBDF1939FAULL);
    EXPECT_EQ(Crc64().value(), 0u);

    // Lengths around the eight-byte steps, cut at every point.
    QByteArray data(41, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 37 + 11);
    for (int length = 0; length <= data.size(); ++length)
        for (int cut = 0; cut <= length; ++cut) {
            Crc64 crc;
            crc.update(data.constData(), cut);
            crc.update(data.constData() + cut, length - cut);
            ASSERT_EQ(crc.value(), StorageService::bitwiseCrc64(data.left(length)))
                << "length " << length << ", cut at " << cut;
        }
}

// Neither call touches the network, so both run on the test thread. The empty file is logged as
// empty data and the missing one as unreadable, each exactly once, and the server records no
// request.
TEST_F(ObjectStorageTest, AnEmptyOrMissingFileSendsNothing) {
    EXPECT_TRUE(OssCloudHelper::upload(QStringLiteral("empty.wav"), fileOf({})).isEmpty());
    EXPECT_TRUE(
        OssCloudHelper::upload(QStringLiteral("gone.wav"), files.filePath("gone.wav")).isEmpty());
    EXPECT_TRUE(service.server.requests.isEmpty());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("empty.wav 数据为空", QsLogging::WarnLevel)
                  .size(),
              1);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("gone.wav cannot be read:", QsLogging::WarnLevel)
                  .size(),
              1);
}

TEST_F(ObjectStorageTest, SignedPutIsAcceptedAndReturnsTheEncodedUrl) {
    const QByteArray data = QByteArray("RIFF") + QByteArray(5000, '\x01') + QByteArray("+/=");
    // The key with a space comes back percent-encoded in the URL as %20 but is stored under its
    // raw text.
    const QString url = uploadOnWorker(QStringLiteral("a b.wav"), data);
    EXPECT_EQ(url, base() + "/a%20b.wav");
    EXPECT_TRUE(QUrl(url, QUrl::StrictMode).isValid());
    ASSERT_EQ(service.server.requests.size(), 1);
    EXPECT_EQ(service.server.requests.first().method, "PUT");
    EXPECT_EQ(service.objects.value(QStringLiteral("a b.wav")), data)
        << "stored under the key as passed";

    const QString chinese = QStringLiteral("录音 20261215060000.wav");
    const QString second = uploadOnWorker(chinese, data);
    // A non-ASCII key appears in the URL as its UTF-8 bytes percent-encoded.
    EXPECT_EQ(second, base() + "/" + QString::fromLatin1(QUrl::toPercentEncoding(chinese)));
    EXPECT_EQ(service.objects.value(chinese), data) << "a second upload works like the first";

    const QStringList lines = testsupport::LogCapture::instance().lines();
    // No log line may contain the secret or the key id.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(kSecret))) << line.toStdString();
        EXPECT_FALSE(line.contains(kKeyId)) << line.toStdString();
    }
}

TEST_F(ObjectStorageTest, RefusedPutLogsTheServiceErrorAndReturnsNothing) {
    // Every request is refused with the AccessDenied document, whose three parts must reach one
    // error-level line.
    service.refuseAll = true;
    EXPECT_TRUE(uploadOnWorker(QStringLiteral("a.wav"), "data").isEmpty());
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("PutObject fail: code: AccessDenied , message: You have no right to "
                            "access this object. ,requestId: 5F1A00C0DEBA5E",
                            QsLogging::ErrorLevel)
                  .size(),
              1)
        << testsupport::LogCapture::instance().lines().join('\n').toStdString();
}

TEST_F(ObjectStorageTest, TheServiceErrorIsReadInEveryFramingOfItsReply) {
    // The reply is read off the socket by the uploader itself: each framing a service may use
    // carries the same error document to the log line.
    const QByteArray expected = "PutObject fail: code: AccessDenied , message: You have no right "
                                "to access this object. ,requestId: 5F1A00C0DEBA5E";
    struct Case {
        const char* name;
        testhttp::ScriptedReply::Framing framing;
        bool closeAfterParts;
    };
    const Case cases[] = {
        {"length", testhttp::ScriptedReply::Framing::ContentLength, false},
        {"chunked", testhttp::ScriptedReply::Framing::Chunked, false},
        {"chunked, then closed", testhttp::ScriptedReply::Framing::Chunked, true}};
    // Each framing ends the exchange when it ends, not at the time-out.
    OssCloudHelper::setTimeoutMs(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        QElapsedTimer timer;
        timer.start();
        // The error document is cut at bytes 20 and 90 into three writes, so the reader has to
        // collect the parts before parsing.
        service.server.setHandler([&c](const testhttp::RecordedRequest&) {
            testhttp::ScriptedReply reply = StorageService::error(
                403, "AccessDenied", "You have no right to access this object.");
            const QByteArray document = reply.parts.join();
            reply.parts = {document.left(20), document.mid(20, 70), document.mid(90)};
            reply.framing = c.framing;
            reply.dropAfterParts = c.closeAfterParts;
            return reply;
        });
        EXPECT_TRUE(uploadOnWorker(QStringLiteral("a.wav"), "data").isEmpty());
        // Finishing under 2 s against a 4 s timeout shows that the reader stopped where the
        // framing ended.
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(testsupport::LogCapture::instance()
                      .matching(QString::fromUtf8(expected), QsLogging::ErrorLevel)
                      .size(),
                  1)
            << testsupport::LogCapture::instance().lines().join('\n').toStdString();
    }
}

TEST_F(ObjectStorageTest, EveryReplyEndsTheUploadWithItsOwnResultAndLoggedCode) {
    // Replies a sound server never sends, or sends to hold a client: each ends the upload, and
    // the log line says why. The upload's body is four bytes, so its whole deadline is about
    // its stall time.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>"
                                "AccessDenied</Code><Message>You have no right to access this "
                                "object.</Message><RequestId>5F1A00C0DEBA5E</RequestId></Error>";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray cutDocument = "<Error><Code>AccessDenied</Code>";
    // The CRC of the four-byte body "data" that each upload in this test sends, quoted by the
    // folded-header case.
    Crc64 sentCrc;
    sentCrc.update("data", 4);
    struct Case {
        const char* name;
        QList<QByteArray> raw;
        int paceMs;
        qint64 repeatBytes;
        bool drop;
        /// Both in one error line; null: the upload succeeds.
        const char* code;
        QString message;
        /// The client left before the reply's script had ended.
        bool leftEarly;
        /// Refused at once, so the upload ends before its stall time could.
        bool refusedAtOnce;
    };
    const Case cases[] = {
        {"bad chunk size",
         {chunked + "zz\r\nabc\r\n0\r\n\r\n"},
         0,
         0,
         false,
         "InvalidReply",
         QStringLiteral("bad chunk"),
         false,
         false},
        {"an endless chunk-size line",
         {chunked, QByteArray(4096, '1')},
         0,
         16 << 20,
         false,
         "InvalidReply",
         QStringLiteral("runs past 65536 bytes"),
         true,
         false},
        {"endless 100 Continue heads",
         {QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(128)},
         0,
         16 << 20,
         false,
         "InvalidReply",
         QStringLiteral("more than 16 interim replies"),
         true,
         false},
        {"no CRLF after a chunk",
         {chunked + "5\r\nhelloXX0\r\n\r\n"},
         0,
         0,
         false,
         "InvalidReply",
         QStringLiteral("bad chunk"),
         false,
         false},
        {"an oversized head",
         {"HTTP/1.1 200 OK\r\nx-big: " + QByteArray(70000, 'a') + "\r\n\r\n"},
         0,
         0,
         false,
         "InvalidReply",
         QStringLiteral("header limit"),
         false,
         false},
        {"100, then 403",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nContent-Length: " +
          QByteArray::number(document.size()) + "\r\n\r\n" + document},
         0,
         0,
         false,
         "AccessDenied",
         QStringLiteral("You have no right to access this object. ,requestId: 5F1A00C0DEBA5E"),
         false,
         false},
        {"a close mid-chunk",
         {chunked + "10\r\nabc"},
         0,
         0,
         true,
         "1",
         QStringLiteral("the connection closed before the reply ended"),
         false,
         false},
        {"a folded CRC header that is not the sent file's",
         {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nx-oss-hash-crc64ecma:\r\n 12345\r\n"
          "x-oss-request-id: r8\r\n\r\n"},
         0,
         0,
         false,
         "CrcCheckError",
         QStringLiteral("CRC-64 12345 is not the sent file's %1 ,requestId: r8")
             .arg(sentCrc.value()),
         false,
         false},
        {"a body beyond its length",
         {"HTTP/1.1 403 Forbidden\r\nContent-Length: " + QByteArray::number(cutDocument.size()) +
          "\r\nx-oss-request-id: r9\r\n\r\n" + cutDocument +
          "<Message>beyond the length</Message></Error>"},
         0,
         0,
         false,
         "AccessDenied",
         QStringLiteral("message:  ,requestId: r9"),
         false,
         false},
        {"a trickling peer",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x"},
         250,
         120,
         false,
         "5",
         QString(),
         true,
         false},
        {"a declared length past the limit, with the first body bytes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(1000, 'x'),
          QByteArray(64 * 1024, 'x')},
         0,
         64 << 20,
         false,
         "InvalidReply",
         QStringLiteral("declared body of 2000000 bytes passes 1048576 bytes"),
         true,
         true},
        {"a declared 2 GiB, with the first body bytes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + QByteArray(1000, 'x'),
          QByteArray(64 * 1024, 'x')},
         0,
         64 << 20,
         false,
         "InvalidReply",
         QStringLiteral("declared body of 2147483648 bytes passes 1048576 bytes"),
         true,
         true},
        {"a declared length of 1e15, with the first body bytes",
         {"HTTP/1.1 403 Forbidden\r\nContent-Length: 1000000000000000\r\n\r\n" +
              QByteArray(1000, 'x'),
          QByteArray(64 * 1024, 'x')},
         0,
         64 << 20,
         false,
         "InvalidReply",
         QStringLiteral("declared body of 1000000000000000 bytes passes 1048576 bytes"),
         true,
         true},
        {"100 Continue, then a close",
         {"HTTP/1.1 100 Continue\r\n\r\n"},
         0,
         0,
         true,
         "1",
         QStringLiteral("closed after an interim reply, before the final one"),
         false,
         true},
        {"an empty chunked body whose trailer comes a byte at a time",
         {"HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\nx-oss-request-id: r10\r\n"
          "\r\n0\r\n",
          "\r", "\n"},
         100,
         0,
         false,
         "403",
         QStringLiteral("message:  ,requestId: r10"),
         false,
         false},
    };
    // A 3 s timeout bounds the stalling cases; refusedAtOnce cases must end before it.
    OssCloudHelper::setTimeoutMs(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        // Reset per case so that the leftEarly check counts only this case's abandoned reply.
        service.server.abandonedRawReplies = 0;
        service.server.setHandler([&c](const testhttp::RecordedRequest&) {
            testhttp::ScriptedReply reply;
            reply.raw = c.raw;
            reply.paceMs = c.paceMs;
            reply.repeatBytes = c.repeatBytes;
            reply.dropAfterParts = c.drop;
            return reply;
        });
        QElapsedTimer timer;
        timer.start();
        const QString url = uploadOnWorker(QStringLiteral("a.wav"), "data");
        if (c.refusedAtOnce) {
            EXPECT_LT(timer.elapsed(), 3000) << "refused before the stall time";
        }
        EXPECT_TRUE(url.isEmpty()) << url.toStdString();
        // Nothing thrown out of the exchange.
        EXPECT_TRUE(testsupport::LogCapture::instance()
                        .matching(QStringLiteral("上传云端出错!"), QsLogging::ErrorLevel)
                        .isEmpty());
        // Exactly one error line must start with this case's code; its message is then checked
        // separately. A folded header joins its continuation, so the CRC reads 12345. Bytes past
        // Content-Length are ignored, so the cut document gives an empty message. An empty 403
        // body is logged with 403 as the code.
        const QStringList lines = testsupport::LogCapture::instance().matching(
            QStringLiteral("PutObject fail: code: %1 ,").arg(QString::fromLatin1(c.code)),
            QsLogging::ErrorLevel);
        EXPECT_EQ(lines.size(), 1)
            << testsupport::LogCapture::instance().lines().join('\n').toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(c.message)) << line.toStdString();
        // For scripts that would keep sending or pacing, the server must see that the client left
        // before the script ended.
        if (c.leftEarly) {
            EXPECT_TRUE(testsupport::waitUntil(
                [this] { return service.server.abandonedRawReplies == 1; }, 10000))
                << "the upload ends before the peer does";
        }
    }
}

TEST_F(ObjectStorageTest, ANoContentReplyEndsTheExchangeAtOnce) {
    // A service that stored an object over an older one may answer 204 with no length and
    // keep the connection open: the reply is whole at its head.
    service.server.setHandler([](const testhttp::RecordedRequest&) {
        testhttp::ScriptedReply reply;
        reply.status = 204;
        reply.reason = "No Content";
        reply.headers << qMakePair(QByteArray("x-oss-request-id"), QByteArray("r"));
        reply.keepOpen = true;
        return reply;
    });
    OssCloudHelper::setTimeoutMs(4000);
    QElapsedTimer timer;
    timer.start();
    // The returned URL means the 204 counted as success.
    EXPECT_EQ(uploadOnWorker(QStringLiteral("a.wav"), "data"), base() + "/a.wav");
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(ObjectStorageTest, ABodyOfManyPiecesArrivesWhole) {
    // Several times what the uploader keeps queued on the socket at once.
    QByteArray data(5 * 1024 * 1024 + 333, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 31) ^ (i >> 11));
    EXPECT_EQ(uploadOnWorker(QStringLiteral("long.wav"), data), base() + "/long.wav");
    // A plain == keeps gtest from printing two 5 MiB buffers if they differ.
    EXPECT_TRUE(service.objects.value(QStringLiteral("long.wav")) == data);
}

TEST_F(ObjectStorageTest, AStoredObjectThatIsNotTheSentFileIsAFailure) {
    // The service stored something, but its CRC-64 of it is not that of the file.
    service.damageBodies = true;
    QByteArray data(600 * 1024 + 5, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i ^ (i >> 9));
    EXPECT_TRUE(uploadOnWorker(QStringLiteral("a.wav"), data).isEmpty());
    // The logged pair is the CRC of the stored bytes (data + '!') first, then that of the sent
    // file.
    const QString line =
        QStringLiteral("PutObject fail: code: CrcCheckError , message: the stored object's "
                       "CRC-64 %1 is not the sent file's %2 ,requestId: 5F1A00C0CRC")
            .arg(StorageService::bitwiseCrc64(data + '!'))
            .arg(StorageService::bitwiseCrc64(data));
    EXPECT_EQ(testsupport::LogCapture::instance().matching(line, QsLogging::ErrorLevel).size(), 1)
        << testsupport::LogCapture::instance().lines().join('\n').toStdString();

    // The same data under the same key succeeds once nothing is damaged.
    service.damageBodies = false;
    EXPECT_EQ(uploadOnWorker(QStringLiteral("a.wav"), data), base() + "/a.wav")
        << "an intact copy is a success";
}

TEST_F(ObjectStorageTest, WrongSecretIsRefusedByTheService) {
    // The wrong secret is set after SetUp, so the signature fails at the service and nothing is
    // stored.
    Configurations::get()->appConfig.setValue(ServiceSettings::StorageKeySecretKey, "another");
    EXPECT_TRUE(uploadOnWorker(QStringLiteral("a.wav"), "data").isEmpty());
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("PutObject fail: code: SignatureDoesNotMatch")
                     .isEmpty());
    EXPECT_TRUE(service.objects.isEmpty());
}

TEST_F(ObjectStorageTest, PresignedUrlVerifiesAtTheService) {
    ASSERT_FALSE(uploadOnWorker(QStringLiteral("a b.wav"), "spoken").isEmpty());
    // Expires is an absolute time, one hour ahead, in seconds since the epoch.
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + 3600;
    const QString url = OssCloudHelper::presignedUrl(QStringLiteral("a b.wav"), expires);
    const QUrlQuery query{QUrl(url)};
    EXPECT_TRUE(url.startsWith(base() + "/a%20b.wav?OSSAccessKeyId=")) << url.toStdString();
    EXPECT_EQ(query.queryItemValue("Expires"), QString::number(expires));

    QNetworkAccessManager manager;
    // The result of waitUntil is not checked; a reply that never finished reads as status 0.
    const auto fetch = [&](const QString& address) {
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl::fromEncoded(address.toUtf8())));
        testsupport::waitUntil([reply] { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        delete reply;
        return qMakePair(status, body);
    };
    EXPECT_EQ(fetch(url), qMakePair(200, QByteArray("spoken")));
    QString tampered = url;
    // Moving Expires by one second invalidates the signature, so the service answers 403.
    tampered.replace("Expires=" + QString::number(expires),
                     "Expires=" + QString::number(expires + 1));
    EXPECT_EQ(fetch(tampered).first, 403);
    // The logged result link must not carry the signature.
    for (const QString& line : testsupport::LogCapture::instance().matching("Upload result link"))
        EXPECT_FALSE(line.contains(query.queryItemValue("Signature"))) << line.toStdString();
}

// Two uploads of different sizes and contents run at the same time; each object must hold exactly
// its own bytes and each URL must name its own key.
TEST_F(ObjectStorageTest, TwoUploadsAtOnceFromTwoThreads) {
    const QByteArray first(300000, 'a');
    const QByteArray second(200000, 'b');
    QString urls[2];
    const QString paths[2] = {fileOf(first), fileOf(second)};
    QThread* threads[2] = {
        QThread::create([&] { urls[0] = OssCloudHelper::upload("first.wav", paths[0]); }),
        QThread::create([&] { urls[1] = OssCloudHelper::upload("second.wav", paths[1]); })};
    for (QThread* t : threads)
        t->start();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return threads[0]->isFinished() && threads[1]->isFinished(); }, 20000));
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(urls[0], base() + "/first.wav");
    EXPECT_EQ(urls[1], base() + "/second.wav");
    EXPECT_EQ(service.objects.value("first.wav"), first);
    EXPECT_EQ(service.objects.value("second.wav"), second);
}

TEST_F(ObjectStorageTest, SilentServiceEndsInTheTimeout) {
    // With a 300 ms timeout and a server that never answers, the upload must end empty and log a
    // PutObject failure.
    OssCloudHelper::setTimeoutMs(300);
    service.server.setHandler([](const testhttp::RecordedRequest&) {
        testhttp::ScriptedReply reply;
        reply.silent = true;
        return reply;
    });
    EXPECT_TRUE(uploadOnWorker(QStringLiteral("late.wav"), "data").isEmpty());
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("PutObject fail", QsLogging::ErrorLevel)
                     .isEmpty());
}

TEST_F(ObjectStorageTest, MissingSettingsSendNothing) {
    // An empty bucket stops both the upload and presigning before anything is sent, and the
    // warning names the missing setting's key.
    Configurations::get()->appConfig.setValue(ServiceSettings::StorageBucketKey, QString());
    EXPECT_TRUE(uploadOnWorker(QStringLiteral("a.wav"), "data").isEmpty());
    EXPECT_TRUE(OssCloudHelper::presignedUrl(QStringLiteral("a.wav"), 1900000000).isEmpty());
    EXPECT_TRUE(service.server.requests.isEmpty());
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching(ServiceSettings::StorageBucketKey, QsLogging::WarnLevel)
                     .isEmpty());
}

} // namespace
