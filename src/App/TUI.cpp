/*
 * Builds a keyed table of UI texts in the current language and answers lookups from it:
 * initTranslations fills the static map through LangHelper and the TUrl translation context, and
 * text reads it with a LangHelper fallback.
 */
#include "TUI.h"

#include "TUrl.h"
#include "config/RunDefaults.h"

#include "LangHelper.h"

QMap<QString, QString> TUI::translations;

// QMap::insert replaces the value of an existing key, so a second call refreshes the table in the
// then-current language.
void TUI::initTranslations() {
    translations.insert(QStringLiteral("KEY_PRODUCT_MOUSE"),
                        LangHelper::getUIString(QStringLiteral("mouse"), QStringLiteral("鼠标")));
    translations.insert(
        QStringLiteral("KEY_PRODUCT_KEYBOARD"),
        LangHelper::getUIString(QStringLiteral("keyboard"), QStringLiteral("键盘")));
    translations.insert(QStringLiteral("KEY_MANUAL_Q3"), TUrl::tr(PELORIN_MANUAL_Q3));
    translations.insert(QStringLiteral("KEY_MANUAL_P52"), TUrl::tr(PELORIN_MANUAL_P52));
    translations.insert(QStringLiteral("KEY_MANUAL_N4"), TUrl::tr(PELORIN_MANUAL_N4));
    translations.insert(QStringLiteral("KEY_MANUAL_Q14"), TUrl::tr(PELORIN_MANUAL_Q14));
}

// An empty key returns an empty string without any lookup. A key missing from the table, as every
// key is before initTranslations runs, is asked of LangHelper with the key itself as the default
// text.
QString TUI::text(const QString& key) {
    if (key.isEmpty())
        return QString();
    const auto it = translations.constFind(key);
    if (it != translations.constEnd())
        return it.value();
    return LangHelper::getUIString(key, key);
}
