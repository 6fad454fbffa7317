#pragma once

#include "device/pointer/common/PointerSetting.h"

/// The settings record of the Zorvik mouse: a pointer record by class that counts as a mouse
/// record, with scroll, swipe, AI-typing and category settings and no subtitle fields.
class ZorvikMouseSetting : public PointerSetting {
public:
    /// A new record: the Zorvik word, M-key list, index and function on top of the pointer's.
    ZorvikMouseSetting();
    /// A stored record: pointer and Zorvik defaults (not the new-record changes), then the object.
    explicit ZorvikMouseSetting(const QJsonObject& json);
    ZorvikMouseSetting(const ZorvikMouseSetting& other) = default;
    ZorvikMouseSetting& operator=(const ZorvikMouseSetting& other) = default;
    ~ZorvikMouseSetting() override;

    DataCore* clone() const override;
    /// The 40 base fields, the five overlay fields, then the eight of this class; the pointer's
    /// subtitle members stay unregistered and keep their defaults.
    const Reflection* reflection() const override;
    int settingKind() const override;

    bool m_enableScale = true;
    bool m_enableEdgeScroll = true;
    bool m_enableSmoothScroll = true;
    int m_fingerLeftSwing = 1;
    int m_fingerRightSwing = 1;
    bool m_gptMode = false;
    QString m_hiddenMenu;
    int m_category = 5;
};
