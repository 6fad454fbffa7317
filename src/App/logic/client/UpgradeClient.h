#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

#include <functional>

/// Asks the backend for newer program and web packages, and the device vendor's driver list
/// for the newest package of a product.
class UpgradeClient : public BaseClient {
public:
    /// (code, message, version, download URL, hash): 0 "新版本" with the package, 1 "无新版本",
    /// or a transport failure's code and text.
    using DriverCallback =
        std::function<void(int code, const QString& message, const QString& version,
                           const QString& downloadUrl, const QString& hashCode)>;

    /// No base URL and no bearer header.
    UpgradeClient();

    static UpgradeClient* instance();

    /// The program-update check of a package type ("DesktopFull", "DesktopUpgrade").
    HttpRequest::RawHttpInterceptor* checkUpdate(const QString& appVersion,
                                                 const QString& packageType);
    /// The web packages of a device.
    HttpRequest::RawHttpInterceptor* checkH5Update(int vid, int pid, int model);
    /// The vendor's newest package for the product key, against a version without dots; the
    /// callback runs exactly once, unless it is empty.
    void requestDriverList(const QString& productKey, const QString& currentVersion,
                           DriverCallback callback);

    /// Sent as "appId" by the backend checks.
    static const char* const AppId;
    /// The product whose driver entries must also name the current device's model.
    static const char* const ModelBoundProduct;

private:
    /// Picks the newest entry of the product from a driver-list reply body.
    static void chooseDriver(const QString& body, const QString& productKey,
                             const QString& currentVersion, const DriverCallback& callback);
};
