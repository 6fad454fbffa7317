#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

/// The icon font's glyphs on widgets: as button or label text, as coloured pictures, and as the
/// state pictures of a styled navigation bar.
class IconHelper : public QObject {
    Q_OBJECT
public:
    /// How a navigation bar looks: the side of its accent line and the colours per state.
    struct NavButtonStyle {
        /// "top", "right", "bottom" or "left"; any other text draws no accent line.
        QString side;
        /// Idle buttons get a solid border in the idle background (else none and 5 px padding).
        bool framed = false;
        int glyphPixelSize = 0;
        int glyphBoxWidth = 0;
        int glyphBoxHeight = 0;
        int lineWidth = 0;
        // Colour texts, used in style sheets and as QColor names alike ("#RRGGBB").
        QString lineColor;
        QString idleBackground;
        QString idleForeground;
        QString hoverBackground;
        QString hoverForeground;
        QString pressBackground;
        QString pressForeground;
        QString checkedBackground;
        QString checkedForeground;
    };

    /// The one instance, over ":/resource/font/iconfont.ttf" with the family "iconfont".
    static IconHelper* instance();

    IconHelper(const QString& fontFile, const QString& family, QObject* parent = nullptr);

    static void setIcon(QAbstractButton* button, QChar glyph, int pixelSize = 12);
    static void setIcon(QLabel* label, QChar glyph, int pixelSize = 12);

    /// The glyph painted in the colour into a transparent width × height picture.
    static QPixmap glyphPixmap(const QColor& color, QChar glyph, int pixelSize = 12, int width = 15,
                               int height = 15, int alignment = Qt::AlignCenter);
    /// The button's icon becomes that picture; its icon size stays.
    static void setPixmapIcon(QAbstractButton* button, const QColor& color, QChar glyph,
                              int pixelSize = 12, int width = 15, int height = 15,
                              int alignment = Qt::AlignCenter);

    /// A copy of the icon font (the default font when it could not be registered).
    static QFont iconFont();
    QFont font() const { return m_font; }

    /// Registers any font file and hands back a font of its first family.
    static bool loadFontFile(const QString& path, QFont& font);

    /// Styles the buttons of a navigation bar: nine style rules on the container, four state
    /// pictures per button, icons swapped as the mouse moves and the buttons toggle.
    static void styleNavButtons(QWidget* container, const QList<QAbstractButton*>& buttons,
                                const QList<QChar>& glyphs, const NavButtonStyle& style);
    static void styleNavButtons(QWidget* container, const QList<QPushButton*>& buttons,
                                const QList<QChar>& glyphs, const NavButtonStyle& style);
    static void styleNavButtons(QWidget* container, const QList<QToolButton*>& buttons,
                                const QList<QChar>& glyphs, const NavButtonStyle& style);

    /// The accent-line part of the rules for a side and a line width.
    static QString accentLine(const QString& side, int lineWidth);
    /// The nine style rules of a navigation bar, joined.
    static QString navStyleSheet(const QString& containerName, const NavButtonStyle& style);

    /// The buttons registered as navigation buttons, in styling order.
    QList<QAbstractButton*> navButtons() const { return m_buttons; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void toggled(bool checked);

private:
    /// The instance's font at the pixel size, preferring quality.
    QFont& sizedFont(int pixelSize);
    QPixmap paintGlyph(const QColor& color, QChar glyph, int pixelSize, int width, int height,
                       int alignment);
    void styleButtons(QWidget* container, const QList<QAbstractButton*>& buttons,
                      const QList<QChar>& glyphs, const NavButtonStyle& style);
    void release(QAbstractButton* button);

    QFont m_font;
    QList<QAbstractButton*> m_buttons;
    QList<QPixmap> m_idlePixmaps;
    QList<QPixmap> m_hoverPixmaps;
    QList<QPixmap> m_pressPixmaps;
    QList<QPixmap> m_checkedPixmaps;
};
