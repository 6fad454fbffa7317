#pragma once

#include <QString>
#include <QStringList>

/// Where an address a page asked to open in a new window goes.
namespace NewWindowPolicy {

enum class Action {
    /// The system's browser (an ignore-list address or any other web address).
    OpenInBrowser,
    /// A document link: saved by the view's own download after the save dialog.
    Download,
    /// One of the current device's tabs: the main window switches its AI page to it.
    SwitchAIPage,
    /// Not a web address: nothing is opened.
    Nothing,
};

struct Decision {
    Action action = Action::Nothing;
    /// The ignore-list item that matched, else empty.
    QString ignoredBy;
    /// The link's file suffix as read for the document test (may be empty).
    QString suffix;
};

/// The document suffixes, compared without regard to case.
const QStringList& documentSuffixes();

/// The decision for the address: the ignore list (";"-separated fragments, empty ones skipped,
/// matched case-sensitively anywhere), then the document suffix of the last path segment (not
/// for an address ending in "/"), then the device's tab addresses (exact), else the browser;
/// only http and https addresses are ever opened in the browser.
Decision decide(const QString& url, const QString& ignoreList, const QStringList& tabUrls);

} // namespace NewWindowPolicy
