#include "form/dialog/TypingTransDialog.h"

#include "LangHelper.h"

TypingTransDialog::TypingTransDialog(DeviceContext* context, const QString& fromLanguageKey,
                                     const QString& toLanguageKey, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_fromKey(fromLanguageKey),
      m_toKey(toLanguageKey) {
    setContext(context);
    resize(420, 240);
    refreshI18n();
}

void TypingTransDialog::refreshI18n() {
    setWindowTitle(LangHelper::getUIString(QStringLiteral("i18n_translation"),
                                           QStringLiteral("翻译")));
}

void TypingTransDialog::setText(QString content) {
    m_text = content;
    if (isHidden())
        show();
}
