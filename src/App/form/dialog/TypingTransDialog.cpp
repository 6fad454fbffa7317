/*
 * Runs the typing-translation window. Recognised text arrives in chunks through setText, each
 * chunk is translated asynchronously, and the replies are put back in order into the translation
 * area. m_dictation numbers the current session, and a reply whose captured number no longer
 * matches is kept out of the display. Language choices are read from, and written to, the bound
 * device's settings under the keys given at construction. Send hides the window with a flag that
 * hideEvent turns into textSent, and every hide clears the session.
 */
#include "form/dialog/TypingTransDialog.h"

#include "QsLog.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TranslationForm.h"
#include "logic/client/TranslationClient.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/zwidgets/ZComboBox.h"
#include "util/LogStat.h"

#include <QAction>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

TypingTransDialog::TypingTransDialog(DeviceContext* context, const QString& fromLanguageKey,
                                     const QString& toLanguageKey, QWidget* parent)
    : QDialog(parent), m_form(std::make_unique<TranslationForm>()) {
    m_form->setupUi(this, TranslationForm::TypingWindow);
    QLOG_DEBUG() << "TypingTransDialog SIZE " << size();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The source list only displays a value: updateTranLangTitle selects the device's recognition
    // language in it, and the user cannot change it.
    m_form->cbTranslationLangFrom->setEnabled(false);

    // Only the dialog's own context: the binders' round (IContextBinder) is not for a dialog
    // still being made.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    ContextContainer::setContext(context);
    m_fromKey = fromLanguageKey;
    m_toKey = toLanguageKey;
    m_form->btnTextSize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_form->applyTitleColour(context);

    m_form->fmIcon->hide();
    // This is connected before refreshI18n, whose first full rebuild disconnects and then
    // reconnects the lists, so each list ends up connected once.
    m_form->connectLanguageLists(this, &TypingTransDialog::translationLang_changed, true);
    m_form->btnPlay->hide();
    m_form->btnPlaySource->hide();
    m_form->label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));

    refreshI18n();
    m_sizeTable = TranslationForm::sizeTable();
    m_form->teText->setFontPointSize(11);
    m_form->teTranslation->setFontPointSize(11);

    QLOG_DEBUG() << "typingTransDialogSize: " << size();
    resize(620, 465);
    QLOG_DEBUG() << "typingTransDialogSize-resize: " << size();
    // Called after the final resize, so the sizes saved are the 620x465 ones.
    ScreenScaler::instance()->saveOriginalSizes(this);
    m_form->fmDialog->show();
}

TypingTransDialog::~TypingTransDialog() = default;

QString TypingTransDialog::setting(const QString& key) const {
    return settingValue(key).toString();
}

QString TypingTransDialog::text() const {
    return m_allTranslationSlots.join(QString());
}

void TypingTransDialog::onContextChanged() {
    // Without a device setting, both areas keep their current font size.
    if (!m_context || !m_context->setting)
        return;
    m_form->applyFontSize(m_context->setting->translation_fontSize);
}

void TypingTransDialog::refreshI18n() {
    m_form->refreshI18n(this, m_curUiLanguage, &TypingTransDialog::translationLang_changed,
                        &TypingTransDialog::fillLanguageCombos,
                        &TypingTransDialog::updateTranLangTitle);
}

void TypingTransDialog::fillLanguageCombos() {
    m_langParamTo.clear();
    // Forgetting the last-seen languages makes the next updateTranLangTitle select in the refilled
    // lists even when the settings did not change.
    m_langParamFrom.clear();
    m_form->fillLanguageLists([](QStringList& names, QList<QVariant>& keys) {
        Languages::toComboItems(Languages::instance()->settingsOfCategory(Engines::ASR), names,
                                keys);
    });
}

void TypingTransDialog::updateTranLangTitle() {
    if (!m_context || !m_context->setting)
        return;
    const QString to = setting(m_toKey);
    QLOG_DEBUG() << "TypingTransDialog::updateTranLangTitle() newToValue - " << to;
    // The target list is reselected only when the setting differs from the value seen last time. A
    // refresh with unchanged settings leaves the list alone.
    if (to != m_langParamTo) {
        m_langParamTo = to;
        QLOG_DEBUG() << "langParamTo - " << to;
        m_form->cbTranslationLangTo->selectData(to);
    }
    const QString from = setting(m_fromKey);
    QLOG_DEBUG() << "TypingTransDialog::updateTranLangTitle() newFromValue - " << from;
    if (from != m_langParamFrom) {
        m_langParamFrom = from;
        QLOG_DEBUG() << "langParamFrom - " << from;
    }
    // The source list follows asr_languageAndAccent. The m_fromKey value above is only recorded.
    const QString asr = m_context->setting->asr_languageAndAccent;
    if (m_form->cbTranslationLangFrom->currentData(Qt::UserRole).toString() != asr) {
        QLOG_DEBUG() << "asr :" << asr;
        m_form->cbTranslationLangFrom->selectData(asr);
    }
}

bool TypingTransDialog::accepted(const QString& result, int code) {
    // Code 0 is success. Any other code shows the result text in a two-second toast and returns
    // false, so callers drop the reply.
    if (code == 0)
        return true;
    // An engine failure is no translation: it is neither shown as one nor typed.
    QLOG_WARN() << "TypingTransDialog: translation failed, code" << code << result;
    Toast::instance()->show(1, result, 2000);
    return false;
}

void TypingTransDialog::logResult(const QString& from, const QString& to,
                                  const QString& result) const {
    QLOG_DEBUG() << "TypingTransDialog::toTranslateText translate() resultlangFrom = " << from
                 << " resultLangTo = " << to << "result = " << result;
}

void TypingTransDialog::showTranslation() {
    m_form->teTranslation->setPlainText(m_translationSlots.join(QString()));
}

void TypingTransDialog::setText(QString content) {
    if (content.isEmpty())
        return;
    // The slot records the session number and this chunk's position in both lists. Empty entries
    // are appended now so that replies arriving out of order still land in order. For example,
    // chunks A and B get indices 0 and 1. If B's reply arrives first, only B's translation shows;
    // A's reply then makes it A followed by B.
    const Slot slot{m_dictation, int(m_translationSlots.size()), int(m_allTranslationSlots.size())};
    m_translationSlots.append(QString());
    m_allTranslationSlots.append(QString());
    m_form->teText->setPlainText(m_form->teText->toPlainText() + content);
    QPointer<TypingTransDialog> self(this);
    TranslationClient::instance()->translate(
        content, setting(QStringLiteral("translation_fromLanguage")),
        setting(QStringLiteral("translation_toLanguage")),
        [self, slot](const QString& result, int code, QString from, QString to) {
            if (!self)
                return;
            self->logResult(from, to, result);
            if (!accepted(result, code))
                return;
            // The all-time list always takes the result. The displayed list takes it only within
            // the same session and while its index still exists, since a whole-text translation
            // shrinks that list to one entry.
            if (slot.allIndex < self->m_allTranslationSlots.size())
                self->m_allTranslationSlots[slot.allIndex] = result;
            if (slot.dictation == self->m_dictation &&
                slot.index < self->m_translationSlots.size()) {
                self->m_translationSlots[slot.index] = result;
                self->showTranslation();
            }
        });
}

void TypingTransDialog::on_btnTranslate_clicked() {
    QPointer<TypingTransDialog> self(this);
    // The session number is captured so that a reply arriving after a hide, or after another
    // whole-text reply, is ignored.
    const int dictation = m_dictation;
    TranslationClient::instance()->translate(
        m_form->teText->toPlainText(), setting(QStringLiteral("translation_fromLanguage")),
        setting(QStringLiteral("translation_toLanguage")),
        [self, dictation](const QString& result, int code, QString from, QString to) {
            if (!self)
                return;
            self->logResult(from, to, result);
            if (!accepted(result, code) || dictation != self->m_dictation)
                return;
            // The whole text's translation takes the place of the chunks' ones; replies of
            // chunks still under way no longer belong to what is shown.
            ++self->m_dictation;
            self->m_translationSlots = QStringList{result};
            self->showTranslation();
        });
}

void TypingTransDialog::toTranslateText(const QString& from, QString to) {
    if (!m_context || !m_context->setting) {
        QLOG_ERROR_STAT("Not context is set!!");
        return;
    }
    // An empty target falls back to the translation_toLanguage setting. The source is passed on as
    // given.
    if (to.isEmpty())
        to = setting(QStringLiteral("translation_toLanguage"));
    QPointer<TypingTransDialog> self(this);
    TranslationClient::instance()->translate(
        m_form->teText->toPlainText(), from, to,
        [self](const QString& result, int code, QString langFrom, QString langTo) {
            if (!self)
                return;
            self->logResult(langFrom, langTo, result);
            // The reply replaces the translation area outright and leaves the chunk lists
            // untouched.
            if (accepted(result, code))
                self->m_form->teTranslation->setPlainText(result);
        });
}

void TypingTransDialog::translationLang_changed(int) {
    // Without a device setting, toTranslateText only logs the missing context and returns.
    if (!m_context || !m_context->setting) {
        toTranslateText(QString(), QString());
        return;
    }
    // Only the list that sent the signal has its setting rewritten. The whole text is then
    // translated from the stored source into the target list's current item.
    QObject* from = sender();
    if (from == m_form->cbTranslationLangFrom)
        m_context->setting->setValue(m_fromKey,
                                     m_form->cbTranslationLangFrom->currentData(Qt::UserRole));
    else if (from == m_form->cbTranslationLangTo)
        m_context->setting->setValue(m_toKey,
                                     m_form->cbTranslationLangTo->currentData(Qt::UserRole));
    toTranslateText(setting(m_fromKey),
                    m_form->cbTranslationLangTo->currentData(Qt::UserRole).toString());
}

void TypingTransDialog::btnTextSize_triggered() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // The data is the point size retranslate gave the action (9, 12 or 14). Without a device
    // setting the size still applies to the areas but is not stored.
    const int size = action->data().toInt();
    // Through the notifying setter: the settings store writes the file on the change.
    if (m_context && m_context->setting)
        m_context->setting->setValue(QStringLiteral("translation_fontSize"), size);
    m_form->applyFontSize(size);
}

void TypingTransDialog::on_btnCopy_clicked() {
    TranslationForm::copyText(m_form->teTranslation);
}

void TypingTransDialog::on_btnCopySource_clicked() {
    TranslationForm::copyText(m_form->teText);
}

void TypingTransDialog::on_btnSend_clicked() {
    // The flag is set before hide because hideEvent reads it. Close clears it, so only Send emits
    // text.
    m_sendOnHide = true;
    hide();
}

void TypingTransDialog::on_btnClose_clicked() {
    m_sendOnHide = false;
    hide();
}

void TypingTransDialog::showEvent(QShowEvent* event) {
    // Scaling runs before the base show, so the window appears at its scaled size.
    TranslationForm::scaleForScreen(this, m_sizeTable, false);
    QDialog::showEvent(event);
}

void TypingTransDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    const bool send = m_sendOnHide;
    // Each hide decides afresh: Esc after an earlier send must not type anything.
    m_sendOnHide = false;
    if (send)
        emit textSent(m_form->teTranslation->toPlainText());
    // This comes after the emit, so textSent carries the translation before the areas are cleared.
    // The session number moves on so that replies still under way do not refill the cleared area.
    // m_allTranslationSlots is kept, so text() still holds every chunk's translation after a hide.
    ++m_dictation;
    m_translationSlots.clear();
    m_form->teText->clear();
    m_form->teTranslation->clear();
}
