#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <utility>

class QPainter;
class QTextEdit;

/// The layer laid over the overlay's selection: shows the selected picture and carries red
/// annotations (free lines, rectangles, ellipses, arrows and text) drawn in one mode at a time.
class ScreenShotLabel : public QLabel {
    Q_OBJECT
public:
    using PointPair = std::pair<QPoint, QPoint>;
    using TextItem = std::pair<QString, QRect>;

    explicit ScreenShotLabel(QWidget* parent = nullptr);
    ~ScreenShotLabel() override;

    /// Shows the picture and resets start and end to (0, 0); the drawn items stay.
    void setImage(const QImage& image);
    /// The layer rendered: picture plus annotations.
    QImage grabImage();
    /// In text mode, turns the editor's text into a text item.
    void commitText();

    void setPenMode();
    void setRectMode();
    void setEllipseMode();
    void setTextMode();
    void setArrowMode();

    /// Draws an arrow with a 15 × 15 head at (x2, y2); the painter keeps the arrow's pen.
    void drawArrow(int x1, int y1, int x2, int y2, QPainter* painter);

    const QVector<PointPair>& lines() const { return m_lines; }
    const QVector<PointPair>& rects() const { return m_rects; }
    const QVector<PointPair>& ellipses() const { return m_ellipses; }
    const QVector<TextItem>& texts() const { return m_texts; }
    const QVector<PointPair>& arrows() const { return m_arrows; }
    QTextEdit* textEditor() const { return m_editor; }

public slots:
    void ontextchanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum Mode { NoMode, PenMode, RectMode, EllipseMode, TextMode, ArrowMode };
    void setMode(Mode mode);
    static QRect boundsOf(const PointPair& pair);

    bool m_pressed = false;
    Mode m_mode = NoMode;
    QPoint m_start;
    QPoint m_end;
    QVector<PointPair> m_lines;
    QVector<PointPair> m_rects;
    QVector<PointPair> m_ellipses;
    QVector<TextItem> m_texts;
    QVector<PointPair> m_arrows;
    QImage m_image;
    QTextEdit* m_editor;
};
