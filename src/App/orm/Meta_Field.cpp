#include "Meta_Field.h"

#include <QRegularExpression>

Meta_Field::Meta_Field(const QString& name, bool urlEncoded)
    : QObject(nullptr), m_name(name), m_urlEncoded(urlEncoded)
{
}

Meta_Field::~Meta_Field() = default;

bool Meta_Field::isIntegerText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

bool Meta_Field::isNumberText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return pattern.match(text).hasMatch();
}
