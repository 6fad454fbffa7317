#pragma once

#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/client/TranslationClient.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace transtest {

/// Answers "T(<text>)" from the source to the target language, at once or when told to, or
/// with an engine failure; keeps what it was asked.
class StandInTranslator : public TranslationClient {
public:
    StandInTranslator() : m_previous(TranslationClient::setInstance(this)) {}
    ~StandInTranslator() override { TranslationClient::setInstance(m_previous); }

    void translate(QString text, QString from, QString to, Completion completion) override {
        asked << text + QLatin1Char(':') + from + QLatin1Char('>') + to;
        auto reply = [this, text, from, to, completion] {
            if (failing)
                completion(QStringLiteral("获取翻译出错: 54001 Invalid Sign"), 1, QString(),
                           QString());
            else
                completion(QStringLiteral("T(%1)").arg(text), 0, from, to);
        };
        if (held)
            pending << reply;
        else
            reply();
    }
    /// Delivers the held reply of the i-th request still waiting.
    void answer(int i) { pending.takeAt(i)(); }

    QStringList asked;
    QList<std::function<void()>> pending;
    bool held = false;
    bool failing = false;

private:
    TranslationClient* m_previous;
};

/// Binds a speech language and English and Japanese translation once per process.
inline void bindCatalogue() {
    static const bool bound = [] {
        Languages* languages = Languages::instance();
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                      QStringLiteral("93a0e46b,XF_ASR"));
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("TRANS"), 1,
                                      QStringLiteral("c3d17e90,BAIDU_TRANS"));
        languages->addLanguageSetting(QStringLiteral("日语"), QStringLiteral("TRANS"), 1,
                                      QStringLiteral("c3d17e90,BAIDU_TRANS"));
        return true;
    }();
    (void)bound;
}

/// A device context with a settings record and a product.
struct Device {
    Device() {
        context.setting = &setting;
        context.productInfo = &product;
    }
    ~Device() {
        context.setting = nullptr;
        context.productInfo = nullptr;
    }
    BaseSetting setting;
    ProductInfo product;
    DeviceContext context;
};

} // namespace transtest
