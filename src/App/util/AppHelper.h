#pragma once

#include "util/DataColumnConfig.h"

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

/// The main program's application services: the data root and the helpers built on it.
class AppHelper {
public:
    /// The one instance; made on the first call and kept until the process ends.
    static AppHelper* instance();

    // --- data root and folders ---

    /// The folder every data file of the program lies under; fixed by its first computation.
    QString GetAppDataPath();
    /// The program's folder, asked anew on every call.
    static QString applicationDirPath();
    /// The program's folder, read once and kept.
    static QString appDirPath();
    /// Creates the folder and its missing parents when it does not exist.
    static void mkpath(const QString& dir);
    /// mkpath of the data root followed by a relative path that starts with "/".
    void mkpathInDataDir(const QString& relative);

    /// The rule behind GetAppDataPath: the program folder when it holds "config/pelorin.ini",
    /// else the per-user folder with its last occurrence of the application name cut off and
    /// "morvanetavrel" in its place.
    static QString resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                   const QString& appName);

    // --- files ---

    /// removeDirExcept on a folder under the data root; true when it does not exist.
    bool clearDataDir(const QString& relative, const QString& keepList);
    /// Empties a folder except the entries named in the comma-separated keep list (at any
    /// depth) and removes it when nothing visible is left. Links are removed, never followed.
    static bool removeDirExcept(const QString& dir, const QString& keepList);
    static bool removeFile(const QString& path);
    /// Replaces the file with the bytes; nothing happens when it cannot be opened.
    static void writeFile(const QString& path, const QByteArray& bytes);
    /// Opens a file or folder with the desktop's associated program.
    static void openLocalFile(const QString& path);
    /// True only when the source exists, the target does not and the copy succeeded.
    static bool copyFileIfAbsent(const QString& source, const QString& target);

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

    // --- texts ---

    static bool isPagingKey(const QString& name);
    static bool isInteger(const QString& text);
    static bool isNumber(const QString& text);
    /// The text without one leading mark of "，？！。,.?!".
    static QString trimLeadingPunctuation(const QString& text);
    static QString bytesToText(const QByteArray& bytes);
    /// "%1%2%3%4-%5%6" of the bytes 5, 4, 3, 2, 7, 6 in upper-case hexadecimal.
    static QString formatDeviceId(const unsigned char* bytes);
    static QString valueOr(const QString& a, const QString& b);
    static int valueOr(int a, int b);
    static double valueOr(double a, double b);
    static void assignIfEmpty(QString& target, const QString& value);
    static void assignIfUnset(int& target, int value);
    static void normalize(double& value, double fallback);

    // --- number tables in text form: rows split by ";", cells by "," ---

    static void parseTable(const QByteArray& text, QVector<QList<QVariant>>& rows);
    static void readTable(const QString& path, QVector<QList<QVariant>>& rows);
    static void readList(const QString& path, QStringList& items);
    static void formatTable(const QVector<QList<QVariant>>& rows, QByteArray& out);
    static void writeTable(const QString& path, const QVector<QList<QVariant>>& rows);
    static void writeList(const QString& path, const QStringList& items);
    static void writeText(const QString& path, const QString& text);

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

    // --- network identity and proxy use (AppHelperNetwork.cpp) ---

    /// The hardware address of the first interface that is up, running and no loopback.
    static QString getMacAddress();
    /// IPv4 addresses of the physical, running, broadcast-capable interfaces; kept once found.
    static QStringList localIpv4Addresses();
    /// The proxy for a request of the kind (0 abroad, 1 domestic); empty for a direct one.
    static QString proxyServerFor(int kind);
    /// "<scheme>://<transfer server host>/".
    static QString transferBaseUrl();
    /// "<scheme>://<host>" for the host a server setting (named by `key`) holds, the scheme
    /// from "/Setting/ServerScheme". A value written with a scheme loses it; a scheme other
    /// than the setting's refuses the value (empty result), so plain http never replaces TLS
    /// this way. Either is said by one WARN per setting and value.
    static QString serverRoot(const QString& key, const QString& value);
    /// A proxy text fit for the log: no "user:password@", at most 15 characters (else 14).
    static QString loggableProxy(const QString& proxy);

    // --- backend, screen and raw dumps ---

    /// The backend's API root, "<scheme>://<host>/api/", built anew on every call.
    static QString apiBaseUrl();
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
    /// Absolute path of a file under the program folder; empty when it is missing.
    static QString resourcePath(const QString& path);
    /// Creates a folder; a relative path lies under the program folder.
    static void ensureDir(const QString& path);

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

    static bool isValidEmail(const QString& text);
    static bool isValidMobile(const QString& text);
    static QString join(const QStringList& parts, const QString& separator);
    static QString joinNumbers(const QVector<int>& numbers, const QString& separator);
    /// The value of key in "a=1&b=2" (case ignored); the key must start the text or follow "&".
    static QString queryValue(const QString& text, const QString& key);
    static QString removePunctuation(const QString& text);
    static QByteArray toUtf8(const QString& text);
    /// The text with every unpaired UTF-16 surrogate replaced by U+FFFD, so what is stored or
    /// written is valid Unicode and reads back as it was given.
    static QString validUnicode(const QString& text);
    /// Exclusive or of the UTF-8 bytes with the repeated key; an empty key leaves the text.
    static QString xorWithKey(const QString& text, const QString& key);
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
