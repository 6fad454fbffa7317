#pragma once

#include <QColor>
#include <QString>

/// The browser settings a page view is made with: the accept-language list and the page
/// background.
class QCefSetting {
public:
    /// The profile's Accept-Language; the program's views ask for "zh-CN".
    void setAcceptLanguageList(const QString& languages) { m_acceptLanguageList = languages; }
    const QString& acceptLanguageList() const { return m_acceptLanguageList; }

    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    const QColor& backgroundColor() const { return m_backgroundColor; }

private:
    QString m_acceptLanguageList;
    QColor m_backgroundColor;
};
