#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class CefViewWidget;

/// One page view's own file download: a size probe, then one streaming request whose status
/// decides, written to "<target>.part" as it arrives and put in place of the target only when
/// it is whole. Reports through the view's four download signals; every started download ends
/// with exactly one downloadStop() or downloadError(). One download at a time; reused.
class Download : public QObject {
    Q_OBJECT
public:
    Download(QObject* parent, CefViewWidget* view);
    ~Download() override;

    /// The target path; ".<suffix>" is appended when the path's file name has no suffix.
    void setFileLocation(const QString& path, const QString& suffix);
    /// Announces the download, then starts it unless the address is empty or one is running.
    void startDownload(const QString& url);
    bool isDownloading() const { return m_downloading; }
    /// Ends a running download without a signal: request aborted, part file removed.
    void stopDownload();

    QString fileLocation() const { return m_fileName; }
    /// Size announced by the probe: 0 before the first, or when it gave none.
    qint64 fileSize() const { return m_fileSize; }
    /// A download that receives nothing for this long fails (its part file removed); a minute
    /// unless set.
    void setStallTimeout(int milliseconds);
    int stallTimeout() const { return m_stallTimeoutMs; }

public slots:
    void onFinishedRequest();
    void onReadyRead();
    void onError(QNetworkReply::NetworkError error);

private:
    void onMetaDataChanged();
    /// Takes everything the reply holds; each whole piece goes to the part file.
    void writeAvailable();
    /// Writes the piece gathered so far to the part file; false when the download ended.
    bool writePiece();
    /// The view's progress signal, at a bounded rate; the last report always goes out.
    void reportProgress(bool last);
    void sendStream(const QUrl& url);
    /// Ends the running download with the error: request aborted, part file removed.
    void fail(const QString& error);
    void complete();
    /// Detaches and aborts the current request and closes the part file.
    void release();
    QString partName() const { return m_fileName + QStringLiteral(".part"); }

    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    qint64 m_fileSize = 0;
    int m_status = 0;
    qint64 m_written = 0;
    qint64 m_reported = 0;
    QElapsedTimer m_progressClock;
    QTimer m_tailTimer;
    QTimer m_stallTimer;
    int m_stallTimeoutMs;
    QByteArray m_piece;
    qint64 m_pieceFill = 0;
    QString m_fileName;
    QString m_url;
    /// The size probe is done; the current request is the stream.
    bool m_probed = false;
    /// The stream's status was 2xx: its data goes to the part file.
    bool m_accepted = false;
    /// A redirect was followed already.
    bool m_redirected = false;
    bool m_downloading = false;
    QFile m_file;
    QPointer<CefViewWidget> m_view;
};
