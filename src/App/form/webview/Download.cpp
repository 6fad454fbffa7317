#include "form/webview/Download.h"

#include "form/webview/CefViewWidget.h"
#include "systems/PrivateFiles.h"
#include "systems/UrlOpener.h"
#include "util/AppHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QFileInfo>
#include <QNetworkRequest>

#include <utility>

namespace {
// What the network layer may hold for the reply before it stops reading the socket: the
// server is slowed to what the disk takes, and memory stays bounded whatever the size.
constexpr qint64 kReadBufferBytes = 8 << 20;
// The file is written in pieces of at most this size.
constexpr qint64 kPieceBytes = 1 << 20;
// What arrived short of a whole piece is written this long after it came, when no further
// arrival has filled the piece: the part file holds what the sender sent before it paused.
constexpr int kTailMs = 50;
// A download that receives nothing for this long has stalled: it ends with an error rather than
// holding its view's one download for ever.
constexpr int kStallTimeoutMs = 60000;
// At most one progress report (and its log line) in this time; the last one always comes.
constexpr qint64 kProgressIntervalMs = 100;

bool isRedirect(int status) {
    return status == 301 || status == 302;
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are ours to check: one, and only to http or https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}
} // namespace

Download::Download(QObject* parent, CefViewWidget* view)
    : QObject(parent), m_stallTimeoutMs(kStallTimeoutMs), m_view(view) {
    m_tailTimer.setSingleShot(true);
    connect(&m_tailTimer, &QTimer::timeout, this, [this] {
        if (writePiece() && m_downloading)
            reportProgress(false);
    });
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        // The progress dialog shows this to the user, in the UI language.
        fail(LangHelper::getUIString(QStringLiteral("download_stalled"),
                                     QStringLiteral("%1 秒内没有收到数据，下载已停止。"))
                 .arg(m_stallTimeoutMs / 1000.0));
    });
}

void Download::setStallTimeout(int milliseconds) {
    m_stallTimeoutMs = qMax(1, milliseconds);
}

Download::~Download() {
    // Destroyed with its view: a running download stops without signalling anyone.
    stopDownload();
}

void Download::setFileLocation(const QString& path, const QString& suffix) {
    QString target = path;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".%1").arg(suffix);
    QLOG_DEBUG() << "setFileLocation: " << target;
    m_fileName = target;
}

void Download::startDownload(const QString& url) {
    if (m_view)
        emit m_view->downloadStart(m_fileName, m_fileSize);
    m_url = url;
    if (m_url.isEmpty() || m_downloading)
        return;
    if (!UrlOpener::isWebUrl(QUrl(m_url))) {
        QLOG_ERROR() << "error: not an http or https address; not downloaded";
        if (m_view)
            emit m_view->downloadError(QStringLiteral("not an http or https address"));
        return;
    }
    m_downloading = true;
    m_probed = false;
    m_accepted = false;
    m_redirected = false;
    m_status = 0;
    m_written = 0;
    m_reported = 0;
    m_progressClock.invalidate();
    m_file.setFileName(QString());
    QLOG_DEBUG() << "fileName = " << m_fileName;
    m_reply = m_manager.head(requestFor(QUrl(m_url)));
    connect(m_reply, &QNetworkReply::finished, this, &Download::onFinishedRequest);
    m_stallTimer.start(m_stallTimeoutMs);
}

void Download::onFinishedRequest() {
    if (!m_reply || sender() != m_reply)
        return;
    if (!m_probed) {
        // Only a direct success announces the file's size; a redirect's length is its own.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bool ok = false;
        const qint64 length = m_reply->rawHeader("Content-Length").toLongLong(&ok);
        m_fileSize = (ok && length > 0 && status >= 200 && status < 300) ? length : 0;
        QLOG_DEBUG() << "m_fileSize = " << m_fileSize;
        QNetworkReply* probe = std::exchange(m_reply, nullptr);
        probe->disconnect(this);
        probe->deleteLater();
        m_probed = true;
        m_stallTimer.start(m_stallTimeoutMs);
        sendStream(QUrl(m_url));
        return;
    }
    // The stream ended; an error has ended the download already through onError.
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (!m_accepted) {
        // No status was read (a reply without headers): nothing arrived to keep.
        fail(m_status ? QStringLiteral("HTTP %1").arg(m_status)
                      : QStringLiteral("no answer from the server"));
        return;
    }
    writeAvailable();
    if (!writePiece())
        return;
    reportProgress(true);
    if (m_fileSize > 0 && m_written != m_fileSize) {
        fail(QStringLiteral("incomplete file: %1 of %2 bytes").arg(m_written).arg(m_fileSize));
        return;
    }
    complete();
}

void Download::sendStream(const QUrl& url) {
    m_reply = m_manager.get(requestFor(url));
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Download::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &Download::onReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &Download::onError);
    connect(m_reply, &QNetworkReply::finished, this, &Download::onFinishedRequest);
}

void Download::onMetaDataChanged() {
    if (!m_reply || sender() != m_reply || m_accepted)
        return;
    m_stallTimer.start(m_stallTimeoutMs);
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QLOG_DEBUG() << "statusCode=" << m_status;
    if (m_status >= 200 && m_status < 300) {
        m_file.setFileName(partName());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(QStringLiteral("cannot write %1: %2").arg(partName(), m_file.errorString()));
            return;
        }
        // The user's file: the mode their umask gives, not the program's private one.
        PrivateFiles::giveUserMode(m_file.handle(), partName(),
                                   AppHelper::instance()->GetAppDataPath());
        QLOG_INFO() << "Create Download File" << partName();
        m_accepted = true;
        return;
    }
    if (isRedirect(m_status) && !m_redirected) {
        const QUrl location =
            m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl target = m_reply->url().resolved(location);
        if (location.isEmpty() || !UrlOpener::isWebUrl(target)) {
            fail(QStringLiteral("redirect to an address that is not downloaded: %1")
                     .arg(target.toString()));
            return;
        }
        QLOG_DEBUG() << "redirected to" << target;
        m_redirected = true;
        QNetworkReply* old = std::exchange(m_reply, nullptr);
        old->disconnect(this);
        old->abort();
        old->deleteLater();
        sendStream(target);
        return;
    }
    fail(m_reply->error() != QNetworkReply::NoError ? m_reply->errorString()
                                                    : QStringLiteral("HTTP %1").arg(m_status));
}

void Download::onReadyRead() {
    if (!m_reply || !m_accepted)
        return;
    m_stallTimer.start(m_stallTimeoutMs);
    // Everything there is, at every arrival: with the reply's buffer bounded, Qt's network
    // thread hands over more only as this side reads, and may not announce what it already
    // holds again; bytes left in the reply for a fuller piece could wait for ever.
    writeAvailable();
    if (!m_downloading)
        return;
    if (m_pieceFill > 0 && !m_tailTimer.isActive())
        m_tailTimer.start(kTailMs);
    reportProgress(false);
}

void Download::writeAvailable() {
    if (!m_reply || !m_accepted)
        return;
    if (m_piece.size() != kPieceBytes)
        m_piece.resize(int(kPieceBytes));
    while (m_downloading && m_reply->bytesAvailable() > 0) {
        const qint64 read = m_reply->read(m_piece.data() + m_pieceFill, kPieceBytes - m_pieceFill);
        if (read <= 0)
            break;
        m_pieceFill += read;
        m_written += read;
        if (m_fileSize > 0 && m_written > m_fileSize) {
            fail(QStringLiteral("the file is larger than announced: %1 bytes").arg(m_fileSize));
            return;
        }
        // The file is written a whole piece at a time while the data streams.
        if (m_pieceFill == kPieceBytes && !writePiece())
            return;
    }
}

bool Download::writePiece() {
    m_tailTimer.stop();
    if (!m_downloading || m_pieceFill == 0)
        return m_downloading;
    const qint64 size = std::exchange(m_pieceFill, 0);
    if (m_file.write(m_piece.constData(), size) != size || !m_file.flush()) {
        fail(QStringLiteral("cannot write %1: %2").arg(partName(), m_file.errorString()));
        return false;
    }
    return true;
}

void Download::reportProgress(bool last) {
    if (m_written == m_reported)
        return;
    if (!last && m_progressClock.isValid() && m_progressClock.elapsed() < kProgressIntervalMs)
        return;
    m_progressClock.start();
    m_reported = m_written;
    QLOG_DEBUG() << "downloaded:" << m_written << ", total:" << m_fileSize;
    if (m_view)
        emit m_view->downloadUpdate(m_fileName, m_fileSize, m_written);
}

void Download::onError(QNetworkReply::NetworkError) {
    if (!m_reply || sender() != m_reply)
        return;
    fail(m_reply->errorString());
}

void Download::fail(const QString& error) {
    QLOG_ERROR() << "error:" << error;
    stopDownload();
    if (m_view)
        emit m_view->downloadError(error);
}

void Download::complete() {
    if (!m_file.flush()) {
        fail(QStringLiteral("cannot write %1: %2").arg(partName(), m_file.errorString()));
        return;
    }
    release();
    if (QFile::exists(m_fileName) && !QFile::remove(m_fileName)) {
        QFile::remove(partName());
        QLOG_ERROR() << "error: cannot replace" << m_fileName;
        if (m_view)
            emit m_view->downloadError(QStringLiteral("cannot replace %1").arg(m_fileName));
        return;
    }
    if (!QFile::rename(partName(), m_fileName)) {
        QFile::remove(partName());
        QLOG_ERROR() << "error: cannot rename" << partName();
        if (m_view)
            emit m_view->downloadError(QStringLiteral("cannot write %1").arg(m_fileName));
        return;
    }
    QLOG_INFO() << "download finished!" << m_fileName;
    if (m_view)
        emit m_view->downloadStop();
}

void Download::release() {
    m_stallTimer.stop();
    m_tailTimer.stop();
    m_pieceFill = 0;
    if (m_reply) {
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        reply->disconnect(this);
        // A reply that reported its error has ended already; aborting it would report again.
        if (reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
    }
    m_file.close();
    m_downloading = false;
    m_piece = QByteArray();
}

void Download::stopDownload() {
    const bool partWritten = m_downloading && m_accepted;
    release();
    // Only a whole file takes the target's place; a stopped one leaves nothing behind.
    if (partWritten)
        QFile::remove(partName());
    m_accepted = false;
}
