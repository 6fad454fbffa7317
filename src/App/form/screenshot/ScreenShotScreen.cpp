/*
 * Runs the full-screen screenshot overlay. The constructor grabs one screen and covers it exactly.
 * A press starts the selection or records a drag origin. Moves either extend the selection or,
 * once selecting ends, resize or move it through a drag mode picked by hovering over the handles.
 * The first release builds the button bar and places it at the end point. `updateLayer` keeps an
 * annotation layer over the selection, cut from the grabbed picture, and `paintEvent` darkens
 * everything outside the selection. The save dialog and the screen lookup are replaceable hooks
 * held in function-local statics.
 */
#include "form/screenshot/ScreenShotScreen.h"

#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotLabel.h"
#include "form/screenshot/ScreenShotRect.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDebug>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

QString askFileName(QWidget* parent, const QString& caption, const QString& folder,
                    const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

// A function-local static shared by every overlay; `setSaveFileNameFunction` writes into it.
ScreenShotScreen::SaveFileNameFunction& saveFileName() {
    static ScreenShotScreen::SaveFileNameFunction function = &askFileName;
    return function;
}

std::function<QScreen*(const QPoint*)>& screenLookup() {
    static std::function<QScreen*(const QPoint*)> lookup = &AppHelper::getCurrentScreen;
    return lookup;
}

// Strict: a point exactly on the border counts as outside, which matters for the 6 × 6 handles.
bool strictlyContains(const QRectF& rect, const QPointF& point) {
    return point.x() > rect.left() && point.x() < rect.right() && point.y() > rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

// An empty function restores the default instead of being stored, since calling an empty
// std::function throws bad_function_call.
void ScreenShotScreen::setSaveFileNameFunction(SaveFileNameFunction function) {
    if (function)
        saveFileName() = std::move(function);
    else
        saveFileName() = &askFileName;
}

void ScreenShotScreen::setScreenLookup(std::function<QScreen*(const QPoint*)> lookup) {
    if (lookup)
        screenLookup() = std::move(lookup);
    else
        screenLookup() = &AppHelper::getCurrentScreen;
}

QScreen* ScreenShotScreen::lookupScreen(const QPoint* point) {
    return screenLookup()(point);
}

ScreenShotScreen::ScreenShotScreen(QWidget* parent)
    : QWidget(parent), m_tip(new ScreenShotRect(this)), m_layer(new ScreenShotLabel(this)) {
    // Registers ActionType by name so the signal's argument can be used with queued connections
    // and QVariant.
    qRegisterMetaType<ScreenShotScreen::ActionType>("ScreenShotScreen::ActionType");
    // A null point asks the lookup for the screen under the cursor; if it finds none, the primary
    // screen is used.
    QScreen* screen = screenLookup()(nullptr);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_screen = screen;
    if (screen) {
        m_screenGeometry = screen->geometry();
        // The ratio converts overlay coordinates (logical) into picture pixels in `selectedPixmap`
        // and `updateLayer`.
        m_ratio = screen->devicePixelRatio();
        m_picture = screen->grabWindow(0);
    }
    // Without any screen the picture stays null and the outline is empty.
    setScreenPicture(m_picture);
    m_selecting = true;

    m_layer->setWindowFlags(m_layer->windowFlags() | Qt::FramelessWindowHint |
                            Qt::WindowStaysOnTopHint);
    // Without a drawing mode the layer lets the mouse through, so that hovering, the handles
    // and moving the whole selection work over it.
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_layer->hide();

    setMouseTracking(true);
    // 5 means nothing is under the cursor, and `moveSelection` ignores it.
    m_dragMode = 5;
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Exactly over the grabbed screen, so overlay points are that screen's points.
    if (screen) {
        setGeometry(m_screenGeometry);
        // `createWinId` makes `windowHandle` exist before showing, so the window can be pinned to
        // the grabbed screen.
        createWinId();
        if (QWindow* window = windowHandle())
            window->setScreen(screen);
    }
    setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
}

ScreenShotScreen::~ScreenShotScreen() = default;

// `paintEvent` subtracts the selection from this outline to darken the rest of the picture.
void ScreenShotScreen::setScreenPicture(const QPixmap& picture) {
    m_picture = picture;
    const double w = m_picture.width();
    const double h = m_picture.height();
    m_outline = QPainterPath();
    m_outline.moveTo(0, 0);
    m_outline.lineTo(w, 0);
    m_outline.lineTo(w, h);
    m_outline.lineTo(0, h);
    m_outline.lineTo(0, 0);
}

TranslationDialog* ScreenShotScreen::textEdit() const {
    return m_buttons ? m_buttons->translationDialog() : nullptr;
}

QPixmap ScreenShotScreen::selectedPixmap() const {
    // Example: ratio 2, start (10, 20), end (40, 5) give left 20, top 10, width 60, height 30.
    const int left = int(qMin(m_start.x(), m_end.x()) * m_ratio);
    const int top = int(qMin(m_start.y(), m_end.y()) * m_ratio);
    const int width = int(std::abs(m_end.x() - m_start.x()) * m_ratio);
    const int height = int(std::abs(m_end.y() - m_start.y()) * m_ratio);
    if (width == 0 || height == 0)
        return m_picture;
    return m_picture.copy(left, top, width, height);
}

bool ScreenShotScreen::saveSelection() {
    m_layer->hide();
    // Goes through the replaceable hook; an empty name means the dialog was cancelled.
    const QString name = saveFileName()(this, QStringLiteral("保存截图"), QString(),
                                        QStringLiteral("JPEG Files(*.jpg)"));
    if (name.isEmpty())
        return false;
    // `grabImage` renders the picture with its annotations, and it is written as JPEG whatever
    // extension was chosen.
    if (!m_layer->grabImage().save(name, "jpg")) {
        qWarning() << "ScreenShotScreen: the screenshot could not be written to" << name;
        return false;
    }
    Toast::instance()->show(0, QStringLiteral("保存成功"), 2000);
    return true;
}

void ScreenShotScreen::setPenTool() {
    // Each tool makes the layer take the mouse, so drags inside the selection draw instead of
    // adjusting it. Nothing here makes the layer transparent to the mouse again.
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layer->setPenMode();
}

void ScreenShotScreen::setRectTool() {
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layer->setRectMode();
}

void ScreenShotScreen::setEllipseTool() {
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layer->setEllipseMode();
}

void ScreenShotScreen::setTextTool() {
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layer->setTextMode();
}

void ScreenShotScreen::setArrowTool() {
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layer->setArrowMode();
}

bool ScreenShotScreen::onGrabbedScreen(const QPoint& globalPos) const {
    // Press and move events whose global position lies off the grabbed screen are dropped.
    return m_screenGeometry.contains(globalPos);
}

void ScreenShotScreen::cancel() {
    // Before the first release there is no bar, so cancelling only hides the overlay.
    if (m_buttons)
        m_buttons->btnCancel_clicked();
    else
        hide();
}

void ScreenShotScreen::mousePressEvent(QMouseEvent* event) {
    if (!onGrabbedScreen(event->globalPos()))
        return;
    // A left press while selecting restarts the selection. Any other press records the origin for
    // the drag deltas of `moveSelection`.
    if (event->button() == Qt::LeftButton && m_selecting) {
        // The end follows the start, so a click without a drag is an empty selection there.
        m_start = m_end = event->pos();
    } else {
        m_lastPos = event->pos();
    }
    // The right button cancels on press, and `mouseReleaseEvent` ignores its release.
    if (event->button() == Qt::RightButton)
        cancel();
}

void ScreenShotScreen::updateLayer() {
    const int x = qMin(m_start.x(), m_end.x());
    const int y = qMin(m_start.y(), m_end.y());
    const int w = std::abs(m_end.x() - m_start.x());
    const int h = std::abs(m_end.y() - m_start.y());
    // The region is in picture pixels: selection (10, 10)–(50, 30) at ratio 1.5 gives (15, 15, 60,
    // 30).
    const QRect region(int(x * m_ratio), int(y * m_ratio), int(w * m_ratio), int(h * m_ratio));
    // QPixmap::copy of an empty rectangle would copy the whole picture.
    QImage cut = region.isEmpty() ? QImage() : m_picture.copy(region).toImage();
    // With the ratio set, the cut draws at the logical size w × h that the layer is given below.
    cut.setDevicePixelRatio(m_ratio);
    m_layer->setImage(cut);
    m_layer->setFixedSize(w, h);
    m_layer->move(x, y);
    m_layer->show();
    // Gives focus back to the overlay so Escape and Enter still reach `keyPressEvent`.
    setFocus(Qt::OtherFocusReason);
}

void ScreenShotScreen::moveSelection(int dx, int dy) {
    // Cases 0–3 match the handle order of `updateHandles`. Each handle changes only the
    // coordinates that make up its corner: handle 0 at (end.x, start.y) moves start.y and end.x.
    switch (m_dragMode) {
    case 0:
        m_start.ry() += dy;
        m_end.rx() += dx;
        break;
    case 1:
        m_start += QPoint(dx, dy);
        break;
    case 2:
        m_start.rx() += dx;
        m_end.ry() += dy;
        break;
    case 3:
        m_end += QPoint(dx, dy);
        break;
    case 4: {
        // Against an edge the far side stays, so the selection widens instead of sliding.
        const int width = int(m_picture.width() / m_ratio);
        const int height = int(m_picture.height() / m_ratio);
        auto clamp = [](int& start, int& end, int delta, int limit) {
            const int oldStart = start;
            const int oldEnd = end;
            // Example with limit 100, start 90, end 98, delta +5: end would be 103. So end becomes
            // 100 and start stays 90, and the width grows from 8 to 10.
            start = qMin(limit, qMax(0, oldStart + delta));
            end = qMax(0, oldEnd + delta);
            if (oldStart + delta < 0)
                end = oldEnd;
            if (oldEnd + delta > limit) {
                end = limit;
                start = oldStart;
            }
        };
        clamp(m_start.rx(), m_end.rx(), dx, width);
        clamp(m_start.ry(), m_end.ry(), dy, height);
        break;
    }
    default:
        break;
    }
}

void ScreenShotScreen::mouseMoveEvent(QMouseEvent* event) {
    if (!onGrabbedScreen(event->globalPos()))
        return;
    // Runs on every move, hovering included, and before this event changes the points, so the
    // layer shows the previous selection.
    updateLayer();
    const QPoint pos = event->pos();
    if (event->buttons() & Qt::LeftButton) {
        const int w = std::abs(m_end.x() - m_start.x());
        const int h = std::abs(m_end.y() - m_start.y());
        // The tip shows the size before this event's change, e.g. "40 * 25".
        m_tip->setText(QStringLiteral("%1 * %2").arg(w).arg(h));
        if (m_start.x() < m_end.x() && m_start.y() < m_end.y()) {
            m_tip->setAnchor(m_start.x(), m_start.y());
            m_selection =
                QRectF(m_start.x(), m_start.y(), m_end.x() - m_start.x(), m_end.y() - m_start.y());
        } else {
            m_tip->setAnchor(m_end.x(), m_end.y());
            m_selection =
                QRectF(m_end.x(), m_end.y(), m_start.x() - m_end.x(), m_start.y() - m_end.y());
        }
        // While selecting, a drag moves the end point. Afterwards it adjusts the selection by the
        // delta since the last position, and the bar stays hidden until the release places it
        // again.
        if (m_selecting) {
            m_end = pos;
        } else {
            if (m_buttonHost)
                m_buttonHost->hide();
            moveSelection(pos.x() - m_lastPos.x(), pos.y() - m_lastPos.y());
            m_lastPos = pos;
        }
    } else {
        // Without a pressed left button, hovering picks the drag mode. A handle (0–3) wins over
        // the interior (4), and 5 means neither.
        updateHandles();
        static const Qt::CursorShape handleCursors[4] = {Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                         Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
        int mode = 5;
        for (int i = 0; i < 4 && mode == 5; ++i) {
            if (strictlyContains(m_handles[i], pos))
                mode = i;
        }
        // `m_selection` is only updated during left drags, so the interior test uses the rectangle
        // from the last drag.
        if (mode == 5 && strictlyContains(m_selection, pos))
            mode = 4;
        m_dragMode = mode;
        setCursor(mode < 4 ? handleCursors[mode] : mode == 4 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
    repaint();
}

void ScreenShotScreen::mouseReleaseEvent(QMouseEvent* event) {
    // A right click cancelled on its press.
    if (event->button() == Qt::RightButton)
        return;
    // Any release other than the right button ends selecting. Nothing here sets it back, so later
    // left presses adjust the selection instead of starting a new one.
    m_selecting = false;
    // The bar is built once, on the first release, as a child of the overlay. It takes the
    // overlay's context at that moment, so the context must be bound before then.
    if (!m_buttonHost) {
        qDebug() << "new ScreenShotControl";
        m_buttonHost = new QWidget(this);
        auto* layout = new QVBoxLayout(m_buttonHost);
        layout->setContentsMargins(0, 5, 0, 0);
        m_buttons = new ScreenShotButtons(m_buttonHost);
        layout->addWidget(m_buttons);
        m_buttons->setContext(context());
        // A direct connection keeps the re-emission inside the bar's emission, while the
        // pointed-to picture still exists.
        connect(m_buttons, &ScreenShotButtons::catchSreenShot, this,
                &ScreenShotScreen::catchSreenShot, Qt::DirectConnection);
        m_buttons->setScreen(this);
    }
    placeButtons();
}

QRect ScreenShotScreen::screenGeometryAt(const QPoint& overlayPoint) const {
    const QPoint global = mapToGlobal(overlayPoint);
    QScreen* screen = screenLookup()(&global);
    // A screen of another X screen (its own virtual desktop) is not where the overlay lies.
    if (screen && (!m_screen || m_screen->virtualSiblings().contains(screen)))
        return screen->geometry();
    if (m_screen)
        return m_screen->geometry();
    return m_screenGeometry;
}

void ScreenShotScreen::placeButtons() {
    if (!m_buttonHost)
        return;
    // The screen's rectangle in overlay coordinates, the bar's own.
    const QRect globalScreen = screenGeometryAt(m_end);
    // Mapping the top-left corner turns the global screen rectangle into overlay coordinates.
    const QRect screen(mapFromGlobal(globalScreen.topLeft()), globalScreen.size());
    m_buttonHost->show();
    m_buttonHost->raise();
    const int cw = m_buttonHost->width();
    const int ch = m_buttonHost->height();
    // Example: end (500, 300), host width 200, ratio 2 give x 400. A host that would reach past
    // the screen's height is lifted so its bottom meets it.
    int x = int(m_end.x() - cw / m_ratio);
    int y = m_end.y();
    if (m_end.y() + ch > screen.height())
        y = screen.height() - ch;
    if (x - cw < 0)
        x = screen.left();
    const QPoint position(x, y);
    m_buttonHost->move(position);
    // A bar position off the screen cancels the whole screenshot.
    if (!screen.contains(position))
        cancel();
    qDebug() << "Move to Pt:" << position;
}

void ScreenShotScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Before the first release there is no bar, so Enter does nothing.
        if (m_buttons)
            m_buttons->btnConfirm_clicked();
        break;
    default:
        break;
    }
}

void ScreenShotScreen::updateHandles() {
    // The index order here is the case order of `moveSelection` and the order of the cursor table
    // in `mouseMoveEvent`.
    const QPointF corners[4] = {QPointF(m_end.x(), m_start.y()), QPointF(m_start),
                                QPointF(m_start.x(), m_end.y()), QPointF(m_end)};
    for (int i = 0; i < 4; ++i)
        m_handles[i] = QRectF(corners[i] - QPointF(3, 3), QSizeF(6, 6));
}

void ScreenShotScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
    painter.setPen(Qt::blue);
    painter.setBrush(QColor(0, 0, 0, 100));
    QPainterPath selection;
    selection.moveTo(m_start);
    selection.lineTo(m_end.x(), m_start.y());
    selection.lineTo(m_end);
    selection.lineTo(m_start.x(), m_end.y());
    selection.lineTo(m_start);
    // With start equal to end the subtraction removes nothing, so the whole picture is darkened.
    painter.drawPath(m_outline.subtracted(selection));
    m_tip->paint(&painter);
    // Recomputed on every paint, so the handles follow the points even when no hover has run.
    updateHandles();
    for (const QRectF& handle : m_handles)
        painter.fillRect(handle, Qt::blue);
}

void ScreenShotScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!mainWindowWasMinimized)
        return;
    // If the main window was minimised before the overlay, it is shown again in the minimised
    // state once the overlay hides.
    if (auto* window = qobject_cast<QWidget*>(AppHelper::instance()->mainWindow())) {
        window->setWindowState(Qt::WindowMinimized);
        window->show();
    }
}
