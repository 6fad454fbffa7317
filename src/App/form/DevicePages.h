#pragma once

#include "form/DevicePageHost.h"

#include <QString>

#include <memory>
#include <optional>

class DeviceContext;

/// The device pages of the main window: a device's arrival, its release and privacy steps,
/// the build of its page with the cloud follow-up, and its stop and removal. They reach the
/// window only through the host they are given, so they run over a stand-in too. What needs no
/// window (the privacy reply, the key lookup, the release check of a refresh, the login
/// statistics) is static, so it runs without one.
class DevicePages {
public:
    explicit DevicePages(std::unique_ptr<DevicePageHost> host) : m_host(std::move(host)) {}

    void addDevice(DeviceContext* context);
    void checkPrivacyStatus(DeviceContext* context);
    void onPrivacyStatus(const QString& key, int model, const QString& body);
    void deviceAuthorized(DeviceContext* context);
    void initDevicePage(DeviceContext* context);
    void detachDevice(DeviceContext* context);
    void removeDevice(DeviceContext* context);
    void removePlaceholderTabs();
    void onReloadDeviceConfig();

    void checkNewModelRelease(DeviceContext* context);
    void onNewModelConfig(const QString& key, int code, const QString& message,
                          const QString& folder);
    void refreshCloudData(DeviceContext* context, int vid, int pid, int model, QString uuid);
    static void checkProductReleaseStatus(int vid, int pid, int model, QString uuid);
    static void sendLoginStatistics();
    void onDeviceLogin(DeviceContext* context);

    /// The privacy state a backend reply gives: none when the reply is no JSON object, has no
    /// success code or a state that is no number, so that it neither reads as success nor
    /// overwrites what the user agreed to (each logged).
    static std::optional<int> privacyState(const QString& body);
    /// The context registered under the key while the device is there; a reply or single shot
    /// that outlived its device finds none (one DEBUG line naming `what`).
    static DeviceContext* contextByKey(const QString& key, const char* what);

private:
    /// What a device that stops being shown loses: its function and its page's signals.
    void stopDeviceFunction(DeviceContext* context, bool disconnectListener);
    /// A device's pages, timers and function give way to another device's page; it stays
    /// registered.
    void giveWay(DeviceContext* context);

    std::unique_ptr<DevicePageHost> m_host;
};
