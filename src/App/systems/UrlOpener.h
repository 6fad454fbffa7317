#pragma once

#include <QUrl>

/// Opens web addresses in the user's browser. Only http and https pass: an address from a
/// product file or a page must not start a local program through file: or a custom scheme.
class UrlOpener {
public:
    virtual ~UrlOpener();

    /// True when the browser was started; a refused scheme or a failed start gives false.
    bool open(const QUrl& url);
    /// Whether the address is one the browser may be started for.
    static bool isWebUrl(const QUrl& url);

    /// The program's opener: the desktop launcher's, so the default browser.
    static UrlOpener& system();

protected:
    /// Hands a checked address to the desktop; tests record it instead.
    virtual bool launch(const QUrl& url);
};
