#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

/// A level meter: a row or column of rounded bars, the lit ones with a three-colour gradient.
class BarVolume : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(int space READ space WRITE setSpace)
    Q_PROPERTY(int padding READ padding WRITE setPadding)
    Q_PROPERTY(int radius READ radius WRITE setRadius)
    Q_PROPERTY(QColor bgColorStart READ bgColorStart WRITE setBgColorStart)
    Q_PROPERTY(QColor bgColorEnd READ bgColorEnd WRITE setBgColorEnd)
    Q_PROPERTY(QColor barBgColor READ barBgColor WRITE setBarBgColor)
    Q_PROPERTY(QColor barColorStart READ barColorStart WRITE setBarColorStart)
    Q_PROPERTY(QColor barColorMid READ barColorMid WRITE setBarColorMid)
    Q_PROPERTY(QColor barColorEnd READ barColorEnd WRITE setBarColorEnd)
public:
    explicit BarVolume(QWidget* parent = nullptr);
    ~BarVolume() override;

    int value() const { return m_value; }
    int step() const { return m_step; }
    int space() const { return m_space; }
    int padding() const { return m_padding; }
    int radius() const { return m_radius; }
    QColor bgColorStart() const { return m_bgColorStart; }
    QColor bgColorEnd() const { return m_bgColorEnd; }
    QColor barBgColor() const { return m_barBgColor; }
    QColor barColorStart() const { return m_barColorStart; }
    QColor barColorMid() const { return m_barColorMid; }
    QColor barColorEnd() const { return m_barColorEnd; }
    bool isHorizontal() const { return m_horizontal; }

    /// Bars side by side (true) or stacked (false); no repaint.
    void setFlag(bool horizontal) { m_horizontal = horizontal; }

    /// The shape of bar k (from 0, left to right or top to bottom) at the current size.
    QRectF barRect(int k) const;
    /// The rectangle of lit bar k (from 0); vertical meters fill from the bottom.
    QRectF litBarRect(int k) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    /// Ignored above the step.
    void setValue(int value);
    /// Ignored below the value.
    void setStep(int step);
    void setSpace(int space);
    void setPadding(int padding);
    void setRadius(int radius);
    void setBgColorStart(const QColor& color);
    void setBgColorEnd(const QColor& color);
    void setBarBgColor(const QColor& color);
    void setBarColorStart(const QColor& color);
    void setBarColorMid(const QColor& color);
    void setBarColorEnd(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Width (horizontal) or height (vertical) of one bar.
    double barLength() const;

    int m_value = 0;
    int m_step = 10;
    int m_space = 5;
    int m_padding = 3;
    int m_radius = 5;
    QColor m_bgColorStart{100, 100, 100};
    QColor m_bgColorEnd{60, 60, 60};
    QColor m_barBgColor{167, 167, 167};
    QColor m_barColorStart{85, 255, 0};
    QColor m_barColorMid{249, 216, 47};
    QColor m_barColorEnd{249, 107, 24};
    bool m_horizontal = true;
    // Nothing sets it; kept so the background colours keep their meaning.
    bool m_background = false;
};
