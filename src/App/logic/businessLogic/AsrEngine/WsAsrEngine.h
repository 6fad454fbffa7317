#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class QWebSocket;

/// The WebSocket session the streaming dictation engines share: socket, proxy, audio queue and
/// its pacing, the periodic renewal of long-lived connections and the socket-error reports.
class WsAsrEngine : public IAsrEngine {
    Q_OBJECT
public:
    /// Gap after each queued chunk, so a backlog reaches the service at the pace it was spoken.
    static constexpr int kPacingMs = 40;
    /// A longer queue means the connection is not coming up; each chunk beyond it warns.
    static constexpr int kQueueWarnChunks = 20;
    /// 60 s of 16 kHz mono 16-bit audio; older audio is dropped beyond it.
    static constexpr int kMaxQueuedBytes = 1920000;

    using Clock = std::function<QDateTime()>;
    using UuidSource = std::function<QUuid()>;

    /// `runLogName` names the engine in the trace line of the thread it is made on (empty: none).
    WsAsrEngine(const QString& url, int engineType, const char* runLogName);
    ~WsAsrEngine() override;

    /// Binds the device and, once, sets up the HTTP proxy abroad products ask for.
    void setContext(DeviceContext* context) override;
    void open() override;
    /// Empties the texts and drops every chunk that waits.
    void clean() override;
    /// Any thread: the chunk is queued and the engine's thread sends, queues or connects.
    void sendAudio(QByteArray pcm) override;
    QString getContent() override;

    /// Opens the connection on a freshly signed URL (posted to the engine's thread when called
    /// from another).
    void connectIdentifyServer();
    /// The signed connection URL, as the service expects it; each call signs anew.
    virtual QString buildUrl() = 0;

    AsrModuleAction currentAction() const { return action; }
    /// Chunks held back, including an end-of-audio marker.
    int queuedChunks();
    const QNetworkProxy* networkProxy() const { return proxy; }
    /// Replace the time and UUID sources (golden signatures, renewal ages).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setUuidSource(UuidSource source) { m_uuidSource = std::move(source); }

public slots:
    virtual void OnConnected();
    virtual void OnUnConnected();
    virtual void OnError(QAbstractSocket::SocketError error);

protected:
    /// One audio chunk on the wire; the engine's thread, socket connected.
    virtual void writeChunk(const QByteArray& pcm) = 0;
    /// The end of audio on the wire; the engine's thread, socket connected.
    virtual void writeEndOfAudio() = 0;
    /// The `from` text of the `error` signal.
    virtual QString errorSource() const = 0;
    /// Whether `sendAudio` opens the connection itself and renews it after `reconnectInterval`.
    virtual bool connectsOnDemand() const = 0;
    /// Whether the user's "/Setting/bNoWss" turns "wss" into "ws" for this engine.
    virtual bool honoursNoWss() const { return true; }
    /// A protocol gate after the connection (a service's readiness reply); false holds audio.
    virtual bool mayStream() const { return true; }
    /// Whether error messages carry the socket's own error text as a fourth part.
    virtual bool detailedErrors() const { return false; }
    /// Whether a new connection starts a new sentence.
    virtual bool clearsSentenceOnConnect() const { return true; }

    /// Ends the audio behind everything already queued, then `action` is `ToStop`.
    void stopAudio();
    /// Sends what waits once the connection allows it; engines call it when their gate opens.
    void flushQueue();

    bool isOnEngineThread() const;
    bool socketConnected() const;
    QDateTime now() const { return m_clock(); }
    QUuid newUuid() const { return m_uuidSource(); }
    QWebSocket* socket() const { return m_socket.get(); }

    // Standard mutexes: ThreadSanitizer sees them, where Debian's Qt hides its own.
    std::mutex sendMutex;
    std::mutex connectMutex;
    QString sentence;
    QString finishedText;
    QDateTime connectTime;
    QJsonObject params;

private:
    struct QueuedAudio {
        QByteArray pcm;
        bool endOfAudio = false;
    };

    void enqueue(QueuedAudio entry);
    void pump();
    void accept(const QueuedAudio& entry);
    void hold(const QueuedAudio& entry, bool warn);
    void write(const QueuedAudio& entry);
    void drainStep();
    void dropOverflowLocked();
    /// Under sendMutex.
    bool maySendNow() const;

    QTimer* m_pacer = nullptr;
    Clock m_clock;
    UuidSource m_uuidSource;
    // Under sendMutex: chunks held back until the connection is ready, oldest first.
    QList<QueuedAudio> audioQueue;
    // Under sendMutex: chunks handed in and not yet looked at by the engine's thread.
    QList<QueuedAudio> m_incoming;
    // Under sendMutex: backlog chunks still to go out at the paced rate.
    int m_pacedLeft = 0;
    bool m_overflowWarned = false;
    // The engine's thread only.
    bool m_inPump = false;
    bool m_opening = false;
    // Last, so that it goes first: closing it emits signals while the fields above still live.
    std::unique_ptr<QWebSocket> m_socket;
};
