#pragma once

#include "qui/zwidgets/ZComboBox.h"
#include "util/screen_scaler.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>

class AnimationButton;
class ClickableLabel;
class DeviceContext;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QObject;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

/// The form both translation windows are built from: the icon tile, the title bar with the
/// language lists, the source and translation areas and their buttons.
class TranslationForm {
public:
    /// Which window the form is for: the result dialog has a minimise button, the typing
    /// window a send button and a panel that takes every free pixel.
    enum Kind { ResultDialog, TypingWindow };

    /// Builds the widgets into the dialog, names them, then connects the dialog's "on_"
    /// slots by object name.
    void setupUi(QDialog* dialog, Kind kind);

    /// The texts both windows share, in the current UI language; the font-size menu is made
    /// on the first call (each entry's `triggered` goes to the receiver's slot
    /// `btnTextSize_triggered()`, the entry's data being its point size) and re-texted after.
    void retranslate(QObject* receiver);
    /// Connects (on) or disconnects `currentIndexChanged` of both language lists and the
    /// dialog's slot, which tells the two lists apart by the sender.
    template <class Dialog>
    void connectLanguageLists(Dialog* dialog, void (Dialog::*changed)(int), bool on) {
        for (ZComboBox* box : {cbTranslationLangFrom, cbTranslationLangTo}) {
            if (on)
                QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), dialog,
                                 changed);
            else
                QObject::disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged),
                                    dialog, changed);
        }
    }
    /// The refresh of both windows' texts and language lists. When `uiLanguage`, the UI language
    /// they were last built for, is the current one, only `select` runs (the selections follow
    /// the settings); otherwise it becomes the current one and, with the lists disconnected from
    /// `changed` meanwhile, the texts are set (`retranslate` for the dialog), the lists refilled
    /// (`fill`) and the selections made (`select`).
    template <class Dialog>
    void refreshI18n(Dialog* dialog, QString& uiLanguage, void (Dialog::*changed)(int),
                     void (Dialog::*fill)(), void (Dialog::*select)()) {
        refreshTexts(
            dialog, uiLanguage,
            [this, dialog, changed](bool on) { connectLanguageLists(dialog, changed, on); },
            [dialog, fill] { (dialog->*fill)(); }, [dialog, select] { (dialog->*select)(); });
    }
    /// Refills both language lists, their drop-downs in black: the source list with the items
    /// `sourceItems` appends (display names and their keys), the target list with the
    /// translation languages. Neither list has a current item afterwards.
    void fillLanguageLists(
        const std::function<void(QStringList& names, QList<QVariant>& keys)>& sourceItems);
    /// The title bar in the product's colour of the device, else the default orange.
    void applyTitleColour(const DeviceContext* context);
    /// Scales the window by the table's entry for the main window's screen, unless that entry
    /// was the last one applied to it.
    static void scaleForScreen(QWidget* window, const UISizeFactorTable& table, bool keepFixedSize);
    /// Gives both text areas the point size, keeping their texts.
    void applyFontSize(int pointSize);
    /// Puts the area's plain text on the clipboard and confirms with a toast.
    static void copyText(QTextEdit* area);
    /// The scaling table of both windows: resolution → scale percent → (factor, point size).
    static UISizeFactorTable sizeTable();

    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* fmIcon = nullptr;
    QVBoxLayout* vltIcon = nullptr;
    ClickableLabel* lbToTranslate = nullptr;
    QFrame* fmDialog = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* fmTitleBar = nullptr;
    QHBoxLayout* hltTitleBar = nullptr;
    ZComboBox* cbTranslationLangFrom = nullptr;
    ClickableLabel* label = nullptr;
    ZComboBox* cbTranslationLangTo = nullptr;
    /// Only in the result dialog.
    QPushButton* btnMin = nullptr;
    QPushButton* btnClose = nullptr;
    QTextEdit* teText = nullptr;
    QFrame* fmButtons1 = nullptr;
    QHBoxLayout* hltButtons_2 = nullptr;
    QPushButton* btnCopySource = nullptr;
    AnimationButton* btnPlaySource = nullptr;
    QPushButton* btnTranslate = nullptr;
    QLabel* lbTranslationTitle = nullptr;
    QTextEdit* teTranslation = nullptr;
    QFrame* fmButtons = nullptr;
    QHBoxLayout* hltButtons = nullptr;
    QToolButton* btnTextSize = nullptr;
    QPushButton* btnCopy = nullptr;
    AnimationButton* btnPlay = nullptr;
    /// Only in the typing window.
    QPushButton* btnSend = nullptr;

private:
    void refreshTexts(QObject* receiver, QString& uiLanguage,
                      const std::function<void(bool on)>& connectLists,
                      const std::function<void()>& fill, const std::function<void()>& select);
};
