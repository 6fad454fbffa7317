/*
 * Supplies the program's default dialog provider and the process-wide switch to another one.
 * current returns the installed provider, or else a built-in one that opens Qt's file and folder
 * dialogs and the shortcut dialog modally, with no parent.
 */
#include "IDialogProvider.h"

#include "form/dialog/ShortcutkeyDialog.h"

#include <QFileDialog>

#include <atomic>

namespace {
/// The program's dialogs: Qt's static file and folder dialogs and the shortcut dialog.
class QtDialogProvider final : public IDialogProvider {
public:
    QString openFile(const QString& caption) override {
        return QFileDialog::getOpenFileName(nullptr, caption, QString());
    }
    QString openFolder(const QString& caption, const QString& startFolder) override {
        return QFileDialog::getExistingDirectory(nullptr, caption, startFolder,
                                                 QFileDialog::ShowDirsOnly);
    }
    bool pickShortcut(bool showButtons, bool hasPreset, const QString& name, const QString& value,
                      QString& chosen) override {
        ShortcutkeyDialog dialog(showButtons);
        if (hasPreset)
            dialog.setShortcut(name, value);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.shortcutText();
        return true;
    }
};

// Atomic so that install and current may run on different threads; the pointer is never owned or
// deleted here.
std::atomic<IDialogProvider*> installed{nullptr};
} // namespace

IDialogProvider::~IDialogProvider() = default;

IDialogProvider* IDialogProvider::current() {
    // Built on the first call and kept for the rest of the process.
    static QtDialogProvider own;
    IDialogProvider* provider = installed.load();
    return provider ? provider : &own;
}

void IDialogProvider::install(IDialogProvider* provider) {
    installed.store(provider);
}
