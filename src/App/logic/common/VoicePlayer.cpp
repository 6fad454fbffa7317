/*
 * Reads text aloud through a speech service by cutting it into pieces, building one request URL
 * per piece and playing each with a fresh VoiceOutput on the calling thread. Each playVoice call
 * registers a Run under its key in m_runs. stop, which may come from another thread, marks that
 * run stopped and stops its current output. m_lock guards m_runs, each Run's fields and m_factory;
 * it is never held while audio plays.
 */
#include "logic/common/VoicePlayer.h"

#include "logic/client/ServiceSettings.h"
#include "logic/common/MediaVoiceOutput.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QMutexLocker>
#include <QUrl>

VoicePlayer* VoicePlayer::instance() {
    static VoicePlayer player;
    return &player;
}

VoicePlayer::VoicePlayer() = default;
VoicePlayer::~VoicePlayer() = default;

void VoicePlayer::setOutputFactory(OutputFactory factory) {
    QMutexLocker lock(&m_lock);
    m_factory = std::move(factory);
}

// The factory is copied under the lock and called outside it, so a slow factory does not block
// stop or other runs.
std::shared_ptr<VoiceOutput> VoicePlayer::makeOutput() {
    OutputFactory factory;
    {
        QMutexLocker lock(&m_lock);
        factory = m_factory;
    }
    return factory ? factory() : std::make_shared<MediaVoiceOutput>();
}

// A 250-unit text gives pieces of 100, 100 and 50. If unit 99 of a full piece is a high surrogate
// and text follows, that piece takes 99 units and the pair starts the next one. An empty text
// gives no pieces.
QStringList VoicePlayer::pieces(const QString& text) {
    QStringList out;
    int start = 0;
    while (start < text.size()) {
        int length = qMin(PieceLength, text.size() - start);
        // A high surrogate as the last unit would leave both pieces with half a character.
        if (length == PieceLength && text.at(start + length - 1).isHighSurrogate() &&
            start + length < text.size())
            --length;
        out << text.mid(start, length);
        start += length;
    }
    return out;
}

// Both values are percent-encoded as UTF-8 and are ASCII after that, so fromLatin1 keeps them as
// they are.
QString VoicePlayer::requestUrl(const QString& serviceUrl, const QString& piece,
                                const QString& language) {
    return serviceUrl + QStringLiteral("/translate_tts?txt=") +
           QString::fromLatin1(QUrl::toPercentEncoding(piece)) + QStringLiteral("&language=") +
           QString::fromLatin1(QUrl::toPercentEncoding(language));
}

QString VoicePlayer::serviceUrl() {
    const QString value = ServiceSettings::ttsUrl().trimmed();
    if (value.isEmpty())
        return QString();
    // The service is only known to speak plain HTTP on its own port; an address with a scheme
    // of its own (https) is taken as it stands.
    QUrl url;
    if (value.contains(QLatin1String("://"))) {
        url = QUrl(value);
    } else {
        url = QUrl(QStringLiteral("http://") + value);
        if (url.port() < 0)
            url.setPort(DefaultPort);
    }
    if (!url.isValid() || url.host().isEmpty()) {
        QLOG_WARN() << "Service setting is not an address:" << ServiceSettings::TtsUrlKey;
        return QString();
    }
    QString text = url.toString(QUrl::FullyEncoded);
    // Trailing slashes are removed so requestUrl never produces "//translate_tts".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

void VoicePlayer::playVoice(const QString& text, const QString& language, const QString& key,
                            Callback callback) {
    auto run = std::make_shared<Run>();
    {
        QMutexLocker lock(&m_lock);
        // insert replaces an earlier run under the same key, after which stop reaches only this
        // newer run.
        m_runs.insert(key, run);
    }
    const QStringList parts = pieces(text);
    // The settings are read only when there is something to say.
    const QString service = parts.isEmpty() ? QString() : serviceUrl();
    for (int i = 0; i < parts.size(); ++i) {
        const QString url = requestUrl(service, parts.at(i), language);
        QLOG_DEBUG() << "palyVoice : " << i << " : " << language;
        std::shared_ptr<VoiceOutput> output = makeOutput();
        {
            QMutexLocker lock(&m_lock);
            // stopped is checked before the output is published, so a stop that came between
            // pieces ends the loop without starting another play.
            if (run->stopped)
                break;
            run->output = output;
        }
        QString error;
        // Without a service address nothing is played; each piece is just logged as not played.
        const bool played = !service.isEmpty() && output->play(QUrl(url), &error);
        bool stopped = false;
        {
            QMutexLocker lock(&m_lock);
            // The output is dropped under the lock so stop never calls an output whose play has
            // returned.
            run->output.reset();
            stopped = run->stopped;
        }
        if (stopped)
            break;
        // A failed piece is logged and the next piece is still tried; only a stop ends the loop
        // early.
        if (!played) {
            QLOG_WARN() << "Voice piece" << i << "not played:"
                        << (service.isEmpty() ? QStringLiteral("no speech service") : error);
        }
    }
    {
        QMutexLocker lock(&m_lock);
        // A later run under the same key may have taken the entry over.
        auto found = m_runs.find(key);
        if (found != m_runs.end() && found.value() == run)
            m_runs.erase(found);
    }
    // The callback runs once after every run, whether it finished, was stopped or had no text,
    // always with status 1.
    if (callback)
        callback(1,
                 LangHelper::getUIString(QStringLiteral("yybbwc"), QStringLiteral("语音播报完成")));
}

// Setting stopped makes playVoice skip the remaining pieces, and stopping the output ends the
// piece now playing.
void VoicePlayer::stop(const QString& key) {
    std::shared_ptr<VoiceOutput> output;
    {
        QMutexLocker lock(&m_lock);
        auto found = m_runs.find(key);
        if (found == m_runs.end())
            return;
        found.value()->stopped = true;
        output = found.value()->output;
    }
    // Outside the lock: the output's stop may wait on its own thread.
    if (output)
        output->stop();
    QLOG_DEBUG() << key << "SetVoicePlayStop is delivered";
}
