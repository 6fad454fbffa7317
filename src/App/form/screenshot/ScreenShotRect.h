#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

/// The dark tip above the screenshot selection that shows its size.
class ScreenShotRect : public QObject {
    Q_OBJECT
public:
    explicit ScreenShotRect(QObject* parent = nullptr);

    /// The tip becomes (x, y - 21, 71, 21): it sits on top of the anchor point.
    void setAnchor(double x, double y);
    void setText(const QString& text) { m_text = text; }
    void paint(QPainter* painter) const;

    QRectF rect() const { return m_rect; }
    QString text() const { return m_text; }

private:
    QRectF m_rect;
    QString m_text;
};
