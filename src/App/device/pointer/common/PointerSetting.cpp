/*
 * Defines the pointer's settings record. Both constructors start from the member initialisers in
 * the class; the default one then sets the new-record device name and M-key list, while the JSON
 * one reads the object over the initialisers. reflection() lists the base, subtitle and overlay
 * fields by name. addOverlayFields is shared with ZorvikMouseSetting, whose table takes the same
 * five overlay fields without the subtitle ones.
 */
#include "device/pointer/common/PointerSetting.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_double.h"
#include "orm/Meta_Field_int.h"
#include "orm/Reflection.h"

// A new record's M-key list is "3,2,0,1", with index 0 selecting its first entry.
PointerSetting::PointerSetting() {
    deviceName = QStringLiteral("pointer");
    mKey_functions = QStringLiteral("3,2,0,1");
    mKey_functionIndex = 0;
}

PointerSetting::PointerSetting(const QJsonObject& json) {
    // Read here and not in a base constructor: there reflection() still answers the base's
    // field list and the pointer fields would be skipped.
    NotifyData::fromJson(json);
}

PointerSetting::~PointerSetting() = default;

// Copy-constructs, so the clone holds every member of this record.
DataCore* PointerSetting::clone() const {
    return new PointerSetting(*this);
}

int PointerSetting::settingKind() const {
    return 0;
}

void PointerSetting::addOverlayFields(Reflection& r) {
    // Member pointers of PointerSetting, so derived records such as ZorvikMouseSetting can
    // register them in their own tables.
    r.addField(new Meta_Field_QString(&PointerSetting::mKey_cursorColor,
                                      QStringLiteral("mKey_cursorColor")));
    r.addField(new Meta_Field_int(&PointerSetting::mKey_cursorRadius,
                                  QStringLiteral("mKey_cursorRadius")));
    r.addField(new Meta_Field_int(&PointerSetting::mKey_spotLightRadius,
                                  QStringLiteral("mKey_spotLightRadius")));
    r.addField(new Meta_Field_QString(&PointerSetting::mKey_magnifierSize,
                                      QStringLiteral("mKey_magnifierSize")));
    r.addField(new Meta_Field_double(&PointerSetting::mKey_magnifierRatio,
                                     QStringLiteral("mKey_magnifierRatio")));
}

const Reflection* PointerSetting::reflection() const {
    // Built once on the first call through a function-local static; the lambdas use r without
    // capturing it, which works because r has static storage.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("ZuruzuControlSetting"));
        addBaseSettingFields(r);
        const auto text = [](QString PointerSetting::*member, const char* name) {
            r.addField(new Meta_Field_QString(member, QString::fromLatin1(name)));
        };
        const auto flag = [](bool PointerSetting::*member, const char* name) {
            r.addField(new Meta_Field_bool(member, QString::fromLatin1(name)));
        };
        flag(&PointerSetting::subtitle_ui_disable, "subtitle_ui_disable");
        flag(&PointerSetting::subtitle_ui_identify_disable, "subtitle_ui_identify_disable");
        text(&PointerSetting::subtitle_identifyLanguage, "subtitle_identifyLanguage");
        text(&PointerSetting::subtitle_transLanguage, "subtitle_transLanguage");
        r.addField(new Meta_Field_int(&PointerSetting::subtitle_ui_fontSize,
                                      QStringLiteral("subtitle_ui_fontSize")));
        text(&PointerSetting::subtitle_ui_identify_fontColor, "subtitle_ui_identify_fontColor");
        text(&PointerSetting::subtitle_ui_translate_fontColor, "subtitle_ui_translate_fontColor");
        text(&PointerSetting::subtitle_ui_bakColor, "subtitle_ui_bakColor");
        // Here the overlay fields follow the subtitle fields; in ZorvikMouseSetting's table they
        // follow the base fields directly.
        addOverlayFields(r);
        return &r;
    }();
    return reflection;
}
