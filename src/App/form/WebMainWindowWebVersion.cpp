// The custom web version prompt: a newer version of the pages asks to restart with a fresh
// page cache.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "form/dialog/CustomMessageBox.h"

#include <QRegularExpression>
#include <QVersionNumber>

#include <optional>

namespace {

/// A version of digits separated by dots; nothing for any other text.
std::optional<QVersionNumber> versionOf(const QString& text) {
    // Segments are capped at nine digits so that each one fits in an int. For example "1.2.10"
    // passes, while "v1.2" and "1.2-beta" give nothing.
    static const QRegularExpression plain(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

// True when every segment is 0, so "0", "0.0" and "0.0.0" all count as zero.
bool isZero(const QVersionNumber& version) {
    for (int segment : version.segments()) {
        if (segment != 0)
            return false;
    }
    return true;
}

} // namespace

// Runs for each version the pages report. Prompts only when the reported version is newer than the
// stored one. The stored version changes on two paths: right away when nothing nonzero is stored
// yet, or later in closeCheckCustomVersionDlg once the user confirms.
void WebMainWindow::checkCustomVersion(QString webVersion) {
    AppConfig& config = Configurations::get()->appConfig;
    QLOG_DEBUG() << "web customWebVersion:" << webVersion
                 << " ,local customWebVersion:" << config.customWebVersion;
    const std::optional<QVersionNumber> reported = versionOf(webVersion);
    // Nothing stored yet counts as 0: the first report is recorded.
    const std::optional<QVersionNumber> local =
        config.customWebVersion.isEmpty() ? std::optional<QVersionNumber>(QVersionNumber(0))
                                          : versionOf(config.customWebVersion);
    // A reported or stored text that is not plain dotted digits stops the check; nothing is stored
    // and no prompt appears.
    if (!reported || !local) {
        QLOG_DEBUG() << "checkCustomVersion:  The data range is out of bounds";
        return;
    }
    // A zero local version, whether nothing was stored or "0" was, takes the reported version
    // silently with no prompt.
    if (isZero(*local)) {
        m_customWebVersion = webVersion;
        config.customWebVersion = webVersion;
        config.setValue(QStringLiteral("/UserSetting/CustomWebVersion"), webVersion);
        QLOG_DEBUG() << "local customWebVersion is 0,write to ini,now local customWebVersion :"
                     << webVersion;
        return;
    }
    QLOG_DEBUG() << "webVersionNum:" << reported->toString()
                 << " ,local lastWebVersionNum:" << local->toString();
    // Only a strictly newer report goes on. For example, reported 1.3 against stored 1.2.9
    // prompts, while an equal or older report returns here.
    if (QVersionNumber::compare(*reported, *local) <= 0)
        return;
    // Kept in the member until the answer comes back. The settings stay unchanged, so a declined
    // prompt appears again the next time the same version is reported.
    m_customWebVersion = webVersion;
    QLOG_DEBUG() << "show CheckCustomVersionDlg";
    auto* prompt = new CustomMessageBox(QStringLiteral("产品功能已更新，点击确认后立即完成"), this);
    prompt->setWindowTitle(QStringLiteral("提示"));
    prompt->setModal(true);
    // show() returns at once; the answer arrives later through resultChosen.
    connect(prompt, &CustomMessageBox::resultChosen, this,
            &WebMainWindow::closeCheckCustomVersionDlg);
    prompt->show();
}

void WebMainWindow::closeCheckCustomVersionDlg(bool isOk) {
    if (!isOk)
        return;
    AppConfig& config = Configurations::get()->appConfig;
    config.customWebVersion = m_customWebVersion;
    config.setValue(QStringLiteral("/UserSetting/CustomWebVersion"), m_customWebVersion);
    // The version is written before the restart, so after the restart the stored and reported
    // versions match and no prompt follows.
    config.setCleanCache(true);
    quitAndRestart();
}
