/*
 * Builds the Zorvik mouse's settings record: constructors for new and stored records, copy-based
 * cloning, and one reflection table that lists the base, overlay and Zorvik fields by name for
 * generic reading and writing.
 */
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_int.h"
#include "orm/Reflection.h"

// Runs after PointerSetting's constructor and overwrites its device name, M-key list and index, so
// a new record cycles "-1,4" with no fixed function.
ZorvikMouseSetting::ZorvikMouseSetting() {
    deviceName = QStringLiteral("zorvikmouse");
    mKey_functions = QStringLiteral("-1,4");
    mKey_functionIndex = -1;
    mKey_function = -1;
}

// Calls PointerSetting's default constructor, so before the object is read, deviceName is
// "pointer" and mKey_functions is "3,2,0,1".
ZorvikMouseSetting::ZorvikMouseSetting(const QJsonObject& json) : PointerSetting() {
    // Stored files rely on this: what the object lacks keeps the pointer's new-record values.
    NotifyData::fromJson(json);
}

ZorvikMouseSetting::~ZorvikMouseSetting() = default;

DataCore* ZorvikMouseSetting::clone() const {
    return new ZorvikMouseSetting(*this);
}

int ZorvikMouseSetting::settingKind() const {
    return 1;
}

const Reflection* ZorvikMouseSetting::reflection() const {
    // Built on the first call through a function-local static, which C++ initialises once even
    // with concurrent callers. It registers under the same name as PointerSetting's table.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("ZuruzuControlSetting"));
        addBaseSettingFields(r);
        addOverlayFields(r);
        const auto flag = [](bool ZorvikMouseSetting::*member, const char* name) {
            r.addField(new Meta_Field_bool(member, QString::fromLatin1(name)));
        };
        const auto number = [](int ZorvikMouseSetting::*member, const char* name) {
            r.addField(new Meta_Field_int(member, QString::fromLatin1(name)));
        };
        // Each field is registered under the same name as its member; the lambdas use r without
        // capturing it, which works because r has static storage.
        flag(&ZorvikMouseSetting::m_enableScale, "m_enableScale");
        flag(&ZorvikMouseSetting::m_enableEdgeScroll, "m_enableEdgeScroll");
        flag(&ZorvikMouseSetting::m_enableSmoothScroll, "m_enableSmoothScroll");
        number(&ZorvikMouseSetting::m_fingerLeftSwing, "m_fingerLeftSwing");
        number(&ZorvikMouseSetting::m_fingerRightSwing, "m_fingerRightSwing");
        flag(&ZorvikMouseSetting::m_gptMode, "m_gptMode");
        r.addField(new Meta_Field_QString(&ZorvikMouseSetting::m_hiddenMenu,
                                          QStringLiteral("m_hiddenMenu")));
        number(&ZorvikMouseSetting::m_category, "m_category");
        return &r;
    }();
    return reflection;
}
