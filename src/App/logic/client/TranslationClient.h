#pragma once

#include "orm/client/BaseClient.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class EngineConfig;

/// The process-wide translation client: translates a text with the engine the language
/// catalogue binds to the target language (Baidu, Google web or v2, iFlytek ITS, or the
/// operator's chat-bot), and hands the result to a callback on the calling thread.
class TranslationClient : public QObject, public BaseClient {
    Q_OBJECT
public:
    /// (result, code: 0 success, 1 failure, source and target language as the engine reports
    /// them). Called at most once per request, and not at all after several failures.
    using Completion = std::function<void(const QString& translation, int code, QString, QString)>;
    using TranslateCallback = Completion;
    using Clock = std::function<QDateTime()>;

    TranslationClient();
    ~TranslationClient() override = default;

    static TranslationClient* instance();
    /// Puts a client in place of the process's one (not owned; null restores it); returns the
    /// one that was in place.
    static TranslationClient* setInstance(TranslationClient* client);

    /// Starts one translation of `text` from `from` into `to` (engine codes, sent unchanged);
    /// `to` also picks the binding and so the engine.
    virtual void translate(QString text, QString from, QString to, Completion completion);

    /// The iFlytek authorization of a POST of `path` in the query of `url`.
    QString xfSignedUrl(const QString& url, const QString& apiKey, const QString& apiSecret,
                        const QString& path) const;
    /// The MD5 "sign" of a Baidu request, 32 lower-case hex digits.
    static QString baiduSign(const QString& appId, const QString& text, const QString& salt,
                             const QString& secret);
    /// The relay's base address from the settings; empty when not configured.
    static QString relayUrl();

    /// The time the iFlytek signature is made for; replaceable for tests.
    Clock clock;

private:
    void baiduTranslate(const QString& text, const QString& from, const QString& to,
                        const EngineConfig* engine, const Completion& callback);
    void googleTranslate(const QString& text, const QString& from, const QString& to,
                         const EngineConfig* engine, const Completion& callback);
    void googleTranslateV2(const QString& text, const QString& from, const QString& to,
                           const EngineConfig* engine, const Completion& callback);
    void googleTranslateV3(const QString& text, const QString& from, const QString& to,
                           const EngineConfig* engine, const Completion& callback);
    void xfTranslate(const QString& text, const QString& from, const QString& to,
                     const EngineConfig* engine, const Completion& callback);
    void telecomTranslate(const QString& text, const QString& from, const QString& to,
                          const EngineConfig* engine, const Completion& callback);

    static void onBaiduReply(const QString& body, const QString& requestDump,
                             const Completion& callback);
    static void onGoogleReply(const QString& body, bool relay, const Completion& callback);
    static void onGoogleV2Reply(const QString& body, bool relay, const QString& to,
                                const Completion& callback);
    static void onGoogleV3Reply(const QString& body, const QString& to, const Completion& callback);
    static void onXfReply(const QString& body, const Completion& callback);
    static void onTelecomReply(const QString& body, const Completion& callback);
};
