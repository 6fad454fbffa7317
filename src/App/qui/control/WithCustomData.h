#pragma once

#include <QString>
#include <QVariant>

/// Mix-in that lets a widget carry one data value and a link text.
class WithCustomData {
public:
    WithCustomData() = default;
    virtual ~WithCustomData() = default;

    QVariant customData() const { return m_customData; }
    void setCustomData(const QVariant& data) { m_customData = data; }
    QString link() const { return m_link; }
    void setLink(const QString& link) { m_link = link; }

private:
    QVariant m_customData;
    QString m_link;
};
