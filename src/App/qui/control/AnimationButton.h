#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QTimer;

/// A push button that can pulse its opacity on a timer; it also carries its owner's
/// voice-work (playing) flag.
class AnimationButton : public QPushButton {
    Q_OBJECT
public:
    explicit AnimationButton(QWidget* parent = nullptr);

    void initAnimation();
    void startAnimation(int intervalMs);
    void stopAnimation();
    bool isAnimating() const;
    bool voiceWork() const { return m_voiceWork; }
    void setVoiceWork(bool on) { m_voiceWork = on; }
    /// The opacity the next tick shows.
    float opacityValue() const { return m_opacity; }
    QGraphicsOpacityEffect* opacityEffect() const { return m_effect; }

signals:
    void sigTimeout();

private:
    void tick();

    QGraphicsOpacityEffect* m_effect = nullptr;
    QTimer* m_timer = nullptr;
    bool m_fading = false;
    float m_opacity = 1.0f;
    bool m_voiceWork = false;
};
