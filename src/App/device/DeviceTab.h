#pragma once

#include <QJsonObject>
#include <QString>

/// One tab of a device's page, as the product configuration describes it.
struct DeviceTab {
    QString tabName;
    QString tabCode;
    QString tabId;
    QString url;
    QString appid;
    QString version;
    QString mark;
    QString remark;
    QString encryptParam;
    bool hidden = false;
    bool edited = false;
    bool clickBackToHome = false;
    QString action;
    /// Page state while the program runs; copied with the tab, never written out.
    int runtimeValue = 0;

    static DeviceTab fromJson(const QJsonObject& json);
    /// The tab as the tab lists send it to the pages (no `url`, no `runtimeValue`).
    QJsonObject toJson() const;
    /// The tab as tab lists and tab settings keep it: `toJson` plus the `url` that names it.
    QJsonObject toStoredJson() const;
};
