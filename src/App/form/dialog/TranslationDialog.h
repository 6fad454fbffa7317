#pragma once

#include "device/IContextBinder.h"
#include "util/screen_scaler.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class AnimationButton;
class QMouseEvent;
class QTextEdit;
class TranslationForm;

/// The translation result dialog of screenshot and word-pick translation: the source text, its
/// translation, the language choices of the bound device, copy, read-aloud and font size.
class TranslationDialog : public QDialog, public IContextBinder {
    Q_OBJECT
public:
    /// Read-aloud: play blocks its (worker) thread and calls done there; stop ends a key.
    struct ReadAloud {
        std::function<void(const QString& text, const QString& language, const QString& key,
                           std::function<void(int, QString)> done)>
            play;
        std::function<void(const QString& key)> stop;
    };

    /// mode 1 screenshot translation, 0 word-pick; the keys name the device settings that hold
    /// the source and target languages. The context must hold a product record.
    TranslationDialog(int mode, DeviceContext* ctx, const QString& sourceKey,
                      const QString& targetKey, QWidget* parent = nullptr);
    ~TranslationDialog() override;

    void setText(const QString& text);
    /// An empty language is read from the device setting its key names.
    void translate(QString source, QString target);
    void appendTranslation(const QString& text);
    /// Texts and language lists for the current UI language; without a change of it only the
    /// selections follow the settings.
    void refreshI18n();
    void setIconHidden(bool hidden);
    void setPanelHidden(bool hidden);

    /// Re-applies the device's "translation_fontSize" to both text areas.
    void onContextChanged() override;

    int mode() const { return m_mode; }
    QString sourceKey() const { return m_sourceKey; }
    QString targetKey() const { return m_targetKey; }
    /// The read-aloud key of one of the two speak buttons: "TranslationDialog", the button's
    /// name and this dialog's number, so two dialogs never stop each other's playback.
    QString playbackKey(const AnimationButton* button) const;
    TranslationForm* form() const { return m_form.get(); }

    /// Replaces the read-aloud of every dialog (tests); empty members restore the speech player.
    static void setReadAloud(ReadAloud readAloud);

signals:
    void reSnapShotTranslation();

public slots:
    void lbToTranslate_clicked(QMouseEvent* e);
    void on_btnClose_clicked();
    void on_btnMin_clicked();
    void btnTextSize_triggered();
    void on_btnCopy_clicked();
    void translationLang_changed(int index);
    void on_btnPlay_clicked();
    void on_btnCopySource_clicked();
    void on_btnPlaySource_clicked();
    void on_btnTranslate_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillLanguageLists();
    void selectLanguages();
    void readAloud(const QString& language, QTextEdit* area, AnimationButton* button);
    void stopReadAloud(AnimationButton* button);
    QString currentData(bool source) const;
    QString setting(const QString& key) const;
    void writeSetting(const QString& key, const QVariant& value);

    std::unique_ptr<TranslationForm> m_form;
    int m_mode;
    int m_number;
    QString m_sourceKey;
    QString m_targetKey;
    QString m_selectedTarget;
    QString m_selectedSource;
    QString m_resultTarget;
    QString m_resultSource;
    QString m_translation;
    QString m_uiLanguage;
    UISizeFactorTable m_sizeTable;
};
