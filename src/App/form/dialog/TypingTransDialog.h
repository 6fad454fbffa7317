#pragma once

#include "device/IContextBinder.h"
#include "util/screen_scaler.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class TranslationForm;

/// The window of translation typing: each recognised chunk with its translation as the user
/// dictates; the user picks the target language and sends the translation to be typed.
class TypingTransDialog : public QDialog, public IContextBinder {
    Q_OBJECT
public:
    TypingTransDialog(DeviceContext* context, const QString& fromLanguageKey,
                      const QString& toLanguageKey, QWidget* parent = nullptr);
    ~TypingTransDialog() override;

    /// The setting keys of the source and target languages.
    QString fromLanguageKey() const { return m_fromKey; }
    QString toLanguageKey() const { return m_toKey; }
    /// Every chunk translation since the window was made, in chunk order.
    QString text() const;
    /// Texts and language lists for the current UI language; without a change of it only the
    /// language selection follows the settings.
    void refreshI18n();
    /// Re-applies the device's "translation_fontSize" to both text areas.
    void onContextChanged() override;

    TranslationForm* form() const { return m_form.get(); }

public slots:
    /// Adds a recognised chunk and translates it.
    void setText(QString content);
    void on_btnClose_clicked();
    void btnTextSize_triggered();
    void on_btnCopy_clicked();
    void translationLang_changed(int index);
    void on_btnCopySource_clicked();
    void on_btnSend_clicked();
    void on_btnTranslate_clicked();

signals:
    /// The translation the user sends to be typed (also when empty).
    void textSent(QString text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// A chunk's place: its slot in this dictation (when still the same one) and since creation.
    struct Slot {
        int dictation;
        int index;
        int allIndex;
    };

    void fillLanguageCombos();
    void updateTranLangTitle();
    void toTranslateText(const QString& from, QString to);
    /// True for a usable result; an engine failure becomes a warning toast.
    static bool accepted(const QString& result, int code);
    void logResult(const QString& from, const QString& to, const QString& result) const;
    void showTranslation();
    QString setting(const QString& key) const;

    std::unique_ptr<TranslationForm> m_form;
    UISizeFactorTable m_sizeTable;
    QString m_fromKey;
    QString m_toKey;
    QString m_langParamTo;
    QString m_langParamFrom;
    // One slot per chunk in chunk order, so replies that overtake each other keep their place.
    QStringList m_translationSlots;
    QStringList m_allTranslationSlots;
    // Counts the dictations (and whole re-translations): a late reply of an earlier one only
    // fills its slot since creation.
    int m_dictation = 0;
    bool m_sendOnHide = false;
    QString m_curUiLanguage;
};
