#pragma once

#include "device/ContextContainer.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QScreen;
class ScreenShotButtons;
class ScreenShotLabel;
class ScreenShotRect;
class TranslationDialog;

/// The full-screen screenshot overlay: a still grab of one screen on which the user marks a
/// rectangle, adjusts it with handles or moves it, then translates, copies or saves it.
class ScreenShotScreen : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    enum ActionType { Translate = 0, CopyToClipboard = 1 };
    Q_ENUM(ActionType)

    /// Asks for the file name a selection is saved to: (parent, caption, folder, filter).
    using SaveFileNameFunction =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    /// Grabs the screen under the cursor and lays itself over exactly that screen; the caller
    /// binds the context, connects `catchSreenShot` and calls `showFullScreen`.
    explicit ScreenShotScreen(QWidget* parent = nullptr);
    ~ScreenShotScreen() override;

    /// The bar's translation dialog; null without bar or dialog.
    TranslationDialog* textEdit() const;
    /// The selection cut from the screen picture; the whole picture when it is empty.
    QPixmap selectedPixmap() const;
    QPoint startPoint() const { return m_start; }
    QPoint endPoint() const { return m_end; }
    /// Asks for a file name and saves the annotated selection there as JPEG; false when no
    /// name was chosen or the file could not be written.
    bool saveSelection();
    /// Places the bar host under the selection's end point; cancels when it lands off screen.
    void placeButtons();

    void setPenTool();
    void setRectTool();
    void setEllipseTool();
    void setTextTool();
    void setArrowTool();

    /// Set by the dispatcher when it minimised the main window before showing the overlay.
    bool mainWindowWasMinimized = false;

    /// The save dialog (tests replace it); the default is `QFileDialog::getSaveFileName`.
    static void setSaveFileNameFunction(SaveFileNameFunction function);
    /// The screen lookup of the bar placement (tests replace it); the default is
    /// `AppHelper::getCurrentScreen`.
    static void setScreenLookup(std::function<QScreen*(const QPoint*)> lookup);
    /// The screen holding the global point (the cursor's without one), through that lookup.
    static QScreen* lookupScreen(const QPoint* point);

    // For tests and the benchmark.
    /// Replaces the grabbed picture (and the outline around it).
    void setScreenPicture(const QPixmap& picture);
    const QPixmap& screenPicture() const { return m_picture; }
    QRect screenGeometry() const { return m_screenGeometry; }
    double pixelRatio() const { return m_ratio; }
    int dragMode() const { return m_dragMode; }
    bool isSelecting() const { return m_selecting; }
    ScreenShotLabel* layer() const { return m_layer; }
    ScreenShotButtons* buttons() const { return m_buttons; }
    QWidget* buttonHost() const { return m_buttonHost; }
    const ScreenShotRect* sizeTip() const { return m_tip; }
    QRectF handle(int index) const { return m_handles[index]; }

signals:
    /// Re-emitted from the bar; the picture lives only during the emission.
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap* image);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool onGrabbedScreen(const QPoint& globalPos) const;
    void cancel();
    void updateHandles();
    void updateLayer();
    void moveSelection(int dx, int dy);
    /// The global geometry of the screen that holds the overlay point; the grabbed screen
    /// when the lookup finds none.
    QRect screenGeometryAt(const QPoint& overlayPoint) const;

    QPixmap m_picture;
    QPoint m_start;
    QPoint m_end;
    QPainterPath m_outline;
    double m_ratio = 1.0;
    bool m_selecting = true;
    QRect m_screenGeometry{0, 0, -1, -1};
    QPointer<QScreen> m_screen;
    ScreenShotRect* m_tip;
    QRectF m_handles[4];
    QRectF m_selection;
    int m_dragMode = 5;
    QPoint m_lastPos;
    QWidget* m_buttonHost = nullptr;
    ScreenShotButtons* m_buttons = nullptr;
    ScreenShotLabel* m_layer;
};
