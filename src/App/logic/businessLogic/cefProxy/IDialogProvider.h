#pragma once

#include <QString>

/// The modal dialogs the operation queries open; tests install a scripted one.
class IDialogProvider {
public:
    virtual ~IDialogProvider();

    /// The chosen file, or an empty text when cancelled.
    virtual QString openFile(const QString& caption) = 0;
    /// The chosen folder, or an empty text when cancelled; the dialog starts in `startFolder`
    /// (empty: wherever it likes).
    virtual QString openFolder(const QString& caption, const QString& startFolder) = 0;
    /// Runs the shortcut dialog; true when accepted, with the chosen text in `chosen`.
    /// `hasPreset` tells whether the dialog starts from `name`/`value` or empty.
    virtual bool pickShortcut(bool showButtons, bool hasPreset, const QString& name,
                              const QString& value, QString& chosen) = 0;

    /// The provider in use; the program's own Qt dialogs unless one was installed.
    static IDialogProvider* current();
    /// Installs a provider (not owned); null restores the program's own.
    static void install(IDialogProvider* provider);
};
