#include "logic/client/TranslationClient.h"

#include "QsLog.h"

#include <atomic>

namespace {
std::atomic<TranslationClient*>& installed() {
    static std::atomic<TranslationClient*> client{nullptr};
    return client;
}
} // namespace

TranslationClient* TranslationClient::instance() {
    if (TranslationClient* client = installed().load())
        return client;
    static TranslationClient process;
    return &process;
}

TranslationClient* TranslationClient::setInstance(TranslationClient* client) {
    return installed().exchange(client);
}

void TranslationClient::translate(QString text, QString sourceLanguageKey,
                                  QString targetLanguageKey, Completion completion) {
    QLOG_WARN() << "TranslationClient::translate: not built yet," << sourceLanguageKey << "->"
                << targetLanguageKey << "for" << text.size() << "characters";
    if (completion)
        completion(QString(), -1, QStringLiteral("not built yet"), QString());
}
