#pragma once

#include "device/BaseSetting.h"

/// The settings record of a smart mouse: key assignments, shortcut and open targets on top of
/// the base record.
class MouseSetting : public BaseSetting {
public:
    /// A new mouse record: the mouse's word, M-key list and index on top of the base defaults.
    MouseSetting();
    /// A stored record: base and mouse defaults (not the new-record changes), then the object.
    explicit MouseSetting(const QJsonObject& json);
    MouseSetting(const MouseSetting& other) = default;
    MouseSetting& operator=(const MouseSetting& other) = default;
    ~MouseSetting() override;

    DataCore* clone() const override;
    /// The 40 base fields, then the 17 of the mouse, slider_value among them.
    const Reflection* reflection() const override;
    int settingKind() const override;

    bool key_MidMouse_LongPress = false;
    QString mKey_searchEngine = defaultSearchHost();
    QString mKey_url;
    int mKey_shortcut_key = 0;
    int mKey_shortcut_modifiers = 0;
    QString mKey_shortcut_Str;
    QString mTab_info;
    QString custom_key = QStringLiteral("[0,0,0,0,0,0]");
    int voiceKeyLong_function = 7;
    int voiceKeyShort_function = 7;
    int trKeyLong_function = 8;
    int trKeyShort_function = 9;
    int aiKeyLong_function = 23;
    int aiKeyShort_function = 21;
    QString programLocation;
    QString fileLocation;
};
