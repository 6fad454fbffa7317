/*
 * Draws glyphs of an icon font as button or label text or as pixmaps, and styles groups of
 * navigation buttons. One instance, built on first use, holds a single font that each call resizes
 * before drawing. styleButtons gives each button four pixmaps (idle, hover, pressed, checked) kept
 * in parallel lists under the button's index, and installs the instance as event filter and
 * toggled receiver. On mouse events and on toggles, the matching pixmap is looked up by that index
 * and set as the button's icon.
 */
#include "util/iconhelper.h"

#include "QsLog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>

IconHelper* IconHelper::instance() {
    // GUI thread only, so the first use needs no lock.
    static IconHelper* const helper =
        new IconHelper(QStringLiteral(":/resource/font/iconfont.ttf"), QStringLiteral("iconfont"));
    return helper;
}

IconHelper::IconHelper(const QString& fontFile, const QString& family, QObject* parent)
    : QObject(parent) {
    QFontDatabase database;
    // The file is loaded only when the family is not known yet. If the family is still missing
    // afterwards, m_font stays a default QFont and glyphs are drawn with it.
    if (!database.families().contains(family) && QFile::exists(fontFile)) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        QLOG_DEBUG() << "add font" << family;
        // addApplicationFont returns -1 on failure, and the family list for -1 is empty.
        if (families.isEmpty())
            QLOG_DEBUG() << QStringLiteral("load %1 error").arg(family);
    }
    if (QFontDatabase().families().contains(family)) {
        m_font = QFont(family);
        m_font.setHintingPreference(QFont::PreferNoHinting);
    }
}

// Changes the shared font in place and returns it, so the size holds until the next call; callers
// copy it or use it at once.
QFont& IconHelper::sizedFont(int pixelSize) {
    m_font.setPixelSize(pixelSize);
    return m_font;
}

void IconHelper::setIcon(QAbstractButton* button, QChar glyph, int pixelSize) {
    QFont& font = instance()->sizedFont(pixelSize);
    // The style strategy is also set on the shared font and stays there for later callers.
    font.setStyleStrategy(QFont::PreferQuality);
    // A copy: the next call resizes the instance's font, never this widget's.
    button->setFont(QFont(font));
    button->setText(QString(glyph));
}

void IconHelper::setIcon(QLabel* label, QChar glyph, int pixelSize) {
    QFont& font = instance()->sizedFont(pixelSize);
    font.setStyleStrategy(QFont::PreferQuality);
    label->setFont(QFont(font));
    label->setText(QString(glyph));
}

QPixmap IconHelper::paintGlyph(const QColor& color, QChar glyph, int pixelSize, int width,
                               int height, int alignment) {
    QPixmap pixmap(width, height);
    // Transparent fill first, so only the glyph's pixels are coloured.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setPen(color);
    painter.setFont(sizedFont(pixelSize));
    painter.drawText(pixmap.rect(), alignment, QString(glyph));
    // The painter is ended before the pixmap is returned, so the drawing is complete.
    painter.end();
    return pixmap;
}

QPixmap IconHelper::glyphPixmap(const QColor& color, QChar glyph, int pixelSize, int width,
                                int height, int alignment) {
    return instance()->paintGlyph(color, glyph, pixelSize, width, height, alignment);
}

void IconHelper::setPixmapIcon(QAbstractButton* button, const QColor& color, QChar glyph,
                               int pixelSize, int width, int height, int alignment) {
    button->setIcon(QIcon(glyphPixmap(color, glyph, pixelSize, width, height, alignment)));
}

QFont IconHelper::iconFont() {
    // A copy at whichever pixel size the last sizedFont call left.
    return instance()->m_font;
}

// Works apart from the instance's font; it returns false for a missing file or one with no family
// and takes the first family otherwise.
bool IconHelper::loadFontFile(const QString& path, QFont& font) {
    if (!QFile::exists(path))
        return false;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    QLOG_DEBUG() << "add otf Font : " << families.first();
    font = QFont(families.first());
    return true;
}

QString IconHelper::accentLine(const QString& side, int lineWidth) {
    QString format;
    if (side == QLatin1String("top"))
        format =
            QStringLiteral("border-width:%1px 0px 0px 0px;padding-top:%1px;padding-bottom:%2px;");
    else if (side == QLatin1String("right"))
        format =
            QStringLiteral("border-width:0px %1px 0px 0px;padding-right:%1px;padding-left:%2px;");
    else if (side == QLatin1String("bottom"))
        format =
            QStringLiteral("border-width:0px 0px %1px 0px;padding-bottom:%1px;padding-top:%2px;");
    else if (side == QLatin1String("left"))
        format =
            QStringLiteral("border-width:0px 0px 0px %1px;padding-left:%1px;padding-right:%2px;");
    else
        return QString();
    // Left with width 3 gives "border-width:0px 0px 0px 3px;padding-left:3px;padding-right:6px;".
    // An unknown side returns an empty string, and the rules then carry no border width.
    return format.arg(lineWidth).arg(lineWidth * 2);
}

// The flag rules match buttons inside widgets whose flag property equals the side string; the #
// rule matches the container by object name; the last four rules match buttons that are direct
// children of any widget.
QString IconHelper::navStyleSheet(const QString& containerName, const NavButtonStyle& s) {
    const QString line = accentLine(s.side, s.lineWidth);
    QStringList rules;
    if (s.framed) {
        // When framed, the idle border colour equals the idle background, so the line appears only
        // on hover, press or check.
        rules << QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton{border-style:solid;"
                                "border-radius:0px;%2border-color:%3;color:%4;background:%5;}")
                     .arg(s.side, line, s.idleBackground, s.idleForeground, s.idleBackground);
    } else {
        rules << QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton{border-style:none;"
                                "border-radius:0px;padding:5px;color:%2;background:%3;}")
                     .arg(s.side, s.idleForeground, s.idleBackground);
    }
    rules << QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton:hover{border-style:solid;"
                            "%2border-color:%3;color:%4;background:%5;}")
                 .arg(s.side, line, s.lineColor, s.hoverForeground, s.hoverBackground);
    rules << QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton:pressed{border-style:solid;"
                            "%2border-color:%3;color:%4;background:%5;}")
                 .arg(s.side, line, s.lineColor, s.pressForeground, s.pressBackground);
    rules << QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton:checked{border-style:solid;"
                            "%2border-color:%3;color:%4;background:%5;}")
                 .arg(s.side, line, s.lineColor, s.checkedForeground, s.checkedBackground);
    rules << QStringLiteral("QWidget#%1{background:%2;}").arg(containerName, s.idleBackground);
    rules << QStringLiteral(
                 "QWidget>QAbstractButton{border-width:0px;background-color:%1;color:%2;}")
                 .arg(s.idleBackground, s.idleForeground);
    rules << QStringLiteral("QWidget>QAbstractButton:hover{background-color:%1;color:%2;}")
                 .arg(s.hoverBackground, s.hoverForeground);
    rules << QStringLiteral("QWidget>QAbstractButton:pressed{background-color:%1;color:%2;}")
                 .arg(s.pressBackground, s.pressForeground);
    rules << QStringLiteral("QWidget>QAbstractButton:checked{background-color:%1;color:%2;}")
                 .arg(s.checkedBackground, s.checkedForeground);
    // Every rule ends in "}", so no separator is needed.
    return rules.join(QString());
}

void IconHelper::styleNavButtons(QWidget* container, const QList<QAbstractButton*>& buttons,
                                 const QList<QChar>& glyphs, const NavButtonStyle& style) {
    instance()->styleButtons(container, buttons, glyphs, style);
}

void IconHelper::styleNavButtons(QWidget* container, const QList<QPushButton*>& buttons,
                                 const QList<QChar>& glyphs, const NavButtonStyle& style) {
    // Copies the list into base-class pointers to reuse the QAbstractButton overload.
    QList<QAbstractButton*> list;
    for (QPushButton* button : buttons)
        list << button;
    styleNavButtons(container, list, glyphs, style);
}

void IconHelper::styleNavButtons(QWidget* container, const QList<QToolButton*>& buttons,
                                 const QList<QChar>& glyphs, const NavButtonStyle& style) {
    QList<QAbstractButton*> list;
    for (QToolButton* button : buttons)
        list << button;
    styleNavButtons(container, list, glyphs, style);
}

void IconHelper::release(QAbstractButton* button) {
    // One index addresses all five lists, so removing the same position from each keeps them
    // aligned.
    const int i = m_buttons.indexOf(button);
    if (i < 0)
        return;
    // Uses the same string form as the connect in styleButtons, so it matches that connection.
    disconnect(button, SIGNAL(toggled(bool)), this, SLOT(toggled(bool)));
    button->removeEventFilter(this);
    m_buttons.removeAt(i);
    m_idlePixmaps.removeAt(i);
    m_hoverPixmaps.removeAt(i);
    m_pressPixmaps.removeAt(i);
    m_checkedPixmaps.removeAt(i);
}

void IconHelper::styleButtons(QWidget* container, const QList<QAbstractButton*>& buttons,
                              const QList<QChar>& glyphs, const NavButtonStyle& s) {
    // Mismatched or empty lists change nothing, not even the style sheet.
    if (buttons.isEmpty() || glyphs.isEmpty() || buttons.size() != glyphs.size())
        return;
    // The # rule uses the container's object name, so an unnamed container gets no background
    // rule.
    container->setStyleSheet(navStyleSheet(container->objectName(), s));

    // A button styled again moves to the end with fresh pictures and one connection.
    for (QAbstractButton* button : buttons)
        release(button);

    const int alignment = Qt::AlignHCenter | Qt::AlignVCenter; // 132
    const QSize box(s.glyphBoxWidth, s.glyphBoxHeight);
    QAbstractButton* checked = nullptr;
    // buttons and glyphs pair by position: the i-th glyph is painted in four colours for the i-th
    // button.
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* button = buttons.at(i);
        const QChar glyph = glyphs.at(i);
        const auto paint = [&](const QString& color) {
            return paintGlyph(QColor(color), glyph, s.glyphPixelSize, box.width(), box.height(),
                              alignment);
        };
        const QPixmap idle = paint(s.idleForeground);
        const QPixmap hover = paint(s.hoverForeground);
        const QPixmap press = paint(s.pressForeground);
        const QPixmap checkedPixmap = paint(s.checkedForeground);
        // When several buttons are checked, the last one in the list is the one re-signalled.
        if (button->isChecked())
            checked = button;
        button->setIcon(QIcon(idle));
        button->setIconSize(box);
        button->installEventFilter(this);
        connect(button, SIGNAL(toggled(bool)), this, SLOT(toggled(bool)), Qt::AutoConnection);
        m_buttons << button;
        m_idlePixmaps << idle;
        m_hoverPixmaps << hover;
        m_pressPixmaps << press;
        m_checkedPixmaps << checkedPixmap;
    }
    // setIcon above showed the idle picture. Emitting toggled(true) on the checked button makes
    // toggled swap it to the checked picture, and any other slot connected to that signal also
    // runs.
    if (checked)
        QMetaObject::invokeMethod(checked, "toggled", Qt::AutoConnection, Q_ARG(bool, true));
}

bool IconHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched->inherits("QAbstractButton")) {
        auto* button = static_cast<QAbstractButton*>(watched);
        // Buttons not styled here are skipped; a checked button keeps its checked picture on any
        // of these events.
        const int i = m_buttons.indexOf(button);
        if (i >= 0) {
            const bool checked = button->isChecked();
            const QEvent::Type type = event->type();
            if (type == QEvent::MouseButtonPress) {
                // Only a left press shows the pressed picture; other buttons leave the icon as it
                // is.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    button->setIcon(QIcon(checked ? m_checkedPixmaps.at(i) : m_pressPixmaps.at(i)));
            } else if (type == QEvent::Enter) {
                button->setIcon(QIcon(checked ? m_checkedPixmaps.at(i) : m_hoverPixmaps.at(i)));
            } else if (type == QEvent::Leave) {
                button->setIcon(QIcon(checked ? m_checkedPixmaps.at(i) : m_idlePixmaps.at(i)));
            }
        }
    }
    // Returns the base result, so the button still receives and handles the event itself.
    return QObject::eventFilter(watched, event);
}

void IconHelper::toggled(bool checked) {
    // The sender is looked up in m_buttons, so a signal from an unstyled or released button
    // changes nothing.
    auto* button = qobject_cast<QAbstractButton*>(sender());
    const int i = m_buttons.indexOf(button);
    if (i < 0)
        return;
    button->setIcon(QIcon(checked ? m_checkedPixmaps.at(i) : m_idlePixmaps.at(i)));
}
