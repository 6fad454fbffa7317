/*
 * Implements the per-device preferences record. Defaults live in the member initialisers, and a
 * JSON object overrides them through the base class. The reflection table built here names each
 * member that is read and written by field name. The asr and size helpers split packed texts, and
 * the search helpers derive from a build-time address. The table is built once for this class, and
 * derived records call addBaseSettingFields to start their own tables with these fields.
 */
#include "device/BaseSetting.h"

#include "config/BuildDefaults.h"
#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_int.h"
#include "orm/Reflection.h"

#include <QStringList>
#include <QUrl>

BaseSetting::BaseSetting() = default;

BaseSetting::BaseSetting(const QJsonObject& json) {
    // Runs while the object is still a BaseSetting: only this class's fields are read here.
    NotifyData::fromJson(json);
}

BaseSetting::~BaseSetting() = default;

// A heap copy made by the defaulted copy constructor, so it carries every member, slider_value
// included, though that one is not reflected.
DataCore* BaseSetting::clone() const {
    return new BaseSetting(*this);
}

int BaseSetting::settingKind() const {
    return 2;
}

// Example: "zh,cantonese" gives "zh"; the default "main" has no comma, so the whole text comes
// back as the language.
QString BaseSetting::asrLanguage() const {
    return asr_languageAndAccent.section(QLatin1Char(','), 0, 0);
}

QString BaseSetting::asrAccent() const {
    // section() gives "" past the last separator, which is what a missing part means here.
    return asr_languageAndAccent.section(QLatin1Char(','), 1, 1);
}

// The third comma part: "en,us,x" gives "x", and "en,us" gives "".
QString BaseSetting::asrLanguageOption() const {
    return asr_languageAndAccent.section(QLatin1Char(','), 2, 2);
}

// The '*' form is tried first, so "1920*1080" gives (1920, 1080) and "800,600" falls through to
// the comma split. "1*2,3" splits on '*' into "1" and "2,3"; "2,3" is not a number, so the result
// is (1, 0).
QSize BaseSetting::parseSizePair(const QString& text) {
    QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2)
        parts = text.split(QLatin1Char(','));
    // Reached by text with neither separator, or with more than one of each: "1*2*3" gives 3
    // parts, then 1 part, so (0, 0).
    if (parts.size() != 2)
        return QSize(0, 0);
    // toInt() gives 0 for a part that is not a number.
    return QSize(parts.at(0).toInt(), parts.at(1).toInt());
}

// Only the leading '#' is checked, and what follows is left to QColor's name parsing. So "#12"
// gives QColor's invalid colour, not black.
QColor BaseSetting::colorFromText(const QString& text) {
    if (text.startsWith(QLatin1Char('#')))
        return QColor(text);
    return QColor(0, 0, 0);
}

// PELORIN_SEARCH_ENGINE comes from the build defaults as a string-literal macro, which
// QStringLiteral needs.
QString BaseSetting::defaultSearchEngine() {
    return QStringLiteral(PELORIN_SEARCH_ENGINE);
}

QString BaseSetting::defaultSearchHost() {
    return QUrl(defaultSearchEngine()).host();
}

// Each lambda pairs a pointer-to-member of this class with its reflected name, so the reflection
// layer can read and write that member on this class and on derived objects. Fields of a derived
// record are not covered by these lambdas and need their own registration.
void BaseSetting::addBaseSettingFields(Reflection& r) {
    const auto text = [&r](QString BaseSetting::*member, const char* name) {
        r.addField(new Meta_Field_QString(member, QString::fromLatin1(name)));
    };
    const auto number = [&r](int BaseSetting::*member, const char* name) {
        r.addField(new Meta_Field_int(member, QString::fromLatin1(name)));
    };
    const auto flag = [&r](bool BaseSetting::*member, const char* name) {
        r.addField(new Meta_Field_bool(member, QString::fromLatin1(name)));
    };
    text(&BaseSetting::key, "key");
    text(&BaseSetting::deviceName, "deviceName");
    text(&BaseSetting::serialNumber, "serialNumber");
    flag(&BaseSetting::record_enableMicTray, "record_enableMicTray");
    text(&BaseSetting::asr_languageAndAccent, "asr_languageAndAccent");
    number(&BaseSetting::asr_typingOutputMode, "asr_typingOutputMode");
    flag(&BaseSetting::asr_enablePtt, "asr_enablePtt");
    flag(&BaseSetting::asr_enableWpgs, "asr_enableWpgs");
    text(&BaseSetting::snapshot_ocrLanguage, "snapshot_ocrLanguage");
    text(&BaseSetting::snapshot_tranFromLanguage, "snapshot_tranFromLanguage");
    text(&BaseSetting::snapshot_tranToLanguage, "snapshot_tranToLanguage");
    text(&BaseSetting::snapshot_shortcut, "snapshot_shortcut");
    flag(&BaseSetting::getword_enable, "getword_enable");
    text(&BaseSetting::getword_tranFromLanguage, "getword_tranFromLanguage");
    text(&BaseSetting::getword_tranToLanguage, "getword_tranToLanguage");
    text(&BaseSetting::translation_fromLanguage, "translation_fromLanguage");
    text(&BaseSetting::translation_toLanguage, "translation_toLanguage");
    flag(&BaseSetting::translation_dialogMode, "translation_dialogMode");
    number(&BaseSetting::translation_fontSize, "translation_fontSize");
    text(&BaseSetting::mKey_functions, "mKey_functions");
    number(&BaseSetting::mKey_functionIndex, "mKey_functionIndex");
    number(&BaseSetting::mKey_function, "mKey_function");
    text(&BaseSetting::search_engine, "search_engine");
    text(&BaseSetting::shortcut_typing, "shortcut_typing");
    text(&BaseSetting::shortcut_translation, "shortcut_translation");
    text(&BaseSetting::shortcut_search, "shortcut_search");
    flag(&BaseSetting::isWin11, "isWin11");
    number(&BaseSetting::mKeyLong_function, "mKeyLong_function");
    number(&BaseSetting::mKeyShort_function, "mKeyShort_function");
    flag(&BaseSetting::chat_enable, "chat_enable");
    flag(&BaseSetting::double_subtitle_ui_identify_disable, "double_subtitle_ui_identify_disable");
    flag(&BaseSetting::double_subtitle_ui_disable, "double_subtitle_ui_disable");
    flag(&BaseSetting::double_subtitle_ui_trans_disable, "double_subtitle_ui_trans_disable");
    number(&BaseSetting::double_subtitle_ui_fontSize, "double_subtitle_ui_fontSize");
    text(&BaseSetting::double_subtitle_ui_speaker_fontColor,
         "double_subtitle_ui_speaker_fontColor");
    text(&BaseSetting::double_subtitle_ui_record_fontColor, "double_subtitle_ui_record_fontColor");
    text(&BaseSetting::double_subtitle_ui_bakColor, "double_subtitle_ui_bakColor");
    text(&BaseSetting::double_subtitle_identifyLanguage, "double_subtitle_identifyLanguage");
    text(&BaseSetting::double_subtitle_transLanguage, "double_subtitle_transLanguage");
    text(&BaseSetting::audio_input_device, "audio_input_device");
}

// The function-local static is initialised once, on the first call, and C++ makes that
// initialisation thread-safe, so concurrent first calls still build one table. The inner static
// keeps the Reflection alive for the whole run, so the returned pointer stays valid.
const Reflection* BaseSetting::reflection() const {
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("BaseSetting"));
        addBaseSettingFields(r);
        return &r;
    }();
    return reflection;
}
