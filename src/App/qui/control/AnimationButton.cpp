/*
 * A push button that, once initAnimation has made its opacity effect and precise timer, fades its
 * opacity down and up in steps of 0.05 on each timer tick until it is stopped.
 */
#include "qui/control/AnimationButton.h"

#include "QsLog.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QTimer>

AnimationButton::AnimationButton(QWidget* parent) : QPushButton(parent) {}

void AnimationButton::initAnimation() {
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1);
    setGraphicsEffect(m_effect);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &AnimationButton::tick);
}

// Shows the stored value, then steps it, and flips direction past 0.9 or below 0.1. Starting at
// 1.0 and rising, ticks show 1.0, then 1.05, then fall to about 0.05 and rise again. initAnimation
// must run first.
void AnimationButton::tick() {
    emit sigTimeout();
    m_effect->setOpacity(m_opacity);
    m_opacity += m_fading ? -0.05f : 0.05f;
    if (m_opacity > 0.9f)
        m_fading = true;
    else if (m_opacity < 0.1f)
        m_fading = false;
}

void AnimationButton::startAnimation(int intervalMs) {
    if (!m_timer) {
        QLOG_FATAL() << "Timer is not created in AnimationButton";
        return;
    }
    qDebug() << "AnimationButton"
             << "start" << intervalMs;
    m_timer->setInterval(intervalMs);
    m_timer->start();
}

// Restores full opacity but keeps the stored value and direction, so a restart resumes the pulse
// where it stopped.
void AnimationButton::stopAnimation() {
    if (m_timer)
        m_timer->stop();
    if (m_effect)
        m_effect->setOpacity(1.0);
}

bool AnimationButton::isAnimating() const {
    return m_timer && m_timer->isActive();
}
