/*
 * Builds the script texts the program runs in its pages, each a call to one page function with its
 * arguments formatted in. Text arguments go through escape and sit inside single quotes. The JSON
 * arguments of onVoiceCallback and sendStatEvent are inserted bare, but only after isJsonObject
 * accepts them; otherwise the builder returns an empty string. The input-box scripts share one
 * element lookup, and forLog reduces any script to its callee and length.
 */
#include "util/PageScripts.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace PageScripts {

namespace {
// The format's %1 sits inside quotes, and the text is escaped before QString::arg inserts it.
QString quoted1(const char* format, const QString& text) {
    return QString::fromUtf8(format).arg(escape(text));
}

// The input box lookup the three input scripts share.
const char kFindInput[] = "var el = document.getElementById('aiInput')"
                          " || document.getElementsByName('aiInput')[0]"
                          " || document.getElementsByTagName('textarea')[0];";
} // namespace

// Example: it's followed by a line feed becomes it\'s\n, with a backslash before the quote and a
// backslash and n in place of the line feed. Double quotes and all other characters pass
// unchanged.
QString escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A parse error and a non-object document such as "[1]" or "42" both give false. The text is
// parsed as its UTF-8 encoding.
bool isJsonObject(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

QString setLang(const QString& language) {
    return quoted1("setLang('%1');", language);
}

// Numbers go in unquoted: setBattery(42) gives "setBattery(42);".
QString setBattery(int battery) {
    return QStringLiteral("setBattery(%1);").arg(battery);
}

QString setCurrentDpi(int dpiIndex) {
    return QStringLiteral("setCurrentDpi(%1);").arg(dpiIndex);
}

QString setRptRate(int rptRateIndex) {
    return QStringLiteral("setRptRate(%1);").arg(rptRateIndex);
}

QString setLightingEffect(int status, int effectIndex) {
    return QStringLiteral("setLightingEffect(%1,%2);").arg(status).arg(effectIndex);
}

QString updateBattery(int battery) {
    return QStringLiteral("updateBattery(%1);").arg(battery);
}

QString showFirmwareUpgrade(int show) {
    return QStringLiteral("showFirmwareUpgrade(%1);").arg(show);
}

QString updateCursor(int value) {
    return QStringLiteral("updateCursor(%1);").arg(value);
}

QString updateSoundRecording() {
    return QStringLiteral("updateSoundRecording();");
}

QString setSerialNum(const QString& serial) {
    return quoted1("setSerialNum('%1');", serial);
}

QString hiddenMenu() {
    // The argument is a JSON array text passed as a quoted string, so the page receives text, not
    // an array. Its double quotes need no escape inside single quotes.
    return quoted1("hiddenMenu('%1');", QStringLiteral("[\"语音设置\", \"录音记录\"]"));
}

QString onDeviceEvent(const QString& eventJson) {
    return quoted1("onDeviceEvent('%1');", eventJson);
}

QString onVoiceCallback(const QString& messageJson) {
    if (!isJsonObject(messageJson))
        return QString();
    // Inserted bare, so the page function receives an object; the check above means only an object
    // text is ever inserted.
    return QStringLiteral("onVoiceCallback(%1);").arg(messageJson);
}

QString handleLoadError(int errorCode, const QString& errorMessage) {
    // The int fills %1 first, so the escaped message replaces only %2, and a message containing
    // "%1" is not reinterpreted.
    return QStringLiteral("handleLoadError(%1, '%2');").arg(errorCode).arg(escape(errorMessage));
}

// The statements stand in a block of their own: a top-level const would be declared again by
// the next call in the same page and make that call fail.
QString updateAsrLang() {
    return QStringLiteral("\n             {const { updateAsrLang } = window;\n"
                          "             updateAsrLang();}\n         ");
}

QString sendStatEvent(const QString& eventName, const QString& eventJson) {
    if (!isJsonObject(eventJson))
        return QString();
    // Wrapped in a block like updateAsrLang. The two-argument arg fills %1 and %2 in one pass, so
    // a percent sign in the name is not taken for a placeholder.
    return QStringLiteral("\n    {\n    const { sendStatEvent } = window;\n"
                          "    sendStatEvent('%1', %2);\n    }\n")
        .arg(escape(eventName), eventJson);
}

QString aiConfigure(int type, const QString& a, const QString& b, const QString& c) {
    // Once arg(type) has filled %1, the three-argument arg fills the lowest remaining
    // placeholders, %2, %3 and %4, in one pass.
    return QStringLiteral("aiConfigure(%1,'%2','%3', '%4');")
        .arg(type)
        .arg(escape(a), escape(b), escape(c));
}

QString sendDeviceInfo(const QString& a, const QString& b) {
    return QStringLiteral("\n    {\n    const { sendDeviceInfo } = window;\n"
                          "    sendDeviceInfo('%1', '%2');\n    }\n")
        .arg(escape(a), escape(b));
}

QString externalFunc(const QString& text) {
    return quoted1("externalFunc('send','%1',false)", text);
}

QString localStorageSetItem(const QString& key, const QString& value) {
    return QStringLiteral("localStorage.setItem('%1', '%2');").arg(escape(key), escape(value));
}

QString webWindowSetItem(const QString& key, const QString& value) {
    return QStringLiteral("localStorage.setItem('%1', '%2')").arg(escape(key), escape(value));
}

QString sebrSetMessage(const QString& message) {
    return quoted1("SEBR.setMessage({message: '%1' , isSend: true});", message);
}

QString setInputText(const QString& text) {
    // The immediately invoked function keeps the lookup's var el local to this run. A missing
    // element makes the script do nothing.
    return QStringLiteral("(function() { %1 if (el) { el.value = '%2'; el.placeholder = ''; } "
                          "})();")
        .arg(QLatin1String(kFindInput), escape(text));
}

QString focusInput() {
    return QStringLiteral("(function() { %1 if (el) { el.focus(); } })();")
        .arg(QLatin1String(kFindInput));
}

QString clickPostButton() {
    return QStringLiteral("(function() { var el = document.getElementById('aiPostButton')"
                          " || document.getElementsByName('aiPostButton')[0];"
                          " if (el) { el.click(); } })();");
}

QString forLog(const QString& script) {
    // The callee ends where the arguments start; an inline function has no name to give.
    int end = 0;
    // Reads at most 48 leading letters, digits, underscores, dots and dollar signs.
    // "setBattery(42);" gives "setBattery(… 15 characters)", and "localStorage.setItem(" keeps the
    // dotted name. A script starting with a line feed or "(function" yields an empty callee.
    while (end < script.size() && end < 48 &&
           (script.at(end).isLetterOrNumber() || script.at(end) == QLatin1Char('_') ||
            script.at(end) == QLatin1Char('.') || script.at(end) == QLatin1Char('$')))
        ++end;
    const QString callee = script.left(end);
    // An empty callee is logged as "script", so no argument text reaches the log.
    return QStringLiteral("%1(… %2 characters)")
        .arg(callee.isEmpty() ? QStringLiteral("script") : callee)
        .arg(script.size());
}

} // namespace PageScripts
