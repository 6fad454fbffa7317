#include "Meta_Field.h"

Meta_Field::Meta_Field(const QString& name, bool urlEncoded)
    : QObject(nullptr), m_name(name), m_urlEncoded(urlEncoded)
{
}

Meta_Field::~Meta_Field() = default;
