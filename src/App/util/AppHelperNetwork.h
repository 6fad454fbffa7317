#pragma once

#include <QString>
#include <QStringList>

/// The service addresses the program sends to, the proxy a request uses, and the machine's
/// network identity.
namespace AppHelperNetwork {

/// The backend's API root, "<scheme>://<host>/api/", built anew on every call.
QString apiBaseUrl();
/// "<scheme>://<transfer server host>/".
QString transferBaseUrl();
/// "<scheme>://<host>" for the host a server setting (named by `key`) holds, the scheme from
/// "/Setting/ServerScheme". A value written with a scheme loses it; a scheme other than the
/// setting's refuses the value (empty result), so plain http never replaces TLS this way.
/// Either is said by one WARN per setting and value.
QString serverRoot(const QString& key, const QString& value);
/// The proxy for a request of the kind (0 abroad, 1 domestic); empty for a direct one.
QString proxyServerFor(int kind);
/// A proxy text fit for the log: no "user:password@", at most 15 characters (else 14).
QString loggableProxy(const QString& proxy);
/// The hardware address of the first interface that is up, running and no loopback.
QString getMacAddress();
/// IPv4 addresses of the physical, running, broadcast-capable interfaces; kept once found.
QStringList localIpv4Addresses();

} // namespace AppHelperNetwork
