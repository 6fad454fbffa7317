#pragma once

#include "device/IDeviceLogic.h"

/// The logic of a presentation pointer: its key table, battery status, search-page preload and
/// the kind text of its recordings.
class PointerDevice : public IDeviceLogic {
    Q_OBJECT
public:
    explicit PointerDevice(DeviceContext* context);
    ~PointerDevice() override;

    KeyEventState* keyEventState() override;
    bool typeName(int kind, AudioRecordVO* record) override;
    /// Preloads the product's "searchClick" page in a hidden window of 60 % of the screen.
    void preloadPage() override;
    /// The preload itself, shared with the mice that open the same page.
    static void preloadSearchPage(DeviceContext* context);
    BaseSetting* createSetting() override;
    QString settingKind() override { return QStringLiteral("pointer"); }
    void unbindDispatcher() override;
    /// Always false: the click count keeps growing while a key repeats.
    bool resolveKey(const KeyEvent& event) override;
    /// Battery from byte 3; the links from the device's identification entry.
    void statusChanged(const uchar* report, int length) override;
    virtual QString kindText();

    /// The flags a recording starts with under the device's subtitle settings.
    int recordStartFlags() const;
};
