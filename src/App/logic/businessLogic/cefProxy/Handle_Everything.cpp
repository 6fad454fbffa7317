#include "Handle_Everything.h"

#include "GuiThread.h"
#include "IDistributor.h"
#include "QsLog.h"
#include "util/EverythingHelper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <exception>
#include <limits>
#include <stdexcept>

namespace {

// The helper drives one plug-in whose paging settings are shared state: every search holds
// this lock from the settings to the returned page.
QMutex g_searchMutex;

// Longest program-search pattern a page may send.
constexpr int kMaxProgramPattern = 256;
EverythingHelper* g_helper = nullptr;
// Lists installed programs while no plug-in can be had; never searches files.
EverythingHelper* g_programsHelper = nullptr;
Handle_Everything::HelperFactory g_factory;

const char kNotAvailable[] = "文件搜索在此电脑上不可用";

/// Made on the GUI thread (its signal connections live there); rethrows what making throws.
EverythingHelper* makeOnGuiThread(const std::function<EverythingHelper*()>& make) {
    EverythingHelper* made = nullptr;
    std::exception_ptr failure;
    const bool ran = runOnGuiThread([&made, &failure, &make] {
        try {
            made = make();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    if (!ran || !made)
        throw std::runtime_error("the file-search helper could not be made on the GUI thread");
    return made;
}

/// The helper with the plug-in, made on first use; null while the plug-in cannot be loaded,
/// which the next call tries again.
EverythingHelper* helper() {
    if (g_helper)
        return g_helper;
    try {
        g_helper =
            makeOnGuiThread([] { return g_factory ? g_factory() : EverythingHelper::obtain(); });
    } catch (const std::exception& e) {
        QLOG_WARN() << "File search: no file-search plug-in:" << e.what();
    } catch (...) {
        QLOG_WARN() << "File search: no file-search plug-in";
    }
    return g_helper;
}

EverythingHelper* programsHelper() {
    if (!g_programsHelper)
        g_programsHelper = makeOnGuiThread(
            [] { return new EverythingHelper(static_cast<EverythingInterface*>(nullptr)); });
    return g_programsHelper;
}

QJsonObject programJson(const SearchResult& hit) {
    QJsonObject element;
    element.insert(QStringLiteral("name"), hit.name);
    element.insert(QStringLiteral("checked"), hit.checked);
    element.insert(QStringLiteral("icon"), hit.icon);
    element.insert(QStringLiteral("iconPath"), hit.iconPath);
    return element;
}

QJsonObject fileJson(const SearchResult& hit) {
    QJsonObject element;
    element.insert(QStringLiteral("fileName"), hit.fileName);
    element.insert(QStringLiteral("path"), hit.path);
    element.insert(QStringLiteral("fullPath"), hit.fullPath);
    element.insert(QStringLiteral("size"), hit.size == -1 ? QString() : QString::number(hit.size));
    element.insert(QStringLiteral("lastModified"),
                   hit.lastModified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    element.insert(QStringLiteral("isFile"), hit.isFile);
    element.insert(QStringLiteral("isFolder"), hit.isFolder);
    return element;
}

const bool g_registered = [] {
    IDistributor::instance().registerQuery(
        QStringLiteral("everything/search"), QStringLiteral("超级搜索"),
        [](QList<QVariant>*, QMap<QString, QVariant>* params) {
            return Handle_Everything::search(params);
        },
        false);
    return true;
}();

} // namespace

void Handle_Everything::setHelperFactory(HelperFactory factory) {
    QMutexLocker lock(&g_searchMutex);
    g_factory = std::move(factory);
    g_helper = nullptr;
}

QString Handle_Everything::notAvailableMessage() {
    return QString::fromUtf8(kNotAvailable);
}

RestfulResult Handle_Everything::search(const QMap<QString, QVariant>* params) {
    RestfulResult result(QStringLiteral("everything/search"));
    const QString keywordKey = QStringLiteral("keyword");
    const QString typeKey = QStringLiteral("type");
    if (!params || !params->contains(keywordKey) || !params->contains(typeKey))
        return result.error(1, QStringLiteral("没有keyword字段 或者 type字段"));
    const QString keyword = params->value(keywordKey).toString();
    const int type = params->value(typeKey).toInt();
    if (keyword.isEmpty() || type < 1)
        return result.error(1, QStringLiteral("keyword字段 或者 type字段 参数错误"));
    const QString indexKey = QStringLiteral("pageIndex");
    const QString sizeKey = QStringLiteral("pageRecordsCnt");
    const uint pageIndex = params->contains(indexKey) ? params->value(indexKey).toUInt() : 0;
    uint pageSize = params->contains(sizeKey) ? params->value(sizeKey).toUInt() : 10;
    if (pageSize == 0)
        pageSize = 10000;

    // The page's values are bounded before they reach the plug-in's int offset.
    const qint64 offset = qint64(pageIndex) * qint64(pageSize);
    const bool pageInRange = pageIndex <= uint(std::numeric_limits<int>::max()) &&
                             pageSize <= uint(std::numeric_limits<int>::max()) &&
                             offset <= std::numeric_limits<int>::max();
    // A program search compiles the page's expression here, outside the lock, and only a
    // bounded one: a huge pattern must not hold up every other search.
    QRegularExpression programPattern;
    if (type == 1) {
        if (keyword.size() > kMaxProgramPattern) {
            QLOG_WARN() << "Program search pattern of" << keyword.size() << "characters refused";
            return result.error(1, QStringLiteral("keyword字段 或者 type字段 参数错误"));
        }
        programPattern = QRegularExpression(keyword, QRegularExpression::CaseInsensitiveOption);
        programPattern.optimize();
    }

    QList<SearchResult> hits;
    if (type == 1 || pageInRange) {
        QMutexLocker lock(&g_searchMutex);
        EverythingHelper* search = helper();
        // Without the plug-in (Linux has none of its own) files cannot be searched, and the
        // page is told so rather than shown an empty page of hits.
        if (type != 1 && (!search || !search->hasSearchPlugin()))
            return result.error(1, QString::fromUtf8(kNotAvailable));
        if (!search)
            search = programsHelper();
        QLOG_DEBUG() << QStringLiteral("begin 超级搜索 -keyword ") + keyword +
                            QStringLiteral(" ,type = ") + QString::number(type);
        hits = search->search(int(pageIndex), keyword, type, int(pageSize),
                              type == 1 ? &programPattern : nullptr);
        QLOG_DEBUG() << QStringLiteral("end  超级搜索 -keyword ") + keyword +
                            QStringLiteral(" ,type = ") + QString::number(type);
    } else {
        QLOG_WARN() << "File search page out of range: index" << pageIndex << "size" << pageSize;
    }

    QJsonArray array;
    for (const SearchResult& hit : qAsConst(hits))
        array.append(type == 1 ? programJson(hit) : fileJson(hit));
    QJsonObject object;
    object.insert(QStringLiteral("searchDataCount"), array.size());
    object.insert(QStringLiteral("searchDataType"), QString::number(type));
    object.insert(QStringLiteral("searchDataArray"), array);
    return result.success(QStringLiteral("超级搜索执行成功"), object);
}
