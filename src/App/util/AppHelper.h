#pragma once

#include "util/AppHelperFolders.h"
#include "util/AppHelperNetwork.h"
#include "util/AppHelperText.h"
#include "util/DataColumnConfig.h"
#include "util/DataRoot.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <qwindowdefs.h>

class QFile;
class QObject;
class QPoint;
class QScreen;
class QWidget;

/// The main program's application services: the data root and the helpers built on it. The
/// folders, the service addresses and the text checks have narrow headers of their own
/// (AppHelperFolders.h, AppHelperNetwork.h, AppHelperText.h); the members here forward to them.
class AppHelper {
public:
    /// The one instance; made on the first call and kept until the process ends.
    static AppHelper* instance();

    // --- data root and folders (the rules: DataRoot.h and AppHelperFolders.h) ---

    /// The folder every data file of the program lies under; fixed by its first computation.
    QString GetAppDataPath();
    static QString applicationDirPath() { return AppHelperFolders::applicationDirPath(); }
    static QString appDirPath() { return AppHelperFolders::appDirPath(); }
    static void mkpath(const QString& dir) { AppHelperFolders::mkpath(dir); }
    /// mkpath of the data root followed by a relative path that starts with "/".
    void mkpathInDataDir(const QString& relative) { DataRoot::mkpathInDataDir(relative); }

    static QString resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                   const QString& appName) {
        return DataRoot::resolveDataRoot(appDir, userDataDir, appName);
    }

    // --- files ---

    /// removeDirExcept on a folder under the data root; true when it does not exist.
    bool clearDataDir(const QString& relative, const QString& keepList) {
        return AppHelperFolders::clearDir(GetAppDataPath() + relative, keepList);
    }
    static bool removeDirExcept(const QString& dir, const QString& keepList) {
        return AppHelperFolders::removeDirExcept(dir, keepList);
    }
    static bool removeFile(const QString& path) { return AppHelperFolders::removeFile(path); }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        AppHelperFolders::writeFile(path, bytes);
    }
    static void openLocalFile(const QString& path) { AppHelperFolders::openLocalFile(path); }
    static bool copyFileIfAbsent(const QString& source, const QString& target) {
        return AppHelperFolders::copyFileIfAbsent(source, target);
    }

    // --- processes and system ---

    /// The first running process whose executable name equals exeName (case ignored); 0: none.
    static unsigned long findProcessId(const char* exeName);
    /// A pidfd for the process, or -1; the caller closes it.
    static int openProcess(unsigned long pid);
    /// Whether the X11 window is the desktop's active window.
    static bool isForegroundWindow(unsigned long window);
    static bool isWindows11();
    /// The last PATH entry that names MySql (case ignored), else SQL_PATH.
    static QString findMySqlPath();

    // --- texts (AppHelperText.h) ---

    static bool isPagingKey(const QString& name) { return AppHelperText::isPagingKey(name); }
    static bool isInteger(const QString& text) { return AppHelperText::isInteger(text); }
    static bool isNumber(const QString& text) { return AppHelperText::isNumber(text); }
    static QString trimLeadingPunctuation(const QString& text) {
        return AppHelperText::trimLeadingPunctuation(text);
    }
    static QString bytesToText(const QByteArray& bytes) {
        return AppHelperText::bytesToText(bytes);
    }
    static QString formatDeviceId(const unsigned char* bytes) {
        return AppHelperText::formatDeviceId(bytes);
    }
    static QString valueOr(const QString& a, const QString& b) {
        return AppHelperText::valueOr(a, b);
    }
    static int valueOr(int a, int b) { return AppHelperText::valueOr(a, b); }
    static double valueOr(double a, double b) { return AppHelperText::valueOr(a, b); }
    static void assignIfEmpty(QString& target, const QString& value) {
        AppHelperText::assignIfEmpty(target, value);
    }
    static void assignIfUnset(int& target, int value) {
        AppHelperText::assignIfUnset(target, value);
    }
    static void normalize(double& value, double fallback) {
        AppHelperText::normalize(value, fallback);
    }

    // --- number tables in text form: rows split by ";", cells by "," ---

    static void parseTable(const QByteArray& text, QVector<QList<QVariant>>& rows) {
        AppHelperText::parseTable(text, rows);
    }
    static void readTable(const QString& path, QVector<QList<QVariant>>& rows) {
        AppHelperText::readTable(path, rows);
    }
    static void readList(const QString& path, QStringList& items) {
        AppHelperText::readList(path, items);
    }
    static void formatTable(const QVector<QList<QVariant>>& rows, QByteArray& out) {
        AppHelperText::formatTable(rows, out);
    }
    static void writeTable(const QString& path, const QVector<QList<QVariant>>& rows) {
        AppHelperText::writeTable(path, rows);
    }
    static void writeList(const QString& path, const QStringList& items) {
        AppHelperText::writeList(path, items);
    }
    static void writeText(const QString& path, const QString& text) {
        AppHelperText::writeText(path, text);
    }

    // --- stored-string encryption (AES-192 ECB, PKCS #7, Base64 text) ---

    /// The text's UTF-8 bytes enciphered under the program key, as Base64.
    static QString encryptString(const QString& plain);
    /// The inverse of encryptString; empty for text that is not Base64 of whole blocks.
    static QString decryptString(const QString& cipherText);
    /// As encryptString under the UTF-8 bytes of the key; empty unless those are 24 bytes.
    static QString encryptWithKey(const QString& plain, const QString& key);
    static QString decryptWithKey(const QString& cipherText, const QString& key);
    /// The setting "/Setting/ProgramKey", else the built-in default; never logged.
    static QByteArray programKey();

    // --- network identity and proxy use (AppHelperNetwork.h) ---

    static QString getMacAddress() { return AppHelperNetwork::getMacAddress(); }
    static QStringList localIpv4Addresses() { return AppHelperNetwork::localIpv4Addresses(); }
    static QString proxyServerFor(int kind) { return AppHelperNetwork::proxyServerFor(kind); }
    static QString transferBaseUrl() { return AppHelperNetwork::transferBaseUrl(); }
    static QString serverRoot(const QString& key, const QString& value) {
        return AppHelperNetwork::serverRoot(key, value);
    }
    static QString loggableProxy(const QString& proxy) {
        return AppHelperNetwork::loggableProxy(proxy);
    }

    // --- backend, screen and raw dumps ---

    static QString apiBaseUrl() { return AppHelperNetwork::apiBaseUrl(); }
    /// The screen under the point (the cursor when none is given), else the primary screen.
    static QScreen* getCurrentScreen(const QPoint* point = nullptr);
    QFile* rawDumpFile(int channel) const;
    void closeRawDumpFiles();
    void closeRawDumpFile(int channel);
    /// Creates "/record/rawdata/<name>.sbc|.pcm" for a channel while raw dumps are switched on.
    void openRawDumpFile(int channel, const QString& name);
    /// Bytes written, or -1 when dumps are off, the channel has no file or the write failed.
    qint64 writeRawDump(int channel, const QByteArray& bytes);
    bool hasRawDumpFile(int channel) const;

    // --- programs ---

    /// Starts a program of the program folder unless it runs already; false when the path
    /// leaves the program folder or the start failed.
    static bool callProgram(const QString& path);
    /// Whether the cloud-desktop client is the foreground application.
    static bool isCTYunForground();
    static QString resourcePath(const QString& path) {
        return AppHelperFolders::resourcePath(path);
    }
    static void ensureDir(const QString& path) { AppHelperFolders::ensureDir(path); }

    // --- widgets and table layouts ---

    /// Scales a widget tree: sizes, icons and pictures by one factor, fonts by another or to a
    /// fixed point size.
    void resizeWidgets(QWidget* parent, float widgetScaleFactor, float fontScaleFactor,
                       int absoluteFontSize, bool isExcludedFixedSize,
                       const QString& excludedObjectNames);
    /// The {scale, font size} last applied under a parent's object name.
    QMap<QString, QPair<double, double>> widgetScales() const { return m_widgetScales; }
    /// Appends the columns of a group (all groups when empty) of
    /// "/config/uiConfig/table/<table>.xml".
    void loadDataConfig(const QString& table, const QString& group,
                        QVector<DataColumnConfig>& columns);

    // --- small helpers ---

    static bool isValidEmail(const QString& text) { return AppHelperText::isValidEmail(text); }
    static bool isValidMobile(const QString& text) { return AppHelperText::isValidMobile(text); }
    static QString join(const QStringList& parts, const QString& separator) {
        return AppHelperText::join(parts, separator);
    }
    static QString joinNumbers(const QVector<int>& numbers, const QString& separator) {
        return AppHelperText::joinNumbers(numbers, separator);
    }
    static QString queryValue(const QString& text, const QString& key) {
        return AppHelperText::queryValue(text, key);
    }
    static QString removePunctuation(const QString& text) {
        return AppHelperText::removePunctuation(text);
    }
    static QByteArray toUtf8(const QString& text) { return AppHelperText::toUtf8(text); }
    static QString validUnicode(const QString& text) { return AppHelperText::validUnicode(text); }
    static QString xorWithKey(const QString& text, const QString& key) {
        return AppHelperText::xorWithKey(text, key);
    }
    static QString createUuid();
    static double randomInRange(int low, int high, bool includeLow, bool includeHigh);
    static float randomFloat(float a, float b);
    static QStringList randomPoints(int count, float x, float y, float width, float height);
    static void seedRandom();
    /// A window's rectangle (window 0: the desktop) as grabbed by the screen under the cursor.
    static QImage grabScreenImage(WId window, int x, int y, int width, int height);
    QObject* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QObject* window) { m_mainWindow = window; }
    int recordState() const { return m_recordState; }
    void setRecordState(int state) { m_recordState = state; }
    static void sleepMs(int milliseconds);

private:
    AppHelper() = default;
    AppHelper(const AppHelper&) = delete;
    AppHelper& operator=(const AppHelper&) = delete;

    QObject* m_mainWindow = nullptr;
    int m_recordState = 0;
    QString m_dataRoot;
    QMap<QString, QPair<double, double>> m_widgetScales;
    QMap<int, QFile*> m_rawDumpFiles;
};
