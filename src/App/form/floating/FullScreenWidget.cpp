/*
 * Drives three on-screen presentation tools from one overlay that takes no input. startFunction
 * creates the Magnifier window on first use, applies the chosen tool and starts a timer whose tick
 * follows the cursor. The spotlight is drawn into a full-screen image that this widget paints,
 * while the magnifier and the cursor are modes of the separate Magnifier window. gearUp and
 * gearDown step the tool's size setting through fixed gears and apply the tool again; releaseTools
 * drops the images and stops the timer.
 */
#include "form/floating/FullScreenWidget.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FloatingSettings.h"
#include "form/floating/Magnifier.h"
#include "form/floating/OverlayPixels.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QVector>

namespace {

// Gears for each tool; stepGear moves only to a neighbouring gear and never past either end.
const QVector<int> kCursorGears = {25, 50, 100};
const QStringList kMagnifierGears = {QStringLiteral("300*200"), QStringLiteral("400*266"),
                                     QStringLiteral("600*400")};
const QVector<int> kSpotlightGears = {100, 200, 300};

const QString kCursorColor = QStringLiteral("mKey_cursorColor");
const QString kCursorRadius = QStringLiteral("mKey_cursorRadius");
const QString kSpotLightRadius = QStringLiteral("mKey_spotLightRadius");
const QString kMagnifierSize = QStringLiteral("mKey_magnifierSize");
const QString kMagnifierRatio = QStringLiteral("mKey_magnifierRatio");

/// The index of a radius among the gears, compared as decimal text; -1 when absent.
int radiusGear(const QVector<int>& gears, const QString& value) {
    for (int i = 0; i < gears.size(); ++i) {
        // Compared as decimal text, so a setting read as 50 matches gear 1 of the cursor radii.
        if (QString::number(gears.at(i)) == value)
            return i;
    }
    return -1;
}

} // namespace

FullScreenWidget::FullScreenWidget(QWidget* parent) : QWidget(parent) {
    // X11 passes no clicks through transparent pixels and not every desktop composites, so
    // the window takes no input at all and is shown only while a tool runs.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(kTickMs);
}

FullScreenWidget::~FullScreenWidget() {
    m_timer.stop();
}

QVariant FullScreenWidget::setting(const QString& field) const {
    return FloatingSettings::value(*this, field);
}

void FullScreenWidget::writeSetting(const QString& field, const QVariant& value) {
    // Without a bound record the write is dropped, and a gear step then changes nothing.
    if (FloatingSettings::hasRecord(*this))
        m_context->setting->setValue(field, value);
}

void FullScreenWidget::startFunction(int tool) {
    // Created once and kept; applyTool and tick use it for the magnifier and cursor tools, so they
    // need this call first.
    if (!m_magnifier)
        m_magnifier = std::make_unique<Magnifier>();
    m_currentTool = tool;
    QLOG_TRACE() << "启动功能: " << RunEnv::functionName(0, tool);
    applyTool(tool);
    // Guards against a second connection, which would run tick twice on each timeout.
    if (!m_tickConnected) {
        connect(&m_timer, &QTimer::timeout, this, &FullScreenWidget::tick);
        m_tickConnected = true;
    }
    m_timer.setInterval(kTickMs);
    m_timer.start();
}

void FullScreenWidget::gearUp() {
    stepGear(true);
    applyTool(m_currentTool);
}

void FullScreenWidget::gearDown() {
    stepGear(false);
    applyTool(m_currentTool);
}

void FullScreenWidget::releaseTools() {
    m_currentTool = ToolNone;
    m_screenGrab.reset();
    if (m_spotlight) {
        m_spotlight.reset();
        // The next spotlight start must draw even when the cursor has not moved.
        m_lastPoint = QCursor::pos() + QPoint(1, 1);
    }
    if (m_magnifier)
        m_magnifier->hide();
    // The magnifier window is only hidden, and it is kept for the next start.
    m_timer.stop();
}

void FullScreenWidget::stepGear(bool up) {
    const int step = up ? 1 : -1;
    if (m_currentTool == ToolMagnifier) {
        const QString value = setting(kMagnifierSize).toString();
        const int index = kMagnifierGears.indexOf(value);
        if (index < 0)
            QLOG_WARN() << "调节档位时没有找到对应的档位: " << value;
        // Example: at "400*266" (gear 1) a step up writes "600*400"; from "600*400" the next index
        // is 3, past the end, so nothing is written. A size not in the list gives -1: a step up
        // writes the first gear and a step down returns.
        const int next = index + step;
        if (next < 0 || next >= kMagnifierGears.size())
            return;
        writeSetting(kMagnifierSize, kMagnifierGears.at(next));
        QLOG_TRACE() << "完成放大镜的设置...: " << kMagnifierGears.at(next);
        return;
    }
    const bool cursor = m_currentTool == ToolCursor;
    if (!cursor && m_currentTool != ToolSpotlight)
        return;
    const QString field = cursor ? kCursorRadius : kSpotLightRadius;
    const QVector<int>& gears = cursor ? kCursorGears : kSpotlightGears;
    const QVariant value = setting(field);
    const int index = radiusGear(gears, value.toString());
    if (index < 0)
        QLOG_WARN() << "调节档位时没有找到对应的档位: " << value.toInt();
    const int next = index + step;
    if (next < 0 || next >= gears.size())
        return;
    writeSetting(field, gears.at(next));
    QLOG_TRACE() << (cursor ? "完成电子光标的设置...: " : "完成聚光灯的设置...: ")
                 << gears.at(next);
}

void FullScreenWidget::applyTool(int tool) {
    switch (tool) {
    case ToolSpotlight:
        setWindowTitle(tr("聚光灯"));
        QLOG_TRACE() << "完成聚光灯的设置... ";
        // Set before drawing, so updateSpotlight builds a new image only when there is none yet or
        // the screen's geometry has changed.
        m_currentScreen = AppHelper::getCurrentScreen();
        if (updateSpotlight(QCursor::pos())) {
            update();
            raise();
        }
        break;
    case ToolMagnifier: {
        const QString sizeText = setting(kMagnifierSize).toString();
        const QSize size = BaseSetting::parseSizePair(sizeText);
        // Truncated after scaling: 400 by 266 with a factor of 1.5 becomes 600 by 399.
        const int w = int(float(size.width()) * m_sizeFactor);
        const int h = int(float(size.height()) * m_sizeFactor);
        m_magnifier->setMode(1);
        m_magnifier->setRatio(setting(kMagnifierRatio).toDouble());
        m_magnifier->setViewSize(w, h);
        m_magnifier->setFixedSize(QSize(w, h));
        QLOG_DEBUG() << "mKey_magnifierSize:" << sizeText << ", sizeFactor:" << m_sizeFactor;
        setWindowTitle(tr("放大镜"));
        refreshScreenGrab();
        m_magnifier->followCursor(QCursor::pos());
        m_magnifier->show();
        QLOG_TRACE() << "完成放大镜的设置... ";
        break;
    }
    case ToolCursor: {
        m_magnifier->setMode(2);
        m_magnifier->setRatio(1.0);
        // The radius scales with the size factor; a radius of 50 with a factor of 1.5 becomes 75.
        m_magnifier->setRadius(int(setting(kCursorRadius).toFloat() * m_sizeFactor));
        const QString color = setting(kCursorColor).toString();
        QLOG_DEBUG() << "color:" << color;
        m_magnifier->setColor(color);
        m_magnifier->setFixedSize(QSize());
        setWindowTitle(tr("光标"));
        m_magnifier->followCursor(QCursor::pos());
        m_magnifier->show();
        QLOG_TRACE() << "完成电子光标的设置... ";
        break;
    }
    default:
        break;
    }
}

bool FullScreenWidget::updateSpotlight(const QPoint& point) {
    // An unchanged cursor means no redraw; the false return stops callers from updating and
    // raising the window.
    if (point == m_lastPoint)
        return false;
    // Cleared first, so a failed screen lookup leaves paintEvent drawing nothing.
    m_spotlightReady = false;
    m_lastPoint = point;
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return false;
    const QRect geometry = screen->geometry();
    // Built again for a new screen, on first use or when the screen's geometry changes; otherwise
    // the existing image goes to drawSpotlight again.
    if (screen != m_currentScreen || !m_spotlight || geometry != m_spotlightRect) {
        m_spotlight = std::make_unique<QImage>(OverlayPixels::makeSpotlightImage(geometry.size()));
        m_spotlightRect = geometry;
        QLOG_DEBUG() << "屏幕缩放... " << screen->devicePixelRatio() << devicePixelRatioF();
        // Fixed like the magnifier's grab does, so a later screen of another size is not
        // held to the earlier one's size.
        move(geometry.topLeft());
        setFixedSize(geometry.size());
        QLOG_DEBUG() << "curRect: " << geometry;
    }
    m_currentScreen = screen;
    const int radius = int(setting(kSpotLightRadius).toFloat() * m_sizeFactor);
    // The point is in the screen's own coordinates: a cursor at (2500, 300) on a screen that
    // starts at x 1920 is drawn at (580, 300).
    OverlayPixels::drawSpotlight(*m_spotlight, point - geometry.topLeft(), radius);
    m_spotlightReady = true;
    ++m_spotlightRedraws;
    return true;
}

void FullScreenWidget::refreshScreenGrab() {
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QRect geometry = screen->geometry();
    // The grab is taken once for each screen and geometry, so the magnifier shows that snapshot
    // until the cursor reaches another screen, the geometry changes or releaseTools drops it.
    if (screen == m_currentScreen && m_screenGrab && geometry == m_grabRect)
        return;
    m_currentScreen = screen;
    m_grabRect = geometry;
    QImage picture = AppHelper::grabScreenImage(0, 0, 0, -1, -1);
    // A grab whose size differs from the screen geometry is scaled to the screen's width, keeping
    // its aspect ratio.
    if (!picture.isNull() && picture.size() != geometry.size())
        picture = picture.scaledToWidth(geometry.width(), Qt::SmoothTransformation);
    m_screenGrab = std::make_unique<QImage>(picture);
    setFixedSize(geometry.size());
    move(geometry.topLeft());
    m_magnifier->setScreen(geometry, *m_screenGrab);
}

void FullScreenWidget::tick() {
    ++m_ticks;
    const QPoint point = QCursor::pos();
    switch (m_currentTool) {
    case ToolSpotlight:
        if (updateSpotlight(point)) {
            update();
            raise();
        }
        break;
    case ToolMagnifier:
        refreshScreenGrab();
        m_magnifier->followCursor(point);
        m_magnifier->raise();
        break;
    case ToolCursor:
        m_magnifier->followCursor(point);
        m_magnifier->raise();
        break;
    default:
        break;
    }
}

void FullScreenWidget::paintEvent(QPaintEvent* event) {
    if (m_currentTool != ToolSpotlight) {
        QWidget::paintEvent(event);
        return;
    }
    // Until a spotlight image is ready nothing is painted, and the translucent window stays clear.
    if (!m_spotlightReady || !m_spotlight)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at (0,0) because updateSpotlight moved the window to the screen's top-left corner and
    // sized it to the screen.
    painter.drawImage(0, 0, *m_spotlight);
}
