#pragma once

#include "orm/client/BaseClient.h"

#include <QList>
#include <QPair>
#include <QString>

class QJsonObject;

/// Fetches the configuration the program caches from the backend (products, device projects,
/// engine and language settings, server and tab lists, UI and page language texts). It only
/// sends: the caller's success callback gets the reply body unparsed.
class LanguageClient : public BaseClient {
public:
    using Items = QList<QPair<QString, QString>>;

    /// No base URL and no bearer header: every operation reads the API root at its call.
    LanguageClient();

    static LanguageClient* instance();

    /// GET of a path format whose "%1" becomes the API root, with the items as its query.
    HttpRequest::RawHttpInterceptor* get(const QString& pathFormat, const Items& items);

    HttpRequest::RawHttpInterceptor* requestProjectSetting(const QString& uuid, int model);
    HttpRequest::RawHttpInterceptor* requestProjectSetting(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor* requestEngineSetting(const QString& uuid, int model);
    HttpRequest::RawHttpInterceptor* requestEngineSetting(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor* requestLanguageSetting(const QString& uuid, int model);
    HttpRequest::RawHttpInterceptor* requestLanguageSetting(int vid, int pid, int model);
    HttpRequest::RawHttpInterceptor* requestEngineLanguage(bool md5Only);
    HttpRequest::RawHttpInterceptor* requestServerList();
    HttpRequest::RawHttpInterceptor* requestTabList(const QString& deviceToken, const QString& type,
                                                    bool onlyMd5);
    HttpRequest::RawHttpInterceptor* requestAppLanguage(const QString& languageCode);
    HttpRequest::RawHttpInterceptor* requestAppLanguageList();
    HttpRequest::RawHttpInterceptor* requestLanguage(const QString& uuid, int model,
                                                     const QString& languageCode);
    HttpRequest::RawHttpInterceptor* requestLanguage(int vid, int pid, int model,
                                                     const QString& languageCode);
    HttpRequest::RawHttpInterceptor* requestLanguageList(const QString& uuid, int model);
    HttpRequest::RawHttpInterceptor* requestLanguageList(int vid, int pid, int model);

    /// The application id the language operations send as "appId".
    static const char* const AppId;

    /// The identity items of a Bluetooth device, in the order the backend reads them.
    static Items bluetoothIdentity(const QString& uuid, int model);
    /// The identity items of a device known by vendor and product id.
    static Items usbIdentity(int vid, int pid, int model);
    /// "0x" and four lower-case hexadecimal digits.
    static QString hexId(int value);

private:
    HttpRequest::RawHttpInterceptor* post(const QString& pathFormat, const QJsonObject& body,
                                          const char* logName);
};
