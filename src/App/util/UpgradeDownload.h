#pragma once

#include <QString>

#include <memory>

namespace HttpRequest {
class HttpClient;
class RawHttpInterceptor;
} // namespace HttpRequest

/// The steps that the application update and the firmware update share to start a download.
namespace UpgradeDownload {

/// Replaces the client with a new one for the URL and returns the interceptor (owned by the
/// client) that reports its outcome.
HttpRequest::RawHttpInterceptor* newClient(const QString& url,
                                           std::unique_ptr<HttpRequest::HttpClient>* client);

/// "<lead>-<tag>-<version>.<the URL's suffix>" in the folder, which is created when missing.
/// Version and suffix come from the backend: separators in them cannot lead into other folders.
QString targetFile(const QString& folder, const QString& lead, const QString& tag,
                   const QString& version, const QString& url);

} // namespace UpgradeDownload
