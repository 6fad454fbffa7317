/*
 * Gives the mouse settings record its new-record defaults, its copy and kind, and the field list
 * that reflection-based reading and writing walk. reflection() builds that list once and shares it
 * among all records: the base fields first through addBaseSettingFields, then the mouse fields in
 * a fixed order, each under the name string passed with it.
 */
#include "device/mouse/common/MouseSetting.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_int.h"
#include "orm/Reflection.h"

MouseSetting::MouseSetting() {
    // These override base defaults for new records; the M-key list "7,8,16;11" has "7,8,16" as its
    // first ";" section, the long-press list, and the index starts at its first entry.
    deviceName = QStringLiteral("mouse");
    mKey_functions = QStringLiteral("7,8,16;11");
    mKey_functionIndex = 0;
}

MouseSetting::MouseSetting(const QJsonObject& json) {
    // Read here and not in a base constructor: there reflection() still answers the base's
    // field list and the mouse fields would be skipped.
    NotifyData::fromJson(json);
}

MouseSetting::~MouseSetting() = default;

DataCore* MouseSetting::clone() const {
    // The defaulted copy constructor copies every base and mouse member; the caller owns the
    // returned object.
    return new MouseSetting(*this);
}

int MouseSetting::settingKind() const {
    return 1;
}

const Reflection* MouseSetting::reflection() const {
    // A function-local static is initialised once, thread-safely under C++11, so every
    // MouseSetting returns the same Reflection pointer.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("ZuruzuControlSetting"));
        addBaseSettingFields(r);
        // The helpers reach r without capturing it because it is a static local; each wraps a
        // pointer to member with its Latin-1 name.
        const auto text = [](QString MouseSetting::*member, const char* name) {
            r.addField(new Meta_Field_QString(member, QString::fromLatin1(name)));
        };
        const auto number = [](int MouseSetting::*member, const char* name) {
            r.addField(new Meta_Field_int(member, QString::fromLatin1(name)));
        };
        // The bool field is added directly because only text and int helpers exist.
        r.addField(new Meta_Field_bool(&MouseSetting::key_MidMouse_LongPress,
                                       QStringLiteral("key_MidMouse_LongPress")));
        number(&MouseSetting::mKey_shortcut_key, "mKey_shortcut_key");
        number(&MouseSetting::mKey_shortcut_modifiers, "mKey_shortcut_modifiers");
        text(&MouseSetting::mKey_shortcut_Str, "mKey_shortcut_Str");
        text(&MouseSetting::mKey_searchEngine, "mKey_searchEngine");
        // The base member that only the mouse record stores.
        r.addField(new Meta_Field_int(&BaseSetting::slider_value, QStringLiteral("slider_value")));
        text(&MouseSetting::mKey_url, "mKey_url");
        text(&MouseSetting::mTab_info, "mTab_info");
        text(&MouseSetting::custom_key, "custom_key");
        number(&MouseSetting::voiceKeyLong_function, "voiceKeyLong_function");
        number(&MouseSetting::voiceKeyShort_function, "voiceKeyShort_function");
        number(&MouseSetting::trKeyLong_function, "trKeyLong_function");
        number(&MouseSetting::trKeyShort_function, "trKeyShort_function");
        number(&MouseSetting::aiKeyLong_function, "aiKeyLong_function");
        number(&MouseSetting::aiKeyShort_function, "aiKeyShort_function");
        text(&MouseSetting::programLocation, "programLocation");
        text(&MouseSetting::fileLocation, "fileLocation");
        return &r;
    }();
    return reflection;
}
