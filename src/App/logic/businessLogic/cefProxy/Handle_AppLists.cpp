// The search engine and proxy lists of the settings and device pages.
#include "GuiThread.h"
#include "Handle_App.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "util/SpeedTestHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QReadLocker>
#include <QThread>

#include <exception>

namespace {
// One search engine as the pages show it; engineName gives its label.
struct Engine {
    const char* key;
    const char* defaultName;
    /// The search text is appended directly; the host holds the key word, which the product
    /// filter relies on.
    const char* searchUrl;
    const char* host;
};

// Table order is the order of both engine lists.
const Engine kEngines[] = {
    {"baidu", "百度", "https://www.baidu.com/s?wd=", "www.baidu.com"},
    {"google", "谷歌", "https://www.google.com/search?q=", "www.google.com"},
    {"yahoo", "雅虎", "https://search.yahoo.com/search?p=", "www.yahoo.com"},
    {"bing", "Bing", "https://www.bing.com/search?q=", "www.bing.com"},
    {"yandex", "Yandex", "https://yandex.com/search/?text=", "yandex.ru"},
};

QString engineName(const Engine& engine) {
    return LangHelper::getUIString(QString::fromUtf8(engine.key),
                                   QString::fromUtf8(engine.defaultName));
}

// Guards the hook set, which setProxyTestHooks writes and currentHooks copies.
QMutex& hooksLock() {
    static QMutex lock;
    return lock;
}

Handle_App::ProxyTestHooks& hooks() {
    static Handle_App::ProxyTestHooks value;
    return value;
}

// Returns a copy, so a request uses one consistent hook set without holding the lock while it
// waits.
Handle_App::ProxyTestHooks currentHooks() {
    QMutexLocker locker(&hooksLock());
    return hooks();
}

/// The last proxy timings, copied on the GUI thread where the speed-test helper replaces them.
QMap<QString, qint64> proxyResults(const Handle_App::ProxyTestHooks& hooks) {
    // A results hook wins. Otherwise the map is copied on the GUI thread; a thrown exception is
    // logged and leaves the copy empty, and so does a failed runOnGuiThread.
    if (hooks.results)
        return hooks.results();
    QMap<QString, qint64> copy;
    runOnGuiThread([&copy] {
        try {
            copy = SpeedTestHelper::instance()->proxyElapsedTimes();
        } catch (const std::exception& e) {
            QLOG_WARN() << "no proxy test results:" << e.what();
        }
    });
    return copy;
}

// The start hook is copied into the lambda. The test is queued to Handle_App's thread, and this
// returns without waiting for it to begin.
void startProxyTest(const Handle_App::ProxyTestHooks& hooks) {
    std::function<void()> start = hooks.start;
    QMetaObject::invokeMethod(
        Handle_App::instance(),
        [start] {
            if (start) {
                start();
                return;
            }
            try {
                SpeedTestHelper::instance()->startProxyTest();
            } catch (const std::exception& e) {
                QLOG_ERROR() << "proxy test not started:" << e.what();
            }
        },
        Qt::QueuedConnection);
}
} // namespace

void Handle_App::setProxyTestHooks(const ProxyTestHooks& value) {
    QMutexLocker locker(&hooksLock());
    hooks() = value;
}

// The product filter is a comma-separated list of parts. Each engine is emitted once per part its
// search URL contains; for example, "baidu,google" yields those two engines. An empty filter
// becomes one empty part, which every URL contains, so each engine appears once.
RestfulResult Handle_App::searchEngineList(const Params*) {
    RestfulResult result(QStringLiteral("app/searchEngineList"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    QString filter;
    if (context && context->productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        filter = context->productInfo->searchEngineFilter;
    }
    const QStringList parts =
        filter.isEmpty() ? QStringList{QString()} : filter.split(QLatin1Char(','));
    QJsonArray engines;
    for (const Engine& engine : kEngines) {
        const QString url = QString::fromUtf8(engine.searchUrl);
        for (const QString& part : parts) {
            if (!url.contains(part))
                continue;
            engines.append(QJsonObject{{QStringLiteral("url"), url},
                                       {QStringLiteral("name"), engineName(engine)}});
        }
    }
    // Answered as compact JSON text, whereas the m-key list below is answered as an array.
    result.success(QStringLiteral("成功获取"),
                   QString::fromUtf8(QJsonDocument(engines).toJson(QJsonDocument::Compact)));
    return result;
}

// Lists hosts instead of search URLs and applies no product filter.
RestfulResult Handle_App::mkeySearchEngineList(const Params*) {
    RestfulResult result(QStringLiteral("app/mkeySearchEngineList"));
    QJsonArray engines;
    for (const Engine& engine : kEngines)
        engines.append(QJsonObject{{QStringLiteral("url"), QString::fromUtf8(engine.host)},
                                   {QStringLiteral("name"), engineName(engine)}});
    result.success(QStringLiteral("成功获取"), engines);
    return result;
}

RestfulResult Handle_App::proxyList(const Params* params) {
    RestfulResult result(QStringLiteral("app/proxyList"));
    bool useProxy = false;
    {
        // The pin and the read lock are confined to this block, so neither is held during the wait
        // below.
        const ContextPin pinned = RunEnv::pinCurrentDevice();
        if (pinned && pinned->productInfo) {
            QReadLocker lock(&ProductInfo::dataLock());
            useProxy = pinned->productInfo->useProxy;
        }
    }
    // Without proxy permission the answer is still success, with "display" false and an empty
    // list.
    if (!useProxy) {
        result.success(QStringLiteral("无权限获取代理服务器列表"),
                       QJsonObject{{QStringLiteral("display"), false},
                                   {QStringLiteral("data"), QJsonArray()}});
        return result;
    }
    const AppConfig& config = Configurations::get()->appConfig;
    const QString addressText = config.proxyList;
    const QString nameText = config.proxyNameList;
    const ProxyTestHooks testHooks = currentHooks();
    QJsonArray list;
    if (!addressText.isEmpty()) {
        // A refresh starts a test, then polls up to 12 times, sleeping 1000 ms before each check.
        // Any non-empty result map ends the wait; after about 12 s without one the answer is a
        // timeout error.
        if (params && params->contains(QStringLiteral("refresh")) &&
            params->value(QStringLiteral("refresh")).toBool()) {
            startProxyTest(testHooks);
            bool found = false;
            for (int look = 0; look < 12 && !found; ++look) {
                if (testHooks.sleep)
                    testHooks.sleep(1000);
                else
                    QThread::msleep(1000);
                found = !proxyResults(testHooks).isEmpty();
            }
            if (!found) {
                result.error(1, QStringLiteral("超时"));
                return result;
            }
        }
        const QMap<QString, qint64> times = proxyResults(testHooks);
        // Names and addresses are paired by index; a missing name becomes an empty text.
        const QStringList names = nameText.split(QLatin1Char(';'));
        const QStringList addresses = addressText.split(QLatin1Char(';'));
        for (int i = 0; i < addresses.size(); ++i) {
            const QString& address = addresses.at(i);
            const QString name = names.value(i);
            QJsonObject entry;
            const auto it = times.constFind(address);
            if (it != times.constEnd()) {
                // A measured time gives e.g. "Proxy(35ms)" and a negative one "Proxy(NaN)". An
                // address with no entry keeps its plain name and gets latency -1.
                entry.insert(QStringLiteral("name"),
                             it.value() < 0 ? QStringLiteral("%1(NaN)").arg(name)
                                            : QStringLiteral("%1(%2ms)").arg(name).arg(it.value()));
                entry.insert(QStringLiteral("latency"), it.value());
            } else {
                entry.insert(QStringLiteral("name"), name);
                entry.insert(QStringLiteral("latency"), -1);
            }
            entry.insert(QStringLiteral("ip"), address);
            list.append(entry);
        }
    }
    result.success(QStringLiteral("成功获取"),
                   QJsonObject{{QStringLiteral("display"), true}, {QStringLiteral("data"), list}});
    return result;
}
