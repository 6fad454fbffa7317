#pragma once

#include "Handle_AppLanguage.h"
#include "Handle_AppOptions.h"
#include "RestfulResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

/// The application queries ("app/…", "apiList", "system/socket/connects"), registered by the
/// one global object's constructor. The selector lists (Handle_AppOptions) and the language
/// queries (Handle_AppLanguage) live apart.
class Handle_App : public QObject {
    Q_OBJECT
public:
    using Params = QMap<QString, QVariant>;

    Handle_App();

    /// What "app/proxyList" needs of the proxy test: where results come from, how a test is
    /// started and how the wait sleeps. Tests put stand-ins here; an empty member keeps the
    /// program's own behaviour.
    struct ProxyTestHooks {
        std::function<QMap<QString, qint64>()> results;
        std::function<void()> start;
        std::function<void(int msec)> sleep;
    };
    static void setProxyTestHooks(const ProxyTestHooks& hooks);

    /// Sends the feedback mail and reports through the callback before it returns; empty:
    /// the program's SMTP sender.
    using MailSender = std::function<void(
        const QString& subject, const QString& body, const QStringList& attachments,
        const std::function<void(int code, const QString& text)>& done)>;
    static void setMailSender(const MailSender& sender);

    /// Sets object[key] to a selector list {"key": label, "value": value}: integers stay
    /// numbers, texts lose one leading "#", anything else is null.
    static void appendOptionList(QJsonObject& object, const QString& key, const QStringList& labels,
                                 const QList<QVariant>& values) {
        Handle_AppOptions::appendOptionList(object, key, labels, values);
    }

    /// "apiList": one "Query - name - description" line per registry entry, in key order.
    static RestfulResult apiList();

    static RestfulResult appInfo(const Params* params);
    static RestfulResult checkVersion(const Params* params);
    static RestfulResult searchEngineList(const Params* params);
    static RestfulResult mkeySearchEngineList(const Params* params);
    static RestfulResult proxyList(const Params* params);
    static RestfulResult qrCode(const Params* params);
    static RestfulResult appSetting(const Params* params);
    static RestfulResult setAppSetting(const Params* params);
    static RestfulResult guideIsOpened(const Params* params);
    static RestfulResult openMouseSettings(const Params* params);
    static RestfulResult socketConnects(const Params* params);
    static RestfulResult sendEmail(const Params* params);

    /// Appends {"value": key, "text": display name} for every language of an engine type.
    static void engineLanguageList(QJsonArray& array, int engineType) {
        Handle_AppLanguage::engineLanguageList(array, engineType);
    }
    /// The same for the bindings of an engine category, in the catalogue's order.
    static void categoryLanguageList(QJsonArray& array, int category) {
        Handle_AppLanguage::categoryLanguageList(array, category);
    }

    /// The one global object; the context of calls handlers queue to the GUI thread.
    static Handle_App* instance();
};
