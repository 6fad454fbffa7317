#pragma once

#include "orm/data/NotifyData.h"

#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <QString>

/// The per-device preferences record: one per device seen, kept in that device's settings file.
class BaseSetting : public NotifyData {
public:
    BaseSetting();
    /// The defaults, then every field of this class that the object holds.
    explicit BaseSetting(const QJsonObject& json);
    /// Copies every member; the copy starts in state 0 without listeners.
    BaseSetting(const BaseSetting& other) = default;
    BaseSetting& operator=(const BaseSetting& other) = default;
    ~BaseSetting() override;

    DataCore* clone() const override;
    const Reflection* reflection() const override;
    /// Which record this is: 0 pointer, 1 mouse, 2 a plain base record.
    virtual int settingKind() const;

    /// The parts of asr_languageAndAccent ("language[,accent[,option]]"); a missing part is "".
    QString asrLanguage() const;
    QString asrAccent() const;
    QString asrLanguageOption() const;

    /// Width and height from "W*H" or "W,H"; (0, 0) for any other form, 0 for a part that is
    /// not a number.
    static QSize parseSizePair(const QString& text);
    /// The colour of a "#RRGGBB" text; opaque black for anything not starting with "#".
    static QColor colorFromText(const QString& text);

    /// The web-search address that the search text is appended to, unless a device says else.
    static QString defaultSearchEngine();
    /// The host of that address: the search engine a new mouse record names.
    static QString defaultSearchHost();
    /// Registers the 40 reflected fields of this class; derived records register them first.
    /// slider_value is not among them.
    static void addBaseSettingFields(Reflection& reflection);

    QString key;
    QString deviceName = QStringLiteral("unknown");
    QString serialNumber = QStringLiteral("sn");
    QString mKey_functions;
    int mKey_functionIndex = -1;
    int mKey_function = -1;
    QString asr_languageAndAccent = QStringLiteral("main");
    int asr_typingOutputMode = 0;
    bool asr_enablePtt = true;
    bool asr_enableWpgs = true;
    bool getword_enable = false;
    QString getword_tranFromLanguage = QStringLiteral("auto");
    QString getword_tranToLanguage = QStringLiteral("en");
    QString snapshot_ocrLanguage = QStringLiteral("auto");
    QString snapshot_tranFromLanguage = QStringLiteral("auto");
    QString snapshot_tranToLanguage = QStringLiteral("en");
    QString snapshot_shortcut = QStringLiteral("Ctrl+Q");
    QString translation_fromLanguage = QStringLiteral("auto");
    QString translation_toLanguage = QStringLiteral("en");
    bool translation_dialogMode = false;
    int translation_fontSize = 9;
    bool record_enableMicTray = true;
    QString search_engine = defaultSearchEngine();
    int slider_value = 0;
    QString shortcut_typing = QStringLiteral("F2");
    QString shortcut_translation = QStringLiteral("F12");
    QString shortcut_search = QStringLiteral("F11");
    bool isWin11 = false;
    int mKeyLong_function = -1;
    int mKeyShort_function = -1;
    bool chat_enable = false;
    bool double_subtitle_ui_identify_disable = false;
    bool double_subtitle_ui_disable = false;
    bool double_subtitle_ui_trans_disable = false;
    int double_subtitle_ui_fontSize = 18;
    QString double_subtitle_ui_speaker_fontColor = QStringLiteral("#EF9612");
    QString double_subtitle_ui_record_fontColor = QStringLiteral("#FFFFFF");
    QString double_subtitle_ui_bakColor = QStringLiteral("#000000");
    QString double_subtitle_identifyLanguage = QStringLiteral("auto");
    QString double_subtitle_transLanguage = QStringLiteral("en");
    QString audio_input_device;
};
