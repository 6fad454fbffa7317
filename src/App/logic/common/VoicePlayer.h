#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VoiceOutput;

/// Reads a text aloud through the maker's text-to-speech service: the text goes in pieces of
/// at most 100 UTF-16 units, each fetched and played in turn on the caller's worker thread.
class VoicePlayer : public QObject {
public:
    using Callback = std::function<void(int status, QString text)>;
    using OutputFactory = std::function<std::shared_ptr<VoiceOutput>()>;

    static constexpr int PieceLength = 100;
    static constexpr int DefaultPort = 1881;

    static VoicePlayer* instance();

    VoicePlayer();
    ~VoicePlayer() override;

    /// Speaks the text; blocks the calling (worker) thread until every piece has been played or
    /// the key was stopped, then calls the callback once with (1, the UI text "yybbwc").
    void playVoice(const QString& text, const QString& language, const QString& key,
                   Callback callback);
    /// Ends the piece now playing for the key and drops the pieces still to come; a key that
    /// is not playing is left alone.
    void stop(const QString& key);

    /// Replaces the audio output of the pieces (tests); null restores Qt Multimedia.
    void setOutputFactory(OutputFactory factory);

    /// The pieces of the text: 100 units each, but never cut between the halves of a
    /// surrogate pair (that piece ends one unit earlier).
    static QStringList pieces(const QString& text);
    /// "<service>/translate_tts?txt=…&language=…", both values percent-encoded as UTF-8.
    static QString requestUrl(const QString& serviceUrl, const QString& piece,
                              const QString& language);
    /// The service address from the settings: a bare "host[:port]" means plain HTTP on port
    /// 1881 unless another is given; an address with a scheme stands as it is. Empty when not
    /// configured.
    static QString serviceUrl();

private:
    /// One playVoice call: the output of its current piece and whether it was stopped.
    struct Run {
        std::shared_ptr<VoiceOutput> output;
        bool stopped = false;
    };

    std::shared_ptr<VoiceOutput> makeOutput();

    QMutex m_lock;
    // Guarded by m_lock: the runs by key, and the factory.
    QMap<QString, std::shared_ptr<Run>> m_runs;
    OutputFactory m_factory;
};
