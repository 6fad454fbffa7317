#pragma once

#include <QDialog>
#include <QFileInfo>
#include <QString>

class DeviceContext;
class QLabel;
class QListView;
class QStringListModel;
class QTimer;

/// The packaging tool: pulls one model's UI languages, page languages and the tenant's cloud
/// device configuration into the data folders before a package is built, as a window or
/// headless (the command-line resource pull).
class PakageHelperDialog : public QDialog {
    Q_OBJECT
public:
    explicit PakageHelperDialog(QWidget* parent = nullptr);
    ~PakageHelperDialog() override;

    /// Keeps the typed identifiers (hexadecimal ids and usage page, decimal model) and looks
    /// for the product they name.
    void setDevice(QString vid, QString pid, QString model, QString usagePage, QString tenantName);
    /// The headless pull: usage page 0xFF03 whatever was typed; the requests are only sent.
    static void retrieveResources(QString vid, QString pid, QString model, QString tenantName);
    /// Opens the language folder, the current product's page language folder and the common
    /// one (the test tool's resource button too).
    static void openLanguageFolders();

    /// Lets every factory load its products, then asks them in list order about a new context
    /// with default hardware information of these ids. A match becomes the current device and
    /// is returned; a context that matched nothing is deleted at once (null).
    static DeviceContext* findProduct(int vid, int pid, int model, int usagePage);
    /// A typed hexadecimal text, with or without "0x"; 0 when it is none.
    static int readHex(const QString& text);
    /// A typed decimal text; 0 when it is none.
    static int readDecimal(const QString& text);
    /// A name from outside input that may name one entry of a folder: not empty, no "/", no
    /// "\\" and no "..".
    static bool isPlainName(const QString& name);
    /// folder + "/" + relative when the cleaned result stays inside the folder, else empty.
    static QString pathInside(const QString& folder, const QString& relative);

    /// The data folder's "/config/language".
    static QString languageFolder();

public slots:
    void on_btnRetrieveResource_clicked();
    void on_btnCleanResource_clicked();
    void on_btnCheckFolder_clicked();

private:
    /// The log timer's look at the log file: when its size changed since the last look, the
    /// lines appended since then join the view; a file that got shorter (rotated) is shown
    /// anew from its start.
    void checkLogFile();
    void showProduct(DeviceContext* context);
    void appendLogLines(const QByteArray& bytes);

    QLabel* m_deviceInfo = nullptr;
    QLabel* m_temp = nullptr;
    QLabel* m_productInfo = nullptr;
    QListView* m_listView = nullptr;
    QStringListModel* m_logModel = nullptr;
    QTimer* m_logTimer = nullptr;
    QFileInfo m_lastLog;
    qint64 m_lastLogSize = -1;
    /// How far the view has read the log file, and the start of a line not yet ended there.
    qint64 m_logOffset = 0;
    QByteArray m_logPartial;
    QString m_vid;
    QString m_pid;
    QString m_model;
    QString m_usagePage;
    QString m_tenantName;
};
