#pragma once

#include "device/IContextBinder.h"

#include <QDialog>
#include <QString>

class QTextEdit;

/// The translation result dialog of screenshot and word-pick translation: the source text, its
/// translation and the language choices of the bound device. This form holds the texts and the
/// languages; the translation itself is not built yet.
class TranslationDialog : public QDialog, public IContextBinder {
    Q_OBJECT
public:
    /// mode 1 screenshot translation, 0 word-pick; the keys name the device settings that hold
    /// the source and target languages.
    TranslationDialog(int mode, DeviceContext* context, const QString& sourceKey,
                      const QString& targetKey, QWidget* parent = nullptr);
    ~TranslationDialog() override;

    void setSourceHidden(bool hidden);
    void setTranslateHidden(bool hidden);
    void refreshI18n();
    void setText(const QString& text);
    /// An empty language is read from the device setting its key names.
    void translate(QString sourceLanguage, QString targetLanguage);

    void onContextChanged() override {}

    int mode() const { return m_mode; }
    QString sourceKey() const { return m_sourceKey; }
    QString targetKey() const { return m_targetKey; }

signals:
    void reSnapShotTranslation();

private:
    int m_mode;
    QString m_sourceKey;
    QString m_targetKey;
    QTextEdit* m_text;
    QTextEdit* m_translation;
};
