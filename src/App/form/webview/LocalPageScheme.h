#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

/// The scheme the program's page folder is served under (by the browser module's handler),
/// and which page addresses a page window may load.
namespace LocalPageScheme {
/// The scheme; its host part is the page origin's host.
extern const QByteArray Scheme;
/// The file a URL of the scheme names inside the folder; empty when it is missing, not a file,
/// or outside the folder.
QString resolve(const QString& folder, const QUrl& url);
/// Whether a page window may load the address: http, https or this scheme. Key-action URLs
/// come with the product data; any other scheme could reach local files or programs.
bool isPageUrl(const QUrl& url);
} // namespace LocalPageScheme
