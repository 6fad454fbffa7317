#include "startup/UiLanguage.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/HiddenStart.h"

#include <QCoreApplication>
#include <QStringList>

QString UiLanguage::choose(QLocale::Language systemLanguage, const QString& listedCodes) {
    // Chinese is one language here: a Traditional-script system gets "zh" while it is listed.
    const struct {
        QLocale::Language language;
        const char* code;
    } rows[] = {{QLocale::Chinese, "zh"}, {QLocale::Chinese, "cht"},   {QLocale::Japanese, "jp"},
                {QLocale::Korean, "kor"}, {QLocale::Turkish, "tr"},    {QLocale::German, "de"},
                {QLocale::Italian, "it"}, {QLocale::Spanish, "spa"},   {QLocale::Arabic, "ara"},
                {QLocale::Hebrew, "he"},  {QLocale::Indonesian, "id"}, {QLocale::Thai, "th"}};
    for (const auto& row : rows) {
        if (row.language == systemLanguage && listedCodes.contains(QLatin1String(row.code)))
            return QLatin1String(row.code);
    }
    if (listedCodes.contains(QLatin1String("en")))
        return QStringLiteral("en");
    return listedCodes.split(QLatin1Char(','), Qt::KeepEmptyParts).first();
}

void UiLanguage::apply() {
    // The reply comes later: the codes below are those of an earlier run's list. The request is
    // the first talk to the network, which a hidden start leaves until its loop serves.
    HiddenStart::runWhenIdle(QCoreApplication::instance(),
                             [] { QUIHelper::requestAppLanguages(); });
    const QString codes = QUIHelper::appLanguageCodes();
    QLOG_INFO() << "Pelorin 界面语言 - " << codes;
    AppConfig& config = Configurations::get()->appConfig;
    // A stored language the list does not hold has no texts and no pages: the tray and the
    // pages would each fall back on their own. It is chosen again, as on a first start.
    const QStringList listed = codes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!config.language.isEmpty() && !listed.isEmpty() && !listed.contains(config.language)) {
        QLOG_WARN() << "UI language" << config.language.left(32) << "is not in the list" << codes
                    << "- choosing from the system locale";
        config.language.clear();
    }
    if (config.language.isEmpty() && !codes.isEmpty()) {
        const QLocale system = QLocale::system();
        const QString chosen = choose(system.language(), codes);
        QLOG_INFO() << "本地语言: " << QLocale::languageToString(system.language())
                    << ",本地语言 : " << system.nativeLanguageName() << ", 设置UI语言: " << chosen;
        config.setLanguage(chosen);
    }
    LangHelper::loadLangJson(AppHelper::instance()->GetAppDataPath() +
                                 QStringLiteral("/config/language/"),
                             config.language);
    // The native captions follow the same choice, as they do at a language change.
    QUIHelper::setTranslator(config.language);
}
