#pragma once

#include "device/ContextContainer.h"
#include "form/floating/OverlayTool.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>

class Magnifier;

/// The presentation pointer's full-screen overlay: spotlight, magnifier and electronic
/// cursor following the mouse; driven by the device's function dispatcher.
class FullScreenWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    /// The cursor is polled this often while a tool runs.
    static constexpr int kTickMs = 40;

    /// Made hidden: the caller shows it after each start and hides it after each release.
    explicit FullScreenWidget(QWidget* parent = nullptr);
    ~FullScreenWidget() override;

    /// Starts a tool (`OverlayTool`) and the cursor polling.
    void startFunction(int tool);
    /// Steps the current tool's size one gear up and applies it.
    void gearUp();
    /// Steps the current tool's size one gear down and applies it.
    void gearDown();
    int currentTool() const { return m_currentTool; }
    /// Ends the tool: the pictures go, the magnifier hides, the polling stops.
    void releaseTools();

    Magnifier* magnifier() const { return m_magnifier.get(); }
    QScreen* currentScreen() const { return m_currentScreen; }
    /// The spotlight picture, null while there is none.
    const QImage* spotlightImage() const { return m_spotlight.get(); }
    /// The still screen picture of the magnifier, null while there is none.
    const QImage* screenGrab() const { return m_screenGrab.get(); }
    bool spotlightReady() const { return m_spotlightReady; }
    /// How many spotlight drawings were made: an unmoved cursor makes none.
    int spotlightRedraws() const { return m_spotlightRedraws; }
    /// How many ticks ran.
    int ticks() const { return m_ticks; }
    const QTimer& tickTimer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stepGear(bool up);
    void applyTool(int tool);
    bool updateSpotlight(const QPoint& point);
    void refreshScreenGrab();
    void tick();

    /// The named field of the bound record, or a new pointer record's value without one.
    QVariant setting(const QString& field) const;
    /// Writes into the bound record; without one nothing is written.
    void writeSetting(const QString& field, const QVariant& value);

    QTimer m_timer;
    bool m_tickConnected = false;
    std::unique_ptr<Magnifier> m_magnifier;
    std::unique_ptr<QImage> m_screenGrab;
    std::unique_ptr<QImage> m_spotlight;
    /// Null again when that screen goes away (a monitor unplugged).
    QPointer<QScreen> m_currentScreen;
    /// The screen geometry the spotlight picture and the screen grab were made for: a picture
    /// of another geometry (the current screen was switched before it was redrawn, or the
    /// screen's resolution changed) is made again.
    QRect m_spotlightRect;
    QRect m_grabRect;
    int m_currentTool = ToolNone;
    float m_sizeFactor = 1.0f;
    QPoint m_lastPoint;
    bool m_spotlightReady = false;
    int m_spotlightRedraws = 0;
    int m_ticks = 0;
};
