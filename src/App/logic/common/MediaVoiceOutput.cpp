/*
 * Plays one URL to its end on behalf of a waiting caller. play() resets the shared outcome and
 * builds a QMediaPlayer on a private thread whose event loop delivers the player's signals. It
 * then waits on m_changed until finish() records the first outcome or stop() intervenes. Every
 * outcome field is read and written under m_mutex, and the player is torn down on its own thread
 * before play() returns.
 */
#include "logic/common/MediaVoiceOutput.h"

#include "QsLog.h"

#include <QMediaPlayer>
#include <QMutexLocker>
#include <QThread>

bool MediaVoiceOutput::play(const QUrl& url, QString* error) {
    {
        QMutexLocker lock(&m_mutex);
        // Nothing here clears m_stopped once stop() has set it, so every later play() fails at
        // once.
        if (m_stopped) {
            if (error)
                *error = QStringLiteral("stopped");
            return false;
        }
        m_finished = false;
        m_played = false;
        m_error.clear();
    }

    QThread thread;
    thread.setObjectName(QStringLiteral("VoiceOutput"));
    thread.start();
    // Lives on the thread; the player is its child so that both go there together.
    QObject* context = new QObject;
    context->moveToThread(&thread);
    // This call blocks, so the player exists and has started before this thread begins to wait; an
    // unavailable service has already called finish() by then.
    QMetaObject::invokeMethod(
        context,
        [this, context, url]() {
            auto* player = new QMediaPlayer(context);
            if (!player->isAvailable()) {
                finish(false, QStringLiteral("no media service is available"));
                return;
            }
            QObject::connect(player, &QMediaPlayer::mediaStatusChanged, context,
                             [this, player](QMediaPlayer::MediaStatus status) {
                                 if (status == QMediaPlayer::EndOfMedia)
                                     finish(true, QString());
                                 else if (status == QMediaPlayer::InvalidMedia)
                                     finish(false, QStringLiteral("invalid media: ") +
                                                       player->errorString());
                             });
            QObject::connect(
                player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), context,
                [this, player](QMediaPlayer::Error) { finish(false, player->errorString()); });
            player->setMedia(url);
            player->play();
        },
        Qt::BlockingQueuedConnection);

    bool played = false;
    {
        QMutexLocker lock(&m_mutex);
        // The loop checks the flags again after a spurious wakeup; stop() wakes it as well as
        // finish().
        while (!m_finished && !m_stopped)
            m_changed.wait(&m_mutex);
        // A stop that arrives after the media ended still reports the sound as not played.
        played = m_finished && m_played && !m_stopped;
        if (error)
            *error = m_stopped ? QStringLiteral("stopped") : m_error;
    }

    // The context and its child player are deleted on the thread that owns them, and this must
    // happen before that thread quits.
    QMetaObject::invokeMethod(
        context,
        [context]() {
            // Stopping first releases the sound device before the pipeline goes.
            for (QMediaPlayer* p : context->findChildren<QMediaPlayer*>())
                p->stop();
            delete context;
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return played;
}

void MediaVoiceOutput::stop() {
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    m_changed.wakeAll();
}

void MediaVoiceOutput::finish(bool played, const QString& error) {
    QMutexLocker lock(&m_mutex);
    // The first outcome wins, so an error signal after EndOfMedia, or one that comes with
    // InvalidMedia, changes nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_played = played;
    m_error = error;
    m_changed.wakeAll();
}
