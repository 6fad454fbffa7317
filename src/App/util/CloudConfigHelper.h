#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

/// (code, message, folder): code 0 success, 1 failure; the folder is the absolute product folder
/// when a configuration was written, else empty.
using DeviceJsonCallback = std::function<void(int code, QString message, QString folder)>;
/// (ok, message): ok 1 when the backend delivered a list, 0 when the fall-back was taken.
using ProxyListCallback = std::function<void(int ok, QString message)>;
/// The kept recommended tabs, {"datas": [...]}, exactly as they are stored.
using RecommendationsCallback = std::function<void(QJsonObject list)>;

/// Pulls the cloud configuration (device descriptions with their image packages, proxy, tab,
/// engine and language lists) from the backend and keeps it under the data root. GUI thread
/// only; every request operation returns at once and its reply is handled later.
class CloudConfigHelper {
public:
    CloudConfigHelper() = delete;

    // --- packages and cached files ---

    /// Downloads a package into destDir, extracts it there (".json" entries left out) and
    /// reports (0, "更新完成", destDir), or (1, "下载失败", "") when the download failed.
    static void downloadZip(const QString& url, const QString& destDir,
                            DeviceJsonCallback callback);
    /// Downloads one file to fileName by way of fileName + ".tmp".
    static void downloadImage(const QString& url, const QString& fileName);
    /// Extracts the zip's file entries flat into destDir, leaving out the suffixes the skip text
    /// names (separated by ","). Synchronous.
    static void extract(const QString& zipPath, const QString& destDir, const QString& skip);
    /// Replaces `to` by `from`; nothing moves when `to` cannot be deleted.
    static void renameFile(const QString& from, const QString& to);
    /// The file's JSON in normalised indented form; empty when the file is missing, unreadable
    /// or not JSON. With decrypt the file is deciphered first.
    static QString readJsonFile(const QString& path, bool decrypt);

    // --- device descriptions ---

    /// Clears the cloud device folder and asks for the tenant's product list.
    static void requestCloudConfig(const QString& tenantName);
    /// The tenant product list: one description request per product.
    static void onCloudConfigReply(const QString& reply, const QString& tenantName);
    /// The connected device's description, by UUID when one is given, else by vid and pid.
    static void requestDeviceJson(int vid, int pid, int model, const QString& uuid,
                                  DeviceJsonCallback callback);
    /// One product of a tenant's list, by its "id".
    static void requestDeviceJson(const QJsonObject& product, DeviceJsonCallback callback);
    /// Turns a description reply into the product folder's "device.json" and its images.
    static void respondDeviceJsonSuccess(const QString& reply, const QJsonObject& context,
                                         bool byProduct, DeviceJsonCallback callback);
    /// The product name of a request context: "model", else "name" followed by "code".
    static QString productName(const QJsonObject& context);

    // --- list pulls ---

    static void requestProxyList(ProxyListCallback callback);
    static void onProxyListReply(const QString& body, ProxyListCallback callback);
    static void onProxyListError(const QString& message, int code, ProxyListCallback callback);

    static void requestRecommandations(const QString& deviceToken,
                                       RecommendationsCallback callback);
    static void onRecommendationsReply(const QString& body, RecommendationsCallback callback);
    static void onRecommendationsError(const QString& message, int code);

    static void requestEngineList(int vid, int pid, int model, const QString& uuid);
    static void onEngineListReply(const QString& body);
    static void onEngineListError(const QString& message, int code);

    /// The checksum stage; the full list follows only when the checksum changed.
    static void requestEngineLanguages();
    /// The full list at once.
    static void requestEngineLanguagesFull();
    static void onEngineLanguagesMd5Reply(const QString& body);
    static void onEngineLanguagesReply(const QString& body);
    static void onEngineLanguagesError(const QString& message, int code);

    static void requestLanguageSetting(int vid, int pid, int model, const QString& uuid);
    static void onLanguageSettingReply(const QString& body);
    static void onLanguageSettingError(const QString& message, int code);

private:
    /// The package download behind downloadZip; `done` gets whether the download succeeded,
    /// after a successful one's extraction.
    static void downloadPackage(const QString& url, const QString& destDir,
                                std::function<void(bool downloaded)> done);
    /// Writes the file through QSaveFile; on failure the old file stays and `error` says why.
    static bool saveFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    /// Whether the envelope's "resp_code" is the text "0".
    static bool isSuccess(const QJsonObject& envelope);
    /// The text as one file-name segment: separators and control characters become "_".
    static QString fileNameSegment(const QString& text);
    /// The data root followed by a relative path that starts with "/".
    static QString dataPath(const QString& relative);
    /// Deciphers an enciphered cached file's text; the empty text when it cannot.
    static QString decryptCachedText(const QString& text);
};
