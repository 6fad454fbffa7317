/*
 * Drives two plug-ins for the settings: the speed tester picks or checks the application server,
 * and the proxy tester times the proxy list. One lazily made instance connects the speed tester's
 * bestServer and serverUsable signals to its slots. onServerChoosed stores a server it is given,
 * retries an empty answer up to MaxRetries times and then closes the busy widget; onServerUsable
 * either closes that widget or falls back to choosing a server. The proxy test builds an engine
 * configuration from a replaceable lookup, which by default reads the engine registry, hands it
 * with the proxy list to the plug-in and keeps the timings the plug-in reports.
 */
#include "util/SpeedTestHelper.h"

#include "ProxyTestInterface.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "util/Notices.h"
#include "util/PluginLoader.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QWidget>

const char* const SpeedTestHelper::ProxyTestEngineKey = "c3d17e90,AIUI";

namespace {

// Set by instance and cleared by the destructor, both under instanceLock, so a helper that has
// been deleted is made again on the next call.
SpeedTestHelper* s_instance = nullptr;

// Built on first use, so instance can be called before other statics are ready.
QMutex& instanceLock() {
    static QMutex lock;
    return lock;
}

// The proxy test speaks to the built-in AIUI speech engine of the engine registry.
std::optional<SpeedTestHelper::EngineRecord> registryEngineRecord() {
    // Gives nullopt when the registry has no ASR engine under the key. Only the first URL is
    // taken, and an empty URL list gives an empty string through value(0).
    const EngineConfig* engine = Engines::instance()->getEngine(
        Engines::ASR, QString::fromLatin1(SpeedTestHelper::ProxyTestEngineKey));
    if (!engine)
        return std::nullopt;
    SpeedTestHelper::EngineRecord record;
    record.desc = engine->desc;
    record.type = engine->type;
    record.appId = engine->appId;
    record.appKey = engine->appKey;
    record.appSecret = engine->appSecret;
    record.url = engine->urls.value(0);
    return record;
}

SpeedTestHelper::EngineLookup& engineLookup() {
    // Starts with the registry reader. setEngineLookup assigns through this same reference, so
    // later startProxyTest calls use the replacement.
    static SpeedTestHelper::EngineLookup lookup = registryEngineRecord;
    return lookup;
}

// Key and secret are passed in separately so the masked log text can reuse this layout. The
// language list always holds one fixed entry.
QJsonObject configObject(const SpeedTestHelper::EngineRecord& record, const QString& key,
                         const QString& secret) {
    QJsonObject lang;
    lang.insert(QStringLiteral("desc"), QStringLiteral("中文"));
    lang.insert(QStringLiteral("param"), QStringLiteral("main"));
    QJsonObject object;
    object.insert(QStringLiteral("desc"), record.desc);
    object.insert(QStringLiteral("type"), record.type);
    object.insert(QStringLiteral("appId"), record.appId);
    object.insert(QStringLiteral("appKey"), key);
    object.insert(QStringLiteral("appSecret"), secret);
    object.insert(QStringLiteral("url"), record.url);
    object.insert(QStringLiteral("lang"), QJsonArray{lang});
    return object;
}

} // namespace

SpeedTestHelper* SpeedTestHelper::instance() {
    // The lock makes concurrent first calls produce a single helper. If the constructor throws,
    // s_instance stays null and the next call tries again.
    QMutexLocker lock(&instanceLock());
    if (!s_instance)
        s_instance = new SpeedTestHelper;
    return s_instance;
}

SpeedTestHelper::SpeedTestHelper() : QObject(nullptr) {
    SpeedTestInterface* tester = PluginLoader::speedTester();
    connect(tester, &SpeedTestInterface::bestServer, this, &SpeedTestHelper::onServerChoosed);
    connect(tester, &SpeedTestInterface::serverUsable, this, &SpeedTestHelper::onServerUsable);
}

SpeedTestHelper::~SpeedTestHelper() {
    // Anything the plug-in loader throws is swallowed so no exception leaves the destructor; the
    // instance pointer below is still cleared.
    try {
        SpeedTestInterface* tester = PluginLoader::speedTester();
        disconnect(tester, &SpeedTestInterface::bestServer, this,
                   &SpeedTestHelper::onServerChoosed);
        disconnect(tester, &SpeedTestInterface::serverUsable, this,
                   &SpeedTestHelper::onServerUsable);
    } catch (...) {
    }
    QMutexLocker lock(&instanceLock());
    // Cleared only while it still points at this helper.
    if (s_instance == this)
        s_instance = nullptr;
}

void SpeedTestHelper::startChooseServer() {
    // Both entry points reset the counter. The retries in onServerChoosed call chooseServer
    // directly, so the count keeps growing across them.
    m_retryCount = 0;
    chooseServer();
}

void SpeedTestHelper::chooseServer() {
    const QStringList servers =
        Configurations::get()->appConfig.serverList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    PluginLoader::speedTester()->chooseServer(servers);
}

void SpeedTestHelper::checkAppServer() {
    m_retryCount = 0;
    testAppServer();
}

void SpeedTestHelper::testAppServer() {
    PluginLoader::speedTester()->testServer(Configurations::get()->appConfig.appServer);
}

void SpeedTestHelper::onServerChoosed(QString server) {
    AppConfig& config = Configurations::get()->appConfig;
    // A non-empty answer is written only when it differs from the stored server.
    if (!server.isEmpty() && server != config.appServer)
        config.setAppServer(server);
    if (server.isEmpty()) {
        // With MaxRetries at 3 and a count reset by startChooseServer, an empty answer is retried
        // three times, so the plug-in is asked four times before the toast.
        if (m_retryCount < MaxRetries) {
            ++m_retryCount;
            QLOG_WARN() << "no application server available!. retry " << m_retryCount;
            chooseServer();
            return;
        }
        notices::toast(
            1,
            LangHelper::getUIString(QStringLiteral("i18n_connect_app_server_failed"),
                                    QStringLiteral("Failed to connect to the application server, "
                                                   "please check your network connection!")),
            2000);
    }
    // Reached on success and after the last failure, but not while a retry is pending, so the busy
    // widget stays up across retries.
    closeBusyWidget();
}

void SpeedTestHelper::onServerUsable(bool usable) {
    QLOG_DEBUG() << "SpeedTestHelper::onServerUsable:" << usable;
    if (usable) {
        closeBusyWidget();
        return;
    }
    QLOG_DEBUG() << "to choose a app server";
    // A fresh choice without resetting the retry count.
    chooseServer();
}

void SpeedTestHelper::closeBusyWidget() {
    // m_busyWidget is a QPointer, so a widget deleted elsewhere reads as null here. Clearing it
    // makes a second call do nothing.
    if (!m_busyWidget)
        return;
    m_busyWidget->close();
    m_busyWidget->deleteLater();
    m_busyWidget = nullptr;
}

void SpeedTestHelper::startProxyTest() {
    const QString proxyList = Configurations::get()->appConfig.proxyList;
    // With an empty list the log line is the only outcome, and earlier timings are kept.
    if (proxyList.isEmpty()) {
        QLOG_DEBUG() << "代理列表为空，无法进行代理服务器连接测试！";
        return;
    }
    const std::optional<EngineRecord> record = engineLookup()();
    if (!record) {
        QLOG_WARN() << "No proxy test: the engine catalogue holds no record" << ProxyTestEngineKey;
        return;
    }
    // The log gets the masked text, while the plug-in gets the real key and secret.
    QLOG_DEBUG() << "jsonString:" << maskedConfigText(*record);
    ProxyTestInterface* tester = PluginLoader::proxyTester();
    tester->setEngineConfigs(engineConfigText(*record));
    tester->setProxyList(proxyList);
    // One connection however often a test is started: each answer reaches the slot once.
    connect(tester, &ProxyTestInterface::speedTestFinished, this,
            &SpeedTestHelper::onProxyTestFinished, Qt::UniqueConnection);
    // Cleared before the start so that proxyElapsedTimes reads empty until the plug-in reports.
    m_proxyTimes.clear();
    tester->testProxySpeed();
}

void SpeedTestHelper::onProxyTestFinished(QMap<QString, qint64>& elaps) {
    m_proxyTimes = elaps;
}

void SpeedTestHelper::setEngineLookup(EngineLookup lookup) {
    // An empty std::function restores the registry reader. Keeping it would make the next test
    // call an empty function, which throws bad_function_call.
    engineLookup() = lookup ? std::move(lookup) : EngineLookup(registryEngineRecord);
}

QString SpeedTestHelper::engineConfigText(const EngineRecord& record) {
    // A compact JSON array holding the single engine object.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{configObject(record, record.appKey, record.appSecret)})
            .toJson(QJsonDocument::Compact));
}

QString SpeedTestHelper::maskedConfigText(const EngineRecord& record) {
    // Empty values stay empty, so the log still shows which one is missing. Any non-empty value
    // becomes three asterisks.
    const auto mask = [](const QString& value) {
        return value.isEmpty() ? QString() : QStringLiteral("***");
    };
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{configObject(record, mask(record.appKey), mask(record.appSecret))})
            .toJson(QJsonDocument::Compact));
}
