#include "IDialogProvider.h"

#include "QsLog.h"

#include <QFileDialog>

#include <atomic>

namespace {
/// The program's dialogs: Qt's static file and folder dialogs.
class QtDialogProvider final : public IDialogProvider {
public:
    QString openFile(const QString& caption) override {
        return QFileDialog::getOpenFileName(nullptr, caption, QString());
    }
    QString openFolder(const QString& caption) override {
        return QFileDialog::getExistingDirectory(nullptr, caption, QString(),
                                                 QFileDialog::ShowDirsOnly);
    }
    bool pickShortcut(bool, bool, const QString&, const QString&, QString&) override {
        // The shortcut dialog is not part of this program yet; the query reads as cancelled.
        QLOG_WARN() << "No shortcut dialog available";
        return false;
    }
};

std::atomic<IDialogProvider*> installed{nullptr};
} // namespace

IDialogProvider::~IDialogProvider() = default;

IDialogProvider* IDialogProvider::current() {
    static QtDialogProvider own;
    IDialogProvider* provider = installed.load();
    return provider ? provider : &own;
}

void IDialogProvider::install(IDialogProvider* provider) { installed.store(provider); }
