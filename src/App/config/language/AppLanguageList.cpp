/*
 * Supplies the interface language list as JSON text, preferring the file under the data root over
 * the built-in two.
 */
#include "config/language/AppLanguageList.h"

#include "util/DataRoot.h"
#include "util/JsonFile.h"

QString AppLanguageList::relativePath() {
    return QStringLiteral("/config/language/app_languages.json");
}

QString AppLanguageList::builtin() {
    return QStringLiteral(
        "[{\"languageCode\": \"zh\",\"languageName\": \"中文\",\"md5\": \"\"},"
        "{\"languageCode\": \"en\",\"languageName\": \"English\",\"md5\": \"\"}]");
}

QString AppLanguageList::read() {
    const QString text = JsonFile::readIndented(DataRoot::dataRoot() + relativePath());
    // An empty result from the reader falls back to builtin, so read never returns empty text.
    return text.isEmpty() ? builtin() : text;
}
