/*
 * Registers the application queries with the IDistributor singleton. A fixed table gives each
 * query's name, description and thread flag, and a name-to-function map supplies its body. The
 * handlers come from Handle_App's own statics, Handle_AppOptions and Handle_AppLanguage, all with
 * the shape RestfulResult(const Params*). Registration runs inside the constructor of the
 * file-scope handleApp, so it happens during static initialisation, before any caller can reach
 * instance(). apiList later reads the distributor's entries back, so it lists every query
 * registered here alongside any registered elsewhere.
 */
#include "Handle_App.h"

#include "IDistributor.h"

namespace {
// One registration row. runOnMainThread goes unchanged to registerQuery as its last argument; in
// kQueries only setAppSetting, checkVersion and sendEmail set it.
struct QueryRow {
    const char* name;
    const char* description;
    bool runOnMainThread;
};

// Registration order and descriptions as "apiList" shows them.
const QueryRow kQueries[] = {
    {"apiList", "获取所有的Method和Query的清单", false},
    {"app/appInfo", "获取软件信息, 用于统计等功能", false},
    {"app/userArea", "获取用户区域设置", false},
    {"app/setUserArea", "设置用户区域", false},
    {"system/socket/connects", "获取所有的socket连接", false},
    {"app/langList", "获取语言列表", false},
    {"app/baiduOcrList", "获取百度ORC列表", false},
    {"app/baiduOcrChanged", "获取百度ORC列表", false},
    {"app/searchEngineList", "搜索引擎列表", false},
    {"app/mkeySearchEngineList", "m键搜索引擎列表", false},
    {"app/proxyList", "代理服务器列表", false},
    {"app/outputMode", "输出模式", false},
    {"app/appSetting", "软件设置", false},
    {"app/setAppSetting", "设置软件设置", true},
    {"app/checkVersion", "网页版本更新提示", true},
    {"app/qrCode", "获取二维码", false},
    {"app/guideIsOpened", "向导页启动", false},
    {"app/openMouseSettings", "打开Windows鼠标设置", false},
    {"app/sendEmail", "发送邮件", true},
    {"app/lightSetting", "灯光设置", false},
    {"app/setLightSetting", "设置灯光", false},
    {"app/fingerSwingSetting", "获取单指滑动", false},
    {"app/setFingerSwingSetting", "设置单指滑动", false},
    {"app/subtitleSetting", "字幕设置", false},
    {"app/lightPenSetting", "灯光设置", false},
};

using Body = RestfulResult (*)(const Handle_App::Params*);

// apiList takes no parameters, so this adapter gives it the Body shape and lets it sit in the same
// map as the other handlers.
RestfulResult apiListBody(const Handle_App::Params*) {
    return Handle_App::apiList();
}

// Each of the 25 names in kQueries has an entry here. A new row needs a matching entry, because
// the constructor wraps whatever this returns without checking it.
Body bodyOf(const QString& name) {
    // Function-local static, built once on the first call from the constructor and reused for
    // every later row.
    static const QMap<QString, Body> bodies = {
        {QStringLiteral("apiList"), &apiListBody},
        {QStringLiteral("app/appInfo"), &Handle_App::appInfo},
        {QStringLiteral("app/checkVersion"), &Handle_App::checkVersion},
        {QStringLiteral("app/outputMode"), &Handle_AppOptions::outputMode},
        {QStringLiteral("app/fingerSwingSetting"), &Handle_AppOptions::fingerSwingSetting},
        {QStringLiteral("app/setFingerSwingSetting"), &Handle_AppOptions::setFingerSwingSetting},
        {QStringLiteral("app/subtitleSetting"), &Handle_AppOptions::subtitleSetting},
        {QStringLiteral("app/lightSetting"), &Handle_AppOptions::lightSetting},
        {QStringLiteral("app/lightPenSetting"), &Handle_AppOptions::lightPenSetting},
        {QStringLiteral("app/setLightSetting"), &Handle_AppOptions::setLightSetting},
        {QStringLiteral("app/searchEngineList"), &Handle_App::searchEngineList},
        {QStringLiteral("app/mkeySearchEngineList"), &Handle_App::mkeySearchEngineList},
        {QStringLiteral("app/proxyList"), &Handle_App::proxyList},
        {QStringLiteral("app/qrCode"), &Handle_App::qrCode},
        {QStringLiteral("app/appSetting"), &Handle_App::appSetting},
        {QStringLiteral("app/setAppSetting"), &Handle_App::setAppSetting},
        {QStringLiteral("app/guideIsOpened"), &Handle_App::guideIsOpened},
        {QStringLiteral("app/openMouseSettings"), &Handle_App::openMouseSettings},
        {QStringLiteral("system/socket/connects"), &Handle_App::socketConnects},
        {QStringLiteral("app/sendEmail"), &Handle_App::sendEmail},
        {QStringLiteral("app/baiduOcrList"), &Handle_AppLanguage::baiduOcrList},
        {QStringLiteral("app/baiduOcrChanged"), &Handle_AppLanguage::baiduOcrChanged},
        {QStringLiteral("app/langList"), &Handle_AppLanguage::langList},
        {QStringLiteral("app/userArea"), &Handle_AppLanguage::userArea},
        {QStringLiteral("app/setUserArea"), &Handle_AppLanguage::setUserArea},
    };
    // An unknown name yields nullptr rather than a default body.
    return bodies.value(name, nullptr);
}

// Its construction performs all registration; instance() hands out its address as the context
// object for work queued to the GUI thread.
Handle_App handleApp;
} // namespace

Handle_App* Handle_App::instance() {
    return &handleApp;
}

Handle_App::Handle_App() {
    IDistributor& distributor = IDistributor::instance();
    // Rows are registered in table order.
    for (const QueryRow& row : kQueries) {
        const QString name = QString::fromUtf8(row.name);
        const Body body = bodyOf(name);
        // The lambda captures the function pointer by value. It ignores the positional argument
        // list and passes only the named parameter map to the body.
        const IDistributor::Handler handler =
            [body](QList<QVariant>*, QMap<QString, QVariant>* params) { return body(params); };
        distributor.registerQuery(name, QString::fromUtf8(row.description), handler,
                                  row.runOnMainThread);
    }
}

RestfulResult Handle_App::apiList() {
    RestfulResult result(QStringLiteral("apiList"));
    QString text;
    // Entries of kind 1 are labelled "Query"; every other kind is labelled "Method". The line
    // order is whatever entries() yields.
    for (const IDistributor::EntryPtr& entry : IDistributor::instance().entries()) {
        text += QStringLiteral("%1 - %2 - %3\n")
                    .arg(entry->kind == 1 ? QStringLiteral("Query") : QStringLiteral("Method"),
                         entry->name, entry->description);
    }
    // The listing goes back as one newline-separated text rather than a JSON array.
    result.success(QStringLiteral("清单成功获取"), text);
    return result;
}
