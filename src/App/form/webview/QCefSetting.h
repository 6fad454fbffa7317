#pragma once

#include <QColor>
#include <QString>

/// The browser settings a page view is made with: the accept-language list, the page
/// background and whether the page waits until the view is shown.
class QCefSetting {
public:
    /// The profile's Accept-Language; the program's views ask for "zh-CN".
    void setAcceptLanguageList(const QString& languages) { m_acceptLanguageList = languages; }
    const QString& acceptLanguageList() const { return m_acceptLanguageList; }

    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    const QColor& backgroundColor() const { return m_backgroundColor; }

    /// The page is made and loads when the view is first shown or used, not with the view: a
    /// view nobody may see (a page of a hidden start) starts no browser engine.
    void setLoadWhenShown(bool later) { m_loadWhenShown = later; }
    bool loadWhenShown() const { return m_loadWhenShown; }

private:
    QString m_acceptLanguageList;
    QColor m_backgroundColor;
    bool m_loadWhenShown = false;
};
