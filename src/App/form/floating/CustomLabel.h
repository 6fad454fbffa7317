#pragma once

#include "device/ContextContainer.h"

#include <QColor>
#include <QLabel>
#include <QString>

class QMouseEvent;

/// The title label of the voice-typing bubble: shows the function's title, draws the live
/// volume bar along its bottom edge and reports left-button clicks.
class CustomLabel : public QLabel, public ContextContainer {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QString info READ info WRITE setInfo)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
public:
    explicit CustomLabel(QWidget* parent = nullptr);

    int value() const { return m_value; }
    QString info() const { return m_info; }
    QColor backColor() const { return m_backColor; }

    void setValue(int value);
    /// Stores the title and shows it.
    void setInfo(const QString& info);
    void setBackColor(const QColor& color);

    /// The bar as painted at the current value and size: empty at 0, the full width from 20.
    QRect barRect() const;
    /// The bar's colour: the product's typing colour when it has one, else a light orange;
    /// half transparent either way.
    QColor barColor() const;

signals:
    void clicked(QMouseEvent* e);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_value = 0;
    QString m_info;
    QColor m_backColor;
};
