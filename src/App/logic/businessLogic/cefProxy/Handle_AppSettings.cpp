// Program-wide settings of the settings page, the guide flag and the feedback mail.
#include "Handle_App.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/RestartHelper.h"
#include "util/SmtpHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>

namespace {
constexpr int kYes = 16384;

QMutex& senderLock() {
    static QMutex lock;
    return lock;
}

Handle_App::MailSender& installedSender() {
    static Handle_App::MailSender sender;
    return sender;
}

/// Page text that goes into a mail header: CR, LF and other control characters would start
/// headers of the user's making.
QString headerSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control)
            out.append(c);
    }
    return out;
}

QJsonArray uiLanguages() {
    QJsonArray list;
    const QJsonDocument document = QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8());
    for (const QJsonValue& item : document.array()) {
        const QJsonObject language = item.toObject();
        list.append(QJsonObject{
            {QStringLiteral("langName"), language.value(QStringLiteral("languageName")).toString()},
            {QStringLiteral("lang"), language.value(QStringLiteral("languageCode")).toString()}});
    }
    return list;
}

/// Why a page's language cannot be stored: only a language of the settings page's own list
/// has texts and pages; anything else would leave the next start half in one language.
QString languageRefusal(const QString& lang) {
    for (const QJsonValue& item : uiLanguages()) {
        if (item.toObject().value(QStringLiteral("lang")).toString() == lang)
            return QString();
    }
    return QStringLiteral("不支持的界面语言");
}

/// Why a page's proxy cannot be stored. Every reader takes the value as "host" or
/// "host:port" and splits it at ":", so a scheme, a user part or a second colon would be
/// read as a host name; a control character would end up in an environment variable.
QString proxyRefusal(const QString& proxy) {
    constexpr int kMaxLength = 261; // a host name of 253 and ":65535"
    // Anchored at the very end: "$" would also match before a final line feed.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?(?::([0-9]{1,5}))?")));
    const QRegularExpressionMatch match = form.match(proxy);
    const QString port = match.captured(1);
    const bool portOk = port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
    if (proxy.size() > kMaxLength || !match.hasMatch() || !portOk)
        return QStringLiteral("代理服务器格式错误, 应为 host 或 host:port");
    return QString();
}
} // namespace

void Handle_App::setMailSender(const MailSender& sender) {
    QMutexLocker locker(&senderLock());
    installedSender() = sender;
}

RestfulResult Handle_App::appSetting(const Params*) {
    RestfulResult result(QStringLiteral("app/appSetting"));
    const bool autoStart = OsHelper::instance()->isAutoStart();
    const AppConfig& config = Configurations::get()->appConfig;
    const QString language = config.language;
    // Pages and REST callers get the proxy without its password; the record keeps it.
    const QString proxy = OsHelperWin::withMaskedPassword(config.proxyServer);
    QJsonObject object{
        {QStringLiteral("isAutoStart"), autoStart},
        {QStringLiteral("language"), language},
        {QStringLiteral("proxyServer"), proxy},
        {QStringLiteral("version"), UpgradeHelper::instance()->currentVersion()},
        {QStringLiteral("cachePath"),
         QDir::toNativeSeparators(AppHelper::instance()->GetAppDataPath() +
                                  QStringLiteral("/Cache"))},
        {QStringLiteral("isHiddenUpdate"), config.isHiddenUpdate},
    };
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (context && context->device)
        object.insert(QStringLiteral("firmwareVer"), context->device->firmware());
    object.insert(QStringLiteral("langList"), uiLanguages());
    result.success(QStringLiteral("成功获取"), object);
    return result;
}

RestfulResult Handle_App::setAppSetting(const Params* params) {
    RestfulResult result(QStringLiteral("app/setAppSetting"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    AppConfig& config = Configurations::get()->appConfig;
    // A refused value refuses the whole request before anything changes.
    QString refusal;
    if (params->contains(QStringLiteral("lang")))
        refusal = languageRefusal(params->value(QStringLiteral("lang")).toString());
    if (refusal.isEmpty() && params->contains(QStringLiteral("proxyServer"))) {
        const QString proxy = params->value(QStringLiteral("proxyServer")).toString();
        // Empty changes nothing, and the masked form the page was shown keeps the stored one.
        if (!proxy.isEmpty() && proxy != config.proxyServer &&
            proxy != OsHelperWin::withMaskedPassword(config.proxyServer))
            refusal = proxyRefusal(proxy);
    }
    if (!refusal.isEmpty()) {
        QLOG_WARN() << "app/setAppSetting refused:" << refusal;
        result.error(1, refusal);
        return result;
    }
    QJsonObject object;
    if (params->contains(QStringLiteral("autoStart"))) {
        const bool enable = params->value(QStringLiteral("autoStart")).toBool();
        if (OsHelper::instance()->setAutoStart(enable, true))
            object.insert(QStringLiteral("autoStart"), enable);
    }
    if (params->contains(QStringLiteral("lang"))) {
        const QString lang = params->value(QStringLiteral("lang")).toString();
        QLOG_DEBUG() << "lang:" << lang;
        if (lang != config.language) {
            config.setLanguage(lang);
            if (QObject* window = AppHelper::instance()->mainWindow())
                QMetaObject::invokeMethod(window, "onLangChanged", Qt::QueuedConnection);
        }
    }
    if (params->contains(QStringLiteral("proxyServer"))) {
        const QString proxy = params->value(QStringLiteral("proxyServer")).toString();
        QLOG_DEBUG() << "change proxy to:" << OsHelperWin::withoutCredentials(proxy);
        // A page sending back what it was shown keeps the stored password.
        const bool shownForm = proxy != config.proxyServer &&
                               proxy == OsHelperWin::withMaskedPassword(config.proxyServer);
        if (!proxy.isEmpty() && !shownForm) {
            config.setProxyServer(proxy);
            RunEnv::setProxy();
        }
    }
    if (params->contains(QStringLiteral("cleanCache"))) {
        const QString question = LangHelper::getUIString(
            QStringLiteral("ifrestart"), QStringLiteral("修改生效需要重启程序，是否重启?"));
        if (QUIHelper::showMessageBoxQuestion(question) == kYes) {
            config.setCleanCache(true);
            RestartHelper::restartAfterQuit();
            QCoreApplication::quit();
        }
    }
    result.success(QStringLiteral("执行成功"), object);
    return result;
}

RestfulResult Handle_App::guideIsOpened(const Params*) {
    RestfulResult result(QStringLiteral("app/guideIsOpened"));
    Configurations::get()->appConfig.setFirstOpened(false);
    result.success(QStringLiteral("获取成功"));
    return result;
}

RestfulResult Handle_App::openMouseSettings(const Params*) {
    RestfulResult result(QStringLiteral("app/openMouseSettings"));
    OsFunctionImpl().openMouseSettings();
    result.success(QStringLiteral("获取成功"));
    return result;
}

RestfulResult Handle_App::socketConnects(const Params*) {
    RestfulResult result(QStringLiteral("system/socket/connects"));
    result.success(QStringLiteral("连接信息获取成功"));
    return result;
}

RestfulResult Handle_App::sendEmail(const Params* params) {
    RestfulResult result(QStringLiteral("app/sendEmail"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    const QStringList required = {QStringLiteral("contact"), QStringLiteral("phoneNum"),
                                  QStringLiteral("content"), QStringLiteral("withLog")};
    for (const QString& key : required) {
        if (!params->contains(key)) {
            result.error(1, QStringLiteral("请求参数错误"));
            return result;
        }
    }
    const QString contact = headerSafe(params->value(QStringLiteral("contact")).toString());
    const QString phone = headerSafe(params->value(QStringLiteral("phoneNum")).toString());
    const QString content = params->value(QStringLiteral("content")).toString();
    const bool withLog = params->value(QStringLiteral("withLog")).toBool();

    QString identity = AppHelper::getMacAddress().remove(QLatin1Char(':'));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    const DeviceContext* context = pinned.get();
    if (context && context->device)
        identity = context->device->serial();
    const QString subject =
        QStringLiteral("[%1%2] [%3] 用户反馈 - QtPelorin V%4")
            .arg(contact, phone.isEmpty() ? QString() : QStringLiteral("-") + phone,
                 headerSafe(identity), UpgradeHelper::instance()->currentVersion());

    QStringList attachments;
    if (withLog) {
        const QString root = AppHelper::instance()->GetAppDataPath();
        const QDir logs(root + QStringLiteral("/logs"));
        for (const QFileInfo& file : logs.entryInfoList(QDir::Files))
            attachments << file.absoluteFilePath();
        for (const QFileInfo& file :
             QDir(root).entryInfoList({QStringLiteral("*.dmp")}, QDir::Files))
            attachments << file.absoluteFilePath();
    }

    int outcome = 1;
    QString outcomeText;
    const SmtpHelper::Callback done = [&outcome, &outcomeText](int code, const QString& text) {
        QLOG_DEBUG() << text;
        outcome = code;
        outcomeText = text;
        Toast::instance()->show(code == 0 ? 0 : 2, text, 2000);
    };
    MailSender sender;
    {
        QMutexLocker locker(&senderLock());
        sender = installedSender();
    }
    if (sender)
        sender(subject, content, attachments, done);
    else
        SmtpHelper::sendFeedbackMail(subject, content, attachments, done);
    // The page shows this answer: a failed mail must not read as sent.
    if (outcome == 0)
        result.success(QStringLiteral("成功发送"));
    else
        result.error(1, outcomeText.isEmpty() ? QStringLiteral("邮件发送失败!") : outcomeText);
    return result;
}
