#pragma once

#include "device/ContextContainer.h"

#include <QString>
#include <QWidget>

/// The window of translation typing that shows each recognised sentence with its translation;
/// the user sends the text to be typed from it.
class TypingTransDialog : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    TypingTransDialog(DeviceContext* context, const QString& fromLanguageKey,
                      const QString& toLanguageKey, QWidget* parent = nullptr);

    /// The setting keys of the source and target languages.
    QString fromLanguageKey() const { return m_fromKey; }
    QString toLanguageKey() const { return m_toKey; }
    /// The text given last.
    QString text() const { return m_text; }
    /// Re-translates the window's own texts into the current UI language.
    void refreshI18n();

public slots:
    /// Shows the window with the text.
    void setText(QString content);

signals:
    /// The text the user sends to be typed.
    void textSent(QString text);

private:
    QString m_fromKey;
    QString m_toKey;
    QString m_text;
};
