/*
 * Wraps a file-search plug-in in one helper shared by the process. Construction loads the
 * plug-in's library and, only on success, connects its signals to slots that log and re-emit them.
 * Each file search first checks the plug-in's class name and makes sure the external search
 * process runs, then pages the query by offset and size. Installed-program searches skip the
 * plug-in and instead match names from a replaceable software source, marking those already among
 * the automatic keywords.
 */
#include "util/EverythingHelper.h"

#include "EverythingInterface.h"
#include "QsLog.h"
#include "orm/vo/KeywordVO.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/UserProcess.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"
#include "util/WordLists.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMutexLocker>
#include <QPixmap>
#include <QRegularExpression>

#include <limits>

namespace {

// The instance that obtain creates and instance returns; the destructor clears it only when it
// points at itself.
EverythingHelper* g_helper = nullptr;

const char kEngineProcess[] = "Everything.exe";
// This path is relative to the application folder; ensureProcessRunning joins the two.
const char kEngineProgram[] = "plugins/Everything32/Everything.exe";

/// Qt's debug output and the logger at DEBUG.
void debugBoth(const QString& text) {
    qDebug().noquote() << text;
    QLOG_DEBUG() << text;
}

} // namespace

EverythingHelper::EverythingHelper(QObject* parent)
    : EverythingHelper(PluginLoader::everythingSearch().pluginInterface, parent) {}

EverythingHelper::EverythingHelper(EverythingInterface* plugin, QObject* parent)
    : QObject(parent), m_plugin(plugin) {
    // Registering the types lets SearchResult values travel through queued signal connections.
    qRegisterMetaType<SearchResult>("SearchResult");
    qRegisterMetaType<QList<SearchResult>>("QList<SearchResult>");
    // The operating system's list is the default source; setSoftwareSource can replace it.
    m_softwareSource = [] { return OsHelper::instance()->installedSoftware(); };
    // Signals are connected only when the library loads. With no plug-in or a failed load, no
    // plug-in signal reaches this helper.
    isLoadDllOk = m_plugin && m_plugin->loadDll();
    if (isLoadDllOk)
        attach();
    qDebug() << "EverythingHelper: isLoadDllOk= " << isLoadDllOk;
    QLOG_DEBUG() << "EverythingHelper: isLoadDllOk= " << isLoadDllOk;
}

EverythingHelper::~EverythingHelper() {
    if (g_helper == this)
        g_helper = nullptr;
    QLOG_DEBUG() << "EverythingHelper::~EverythingHelper";
}

EverythingHelper* EverythingHelper::instance() {
    return g_helper;
}

EverythingHelper* EverythingHelper::obtain() {
    // The helper is created without a parent, so Qt's object tree never deletes it.
    if (!g_helper)
        g_helper = new EverythingHelper(static_cast<QObject*>(nullptr));
    return g_helper;
}

void EverythingHelper::attach() {
    connect(m_plugin, &EverythingInterface::searchStarted, this,
            &EverythingHelper::searchStartedSlot);
    connect(m_plugin, &EverythingInterface::searchFinished, this,
            &EverythingHelper::searchFinishedSlot);
    connect(m_plugin, &EverythingInterface::searchFinishedEx, this,
            &EverythingHelper::searchFinishedExSlot);
    connect(m_plugin, &EverythingInterface::searchCancelled, this,
            &EverythingHelper::searchCancelledSlot);
    connect(m_plugin, &EverythingInterface::searchProgress, this,
            &EverythingHelper::searchProgressSlot);
    connect(m_plugin, &EverythingInterface::error, this, &EverythingHelper::errorSlot);
}

void EverythingHelper::setSoftwareSource(SoftwareSource source) {
    m_softwareSource = std::move(source);
}

bool EverythingHelper::hasSearchPlugin() const {
    return m_plugin != nullptr;
}

bool EverythingHelper::isExpectedPlugin() const {
    // Only the search plug-in this helper was written against understands its queries.
    return m_plugin && m_plugin->metaObject()->className() == QByteArray("Ambrel");
}

bool EverythingHelper::serviceAvailable() {
    // Whether the process could be started only chooses the log line; availability is still
    // decided by the plug-in.
    if (ensureProcessRunning(QLatin1String(kEngineProcess), QLatin1String(kEngineProgram)))
        debugBoth(QStringLiteral("Process Everything.exe check and start completed."));
    else
        debugBoth(QStringLiteral("Failed to start the process Everything.exe."));
    if (!m_plugin->isAvailable()) {
        debugBoth(QStringLiteral("超级搜索服务不可用,请检查本地Everything.exe进程是否启动."));
        return false;
    }
    return true;
}

QString EverythingHelper::queryFor(int type, const QString& keyword) {
    static const char* const kQueries[] = {
        ".*%1.*",                      // 0 anything
        ".*%1.*",                      // 1 installed programs: not asked of the plug-in
        "file:.*%1.*",                 // 2
        "folder:%1",                   // 3
        ".*%1.*\\.(doc|docx)",         // 4
        ".*%1.*\\.(ppt|pptx)",         // 5
        ".*%1.*\\.(xls|xlsx)",         // 6
        ".*%1.*\\.(jpg|jpeg|png|gif)", // 7
        ".*%1.*\\.(mp3|wav|mp4|avi)",  // 8
        ".*%1.*\\.(zip|rar|7z)",       // 9
    };
    // Types outside 0 to 9 use the match-anything query. The keyword is inserted as it stands, so
    // its regex characters act as regex. For example, type 4 with "report" gives
    // ".*report.*\.(doc|docx)".
    const char* pattern = (type >= 0 && type <= 9) ? kQueries[type] : kQueries[0];
    return QString::fromLatin1(pattern).arg(keyword);
}

QList<SearchResult> EverythingHelper::search(int pageIndex, const QString& keyword, int type,
                                             int pageSize,
                                             const QRegularExpression* programPattern) {
    // Installed programs come from the system's own lists, not from the search engine: they
    // are found with no file-search plug-in at all.
    if (type == 1) {
        if (keyword.isEmpty())
            return {};
        return programPattern ? searchPrograms(*programPattern) : searchPrograms(keyword);
    }
    if (!isExpectedPlugin() || !serviceAvailable())
        return {};
    // The index update is sent before the empty-keyword check, so even an empty search asks for
    // one.
    m_plugin->updateIndex(false);
    if (keyword.isEmpty())
        return {};
    // Page values come from pages: the product must not wrap around in int.
    const qint64 offset = qint64(pageSize) * qint64(pageIndex);
    // For example, page size 1000 with page index 3000000 gives an offset of 3,000,000,000, above
    // the int maximum, so the search is refused.
    if (pageIndex < 0 || pageSize <= 0 || offset > std::numeric_limits<int>::max()) {
        QLOG_WARN() << "File search page out of range: index" << pageIndex << "size" << pageSize;
        return {};
    }
    m_plugin->setMax(pageSize);
    m_plugin->setOffset(int(offset));
    // The folder query "folder:%1" is not a regular expression, so regex mode is off for type 3
    // only.
    m_plugin->setRegex(type != 3);
    return m_plugin->search(queryFor(type, keyword));
}

int EverythingHelper::startSearch(const QString& text) {
    if (!isExpectedPlugin() || !serviceAvailable())
        return -1;
    m_plugin->startSearch(text);
    return 1;
}

bool EverythingHelper::updateIndex(bool force) {
    if (!isExpectedPlugin() || !serviceAvailable())
        return false;
    const bool sent = m_plugin->updateIndex(force);
    if (sent) {
        QLOG_DEBUG() << "找到everything窗口,已发送everything更新缓存索引消息";
    } else {
        QLOG_DEBUG() << "未找到everything窗口,未发送everything更新缓存索引消息";
    }
    return sent;
}

QList<SearchResult> EverythingHelper::searchPrograms(const QString& pattern) {
    // Matching ignores case; an invalid pattern yields an empty list.
    return searchPrograms(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
}

QList<SearchResult> EverythingHelper::searchPrograms(const QRegularExpression& expression) {
    QList<SearchResult> results;
    if (!expression.isValid())
        return results;
    const QVector<SoftwareInfo> programs =
        m_softwareSource ? m_softwareSource() : QVector<SoftwareInfo>();
    QStringList known;
    // A program counts as known only when its name equals a keyword exactly, case included.
    for (const KeywordVO& keyword : WordLists::instance()->autoKeywords.items())
        known << keyword.keyword;
    for (const SoftwareInfo& program : programs) {
        if (!expression.match(program.name).hasMatch())
            continue;
        SearchResult result;
        result.name = program.name;
        result.checked = known.contains(program.name);
        result.icon = iconBase64(program.icon);
        result.iconPath = program.icon;
        results.append(result);
    }
    return results;
}

QString EverythingHelper::iconBase64(const QString& filePath) {
    const QFileInfo info(filePath);
    QPixmap pixmap;
    // Executables get their icon from the file icon provider; a bare name that is not an existing
    // file is looked up in the icon theme; anything else is loaded as an image and scaled to 64 by
    // 64.
    if (info.isFile() && info.isExecutable()) {
        const QIcon icon = QFileIconProvider().icon(info);
        if (!icon.isNull())
            pixmap = icon.pixmap(64, 64);
        if (pixmap.isNull())
            qDebug() << "Failed to extract icon for file:" << filePath;
    } else if (!filePath.isEmpty() && !filePath.contains(QLatin1Char('/')) && !info.exists()) {
        // A desktop entry may name its icon by the theme's name instead of a file.
        const QIcon icon = QIcon::fromTheme(filePath);
        if (!icon.isNull())
            pixmap = icon.pixmap(64, 64);
    } else {
        const QImage image(filePath);
        if (!image.isNull())
            pixmap = QPixmap::fromImage(
                image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // When no picture could be made, the result is the empty text, not an empty PNG.
    if (pixmap.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

bool EverythingHelper::ensureProcessRunning(const QString& processName,
                                            const QString& relativePath) {
    if (OsHelper::instance()->isProcessRunning(processName)) {
        qDebug() << processName << "is already running.";
        return true;
    }
    const QString fullPath = QDir(AppHelper::applicationDirPath()).filePath(relativePath);
    if (QFileInfo::exists(fullPath)) {
        // True means the program file exists and a detached start was issued; the start itself is
        // not waited for.
        UserProcess::startDetached(fullPath, {QStringLiteral("-startup")});
        qDebug() << processName << "started successfully.";
        return true;
    }
    qDebug() << processName << "not found at:" << fullPath;
    return false;
}

// Type 1 and unknown types keep nothing. Types 4 to 9 keep a name ending in one of that type's
// suffixes, compared with case; for example, type 5 keeps "a.pptx" but drops "a.PPTX".
QList<SearchResult> EverythingHelper::filterResults(const QList<SearchResult>& results, int type) {
    static const QStringList kEndings[] = {
        {QStringLiteral(".doc"), QStringLiteral(".docx")},
        {QStringLiteral(".ppt"), QStringLiteral(".pptx")},
        {QStringLiteral(".xls"), QStringLiteral(".xlsx")},
        {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
         QStringLiteral(".gif")},
        {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".mp4"),
         QStringLiteral(".avi")},
        {QStringLiteral(".zip"), QStringLiteral(".rar"), QStringLiteral(".7z")},
    };
    QList<SearchResult> kept;
    for (const SearchResult& result : results) {
        bool keep = false;
        if (type == 0) {
            keep = true;
        } else if (type == 2) {
            keep = result.isFile;
        } else if (type == 3) {
            keep = result.isFolder;
        } else if (type >= 4 && type <= 9) {
            // kEndings[0] belongs to type 4, so the index is type minus 4.
            for (const QString& ending : kEndings[type - 4])
                keep = keep || result.fileName.endsWith(ending, Qt::CaseSensitive);
        }
        if (keep)
            kept.append(result);
    }
    return kept;
}

void EverythingHelper::searchStartedSlot() {
    QLOG_DEBUG() << "EverythingHelper: searchStarted";
    emit searchStarted();
}

void EverythingHelper::searchFinishedSlot(QStringList results) {
    QLOG_DEBUG() << "searchFinishedSlot:"
                 << " , results.count = " << results.count();
    emit searchFinished(results);
}

void EverythingHelper::searchFinishedExSlot(QList<SearchResult> results) {
    qDebug() << "============searchFinishedExSlot:"
             << " results.count " << results.count() << "============";
    QLOG_DEBUG() << "============searchFinishedExSlot:"
                 << " results.count " << results.count() << "============";
    for (const SearchResult& result : qAsConst(results)) {
        qDebug() << result.fullPath;
        QLOG_DEBUG() << result.fullPath;
    }
    emit searchFinishedEx(results);
}

void EverythingHelper::searchCancelledSlot() {
    QLOG_DEBUG() << "EverythingHelper: searchCancelledSlot ";
    emit searchCancelled();
}

void EverythingHelper::searchProgressSlot(int progress, int total) {
    QLOG_DEBUG() << "EverythingHelper: searchProgressSlot "
                 << " progress:" << progress << " ,total:" << total;
    emit searchProgress(progress, total);
}

// Plug-in errors are only logged, never re-emitted.
void EverythingHelper::errorSlot(QString message) {
    QLOG_DEBUG() << "EverythingHelper: errorSlot " << message;
}

// attach never connects this slot, so it only takes a status without acting on it.
void EverythingHelper::statusChangedSlot(QString) {}
