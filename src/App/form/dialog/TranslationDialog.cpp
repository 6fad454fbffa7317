#include "form/dialog/TranslationDialog.h"

#include "QsLog.h"

#include <QTextEdit>
#include <QVBoxLayout>

TranslationDialog::TranslationDialog(int mode, DeviceContext* context, const QString& sourceKey,
                                     const QString& targetKey, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_sourceKey(sourceKey), m_targetKey(targetKey),
      m_text(new QTextEdit(this)), m_translation(new QTextEdit(this)) {
    setObjectName(QStringLiteral("TranslationDialog"));
    resize(620, 465);
    m_text->setObjectName(QStringLiteral("teText"));
    m_translation->setObjectName(QStringLiteral("teTranslation"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_translation);
    ContextContainer::setContext(context);
}

TranslationDialog::~TranslationDialog() = default;

void TranslationDialog::setSourceHidden(bool hidden) {
    m_text->setHidden(hidden);
}

void TranslationDialog::setTranslateHidden(bool hidden) {
    m_translation->setHidden(hidden);
}

void TranslationDialog::refreshI18n() {}

void TranslationDialog::setText(const QString& text) {
    m_text->setPlainText(text);
}

void TranslationDialog::translate(QString sourceLanguage, QString targetLanguage) {
    if (!context()) {
        QLOG_WARN() << "Not context is set!!";
        return;
    }
    if (sourceLanguage.isEmpty())
        sourceLanguage = settingValue(m_sourceKey).toString();
    if (targetLanguage.isEmpty())
        targetLanguage = settingValue(m_targetKey).toString();
    QLOG_WARN() << "translation dialog: not built yet" << sourceLanguage << "->" << targetLanguage
                << m_text->toPlainText().size() << "characters";
}
