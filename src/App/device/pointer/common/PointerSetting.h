#pragma once

#include "device/BaseSetting.h"

/// The settings record of a presentation pointer: subtitle window style and the overlays its
/// keys open, on top of the base record.
class PointerSetting : public BaseSetting {
public:
    /// A new pointer record: the pointer's word, M-key list and index on top of the base defaults.
    PointerSetting();
    /// A stored record: base and pointer defaults (not the new-record changes), then the object.
    explicit PointerSetting(const QJsonObject& json);
    PointerSetting(const PointerSetting& other) = default;
    PointerSetting& operator=(const PointerSetting& other) = default;
    ~PointerSetting() override;

    DataCore* clone() const override;
    /// The 40 base fields, the eight subtitle fields, then the five overlay fields.
    const Reflection* reflection() const override;
    int settingKind() const override;

    bool subtitle_ui_disable = false;
    bool subtitle_ui_identify_disable = false;
    QString subtitle_identifyLanguage = QStringLiteral("cn");
    QString subtitle_transLanguage = QStringLiteral("en");
    int subtitle_ui_fontSize = 24;
    QString subtitle_ui_identify_fontColor = QStringLiteral("#00FF00");
    QString subtitle_ui_translate_fontColor = QStringLiteral("#FFFFFF");
    QString subtitle_ui_bakColor = QStringLiteral("#000000");
    QString mKey_cursorColor = QStringLiteral("#FF0000");
    int mKey_cursorRadius = 25;
    int mKey_spotLightRadius = 100;
    QString mKey_magnifierSize = QStringLiteral("600*400");
    double mKey_magnifierRatio = 2.0;

protected:
    /// Registers the five overlay fields; the Zorvik mouse record shares them but not the
    /// subtitle fields.
    static void addOverlayFields(Reflection& reflection);
};
