/*
 * Turns recognition results into typingSignal requests. messageHandle receives them on the result
 * thread, and each request carries the new text, the text it replaces, the run's final text so far
 * and a finish flag. The three text buffers are shared with start and stop on the GUI thread and
 * are touched only under m_textMutex, while bubble and dialog updates are queued to the widgets'
 * thread. startHandle must run first: it clears the buffers, and prepareOutput fixes the output
 * mode and bubble flags from the settings and the selected key action. In translation typing,
 * final sentences go to the translation dialog or to TranslationClient instead of being typed.
 * stopHandle flushes what is left and schedules the key action's finishing step and the partner
 * relay after kFinishDelayMs, each guarded by a pin on the device context.
 */
#include "logic/businessLogic/workflow/typing/TypeImp.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/KeyAction.h"
#include "form/dialog/TypingTransDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/MainWindowOps.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScreen>
#include <QTextCodec>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {
// Titles the bubble with the recognition language's UI name. It is empty when there is no context,
// no setting, no matching language or no language parameter.
QString recognitionTitle(DeviceContext* context) {
    if (!context || !context->setting)
        return QString();
    Languages::LanguageSetting* setting =
        Languages::instance()->findSetting(Engines::ASR, context->setting->asr_languageAndAccent);
    return setting && setting->param ? setting->param->uiName : QString();
}

// A plain, case-sensitive substring test, so one mark can hold several words. For example,
// "WebJsTypingEnter" counts as both WebJs and TypingEnter.
bool markHas(const QString& mark, const char* word) {
    return mark.contains(QLatin1String(word), Qt::CaseSensitive);
}
} // namespace

// Empty when there is no context or no device.
QString TypeImp::deviceKey() const {
    return m_context && m_context->device ? m_context->device->key : QString();
}

TypeImp::TypeImp(DeviceContext* context) : m_context(context) {
    m_pDialog = std::make_unique<TypingTextWidget>(7, recognitionTitle(context));
    m_pDialog->setContext(context);
    m_pDialog->hide();
    m_transDialog =
        std::make_unique<TypingTransDialog>(context, QStringLiteral("translation_fromLanguage"),
                                            QStringLiteral("translation_toLanguage"));
    connect(m_transDialog.get(), &TypingTransDialog::textSent, this, &TypeImp::receiveText);
    // Parented to this object, so it is freed with it. Every partner post it makes ends in
    // replyFinished.
    m_networkManager = new QNetworkAccessManager(this);
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &TypeImp::replyFinished);
    m_udpSocket = std::make_unique<QUdpSocket>();
}

TypeImp::~TypeImp() {
    // In this order, not the reverse of the fields'.
    m_udpSocket.reset();
    m_pDialog.reset();
    m_transDialog.reset();
}

void TypeImp::setEngineType(int engineType) {
    m_engineType = engineType;
    // Cached as a flag because messageHandle reads it on the result thread for every result.
    m_isGoogleEngine = engineType == Engines::GOOGLE_ASR;
}

QString TypeImp::wholeText() const {
    QMutexLocker lock(&m_textMutex);
    return m_wholeText;
}

// Integer division turns the level into the bubble's colour step; for example, 42 gives 8 and 4
// gives 0.
void TypeImp::recordingVol(int db) {
    // The capture thread reports; the bubble lives on the GUI thread.
    QMetaObject::invokeMethod(m_pDialog.get(), "setTextColor", Qt::QueuedConnection,
                              Q_ARG(int, db / 5));
}

bool TypeImp::startHandle() {
    {
        // The three buffers are cleared together under the lock, before the output setup and the
        // bubble, so the run starts with no text.
        QMutexLocker lock(&m_textMutex);
        m_typedText.clear();
        m_partialText.clear();
        m_wholeText.clear();
    }
    prepareOutput();
    // Kept for receiveText, which gives focus back to the main window only when the application
    // was active at start.
    m_appStateAtStart = QGuiApplication::applicationState();
    if (m_isTranslation && m_context && m_context->setting &&
        m_context->setting->translation_dialogMode) {
        m_transDialog->refreshI18n();
        // A dialog that is already showing keeps its place; only a hidden one is moved to the
        // corner of the cursor's screen.
        if (m_transDialog->isHidden()) {
            placeTranslationDialog();
            m_transDialog->show();
        }
    }
    m_pDialog->showBubble();
    return true;
}

void TypeImp::prepareOutput() {
    m_outputMode = m_context && m_context->setting ? m_context->setting->asr_typingOutputMode : 0;
    // Modes 1 and 3 type directly. Every other mode, including 0 when there is no setting, shows
    // the running text in the bubble.
    m_showInBubble = m_outputMode != 1 && m_outputMode != 3;
    m_pDialog->adjustPosition();
    // Cleared here too: a run whose finishing step was Enter never reached the step that
    // clears it, and the next run would type none of its partial results.
    m_isCustomJs = false;
    if (m_context && m_context->selectedAction) {
        const QString mark = m_context->selectedAction->mark;
        QLOG_DEBUG() << "m_context->actionMark:" << mark;
        // A WebJs or CustomJs action keeps the bubble off. Only CustomJs also stops partial
        // results from being typed.
        if (markHas(mark, "WebJs") || markHas(mark, "CustomJs"))
            m_showInBubble = false;
        if (markHas(mark, "CustomJs"))
            m_isCustomJs = true;
    }
}

void TypeImp::placeTranslationDialog() {
    // Uses the screen under the cursor, or the primary screen when there is none.
    QRect area;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        area = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        area = primary->availableGeometry();
    // Aligns the dialog's right edge with the work area's and leaves 100 pixels below it. For
    // example, with a work area of 0,0 to 1919,1039 and a 400 by 300 dialog, it lands at 1520,
    // 640.
    const QSize size = m_transDialog->size();
    // Absolute coordinates: a screen whose top is not 0 keeps the window on it.
    m_transDialog->move(area.right() - size.width() + 1, area.bottom() - size.height() - 99);
}

// Queued so that the result thread does not touch the widget; queued calls run in the order they
// were made.
void TypeImp::updateBubbleQueued(const QString& text) {
    QMetaObject::invokeMethod(m_pDialog.get(), "updateText", Qt::QueuedConnection,
                              Q_ARG(QString, text));
}

QSharedPointer<WorkData> TypeImp::messageHandle(QSharedPointer<WorkData> data) {
    QLOG_TRACE() << "TypeImp::messageHandle: ";
    // Only recognition results that carry a result are handled. Every path returns empty work
    // data, so nothing is passed on.
    if (!data || !data->checkType(NodeType_Asr) || !data->asrResult())
        return {};
    const AsrResult& r = *data->asrResult();

    // Translation typing types nothing from results here. Finals are translated and added to the
    // whole text, and partials are only kept for stop and receiveText.
    if (m_isTranslation) {
        if (r.isCorrectFinish) {
            translateFinalText(r.finishText);
            QMutexLocker lock(&m_textMutex);
            m_wholeText += r.finishText;
        } else {
            QMutexLocker lock(&m_textMutex);
            m_partialText = r.text;
        }
        return {};
    }

    const bool hasAction = m_context && m_context->selectedAction;
    if (r.isCorrectFinish) {
        QString oldText;
        QString whole;
        int isFinish = -1;
        // In mode 3 with an engine other than Google, the final is typed as plain new text, with
        // no replaced text and no finish flag.
        const bool plainMode3 = m_outputMode == 3 && !m_isGoogleEngine;
        {
            QMutexLocker lock(&m_textMutex);
            m_wholeText += r.finishText;
            whole = m_wholeText;
            // With assistant typing on, the final only adds to the whole text that stopHandle
            // relays later; the typed and partial buffers are left as they are.
            if (m_context && m_context->assistantTyping)
                return {};
            if (!m_showInBubble && !plainMode3) {
                // Without the bubble, the final replaces the partial already typed, so the
                // receiver gets that partial as the old text along with the result's finish flag.
                oldText = m_typedText;
                isFinish = r.isFinish;
            }
            m_typedText.clear();
            m_partialText.clear();
        }
        if (m_showInBubble) {
            // Shows the final, types it, then empties the bubble; the two queued updates keep this
            // order on the GUI thread.
            updateBubbleQueued(r.finishText);
            emit typingSignal(deviceKey(), r.finishText, QString(), whole, -1);
            updateBubbleQueued(QString());
            QLOG_TRACE() << "TypeImp::messageHandle: " << r.finishText;
        } else {
            emit typingSignal(deviceKey(), r.finishText, oldText, whole, isFinish);
            if (!plainMode3)
                QLOG_TRACE() << "TypeImp::messageHandle: " << r.finishText;
        }
        return {};
    }

    QString oldText;
    QString whole;
    {
        QMutexLocker lock(&m_textMutex);
        // Each partial replaces the previous one, and the previous one becomes the old text, so
        // the receiver can swap it for the new one.
        oldText = m_partialText;
        whole = m_wholeText;
        m_partialText = r.text;
        m_typedText = r.text;
    }
    if (m_showInBubble) {
        QLOG_DEBUG() << "m_pDialog->setText:" << r.text;
        updateBubbleQueued(r.text);
    } else if (!m_isCustomJs &&
               (m_outputMode == 1 || hasAction || (m_outputMode == 3 && m_isGoogleEngine))) {
        // Partials are typed only in mode 1, with a key action, or in mode 3 with Google, and
        // never while a CustomJs action holds the text.
        emit typingSignal(deviceKey(), r.text, oldText, whole, -1);
    }
    return {};
}

// Does nothing without a setting. In dialog mode the final text goes to the translation dialog;
// otherwise it is translated, and the translation is typed as both the new and the whole text.
void TypeImp::translateFinalText(const QString& text) {
    if (!m_context || !m_context->setting)
        return;
    if (m_context->setting->translation_dialogMode) {
        QMetaObject::invokeMethod(m_transDialog.get(), "setText", Qt::QueuedConnection,
                                  Q_ARG(QString, text));
        return;
    }
    // The languages and the key are read now, so a setting changed before the queued call runs
    // does not affect this sentence.
    const QString from = m_context->setting->translation_fromLanguage;
    const QString to = m_context->setting->translation_toLanguage;
    // Guards the callback: if this TypeImp is destroyed before the translation returns, nothing is
    // typed.
    QPointer<TypeImp> self(this);
    const QString key = deviceKey();
    // Queued onto this object's thread, so TranslationClient is called from there and not from the
    // result thread.
    QMetaObject::invokeMethod(
        this,
        [self, key, text, from, to] {
            TranslationClient::instance()->translate(
                text, from, to,
                [self, key](const QString& translation, int code, QString, QString) {
                    // A failure carries no translation to type.
                    if (!self || code != 0)
                        return;
                    emit self->typingSignal(key, translation, QString(), translation, -1);
                });
        },
        Qt::QueuedConnection);
}

// Types text sent by the translation dialog, using the finals plus the current partial as the
// whole text.
void TypeImp::receiveText(QString text) {
    if (m_appStateAtStart == Qt::ApplicationActive) {
        MainWindowOps* window = MainWindowOps::current();
        QWidget* view = window ? window->currentPageView() : nullptr;
        // Gives focus back to the main window's current page view before the text is typed.
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    }
    QString whole;
    {
        QMutexLocker lock(&m_textMutex);
        whole = m_wholeText + m_partialText;
    }
    emit typingSignal(deviceKey(), text, QString(), whole, -1);
}

bool TypeImp::stopHandle() {
    QLOG_TRACE() << "语音打字关闭对话框!!";
    m_pDialog->hideBubble();
    QString partial;
    bool noFinal = false;
    {
        QMutexLocker lock(&m_textMutex);
        partial = m_partialText;
        noFinal = m_wholeText.isEmpty();
    }
    // With Google and no final text yet, the last partial stands in as the final. It is typed when
    // the bubble was in use and translated in translation typing.
    const bool google = m_engineType == Engines::GOOGLE_ASR;
    if (!m_isTranslation && m_showInBubble) {
        m_pDialog->updateText(QString());
        if (google && noFinal)
            emit typingSignal(deviceKey(), partial, QString(), QString(), -1);
    }
    if (m_isTranslation && google && noFinal)
        translateFinalText(partial);

    KeyAction* action = m_context ? m_context->selectedAction : nullptr;
    QLOG_TRACE() << "m_context->selectedAction" << (action != nullptr);
    if (action) {
        const QString mark = action->mark;
        QLOG_DEBUG() << "mark:" << mark;
        // Tracks the web window, so a window closed during the delay is skipped.
        QPointer<WebWindow> window(action->window);
        // The device can go within the delay: the pin keeps its context, a retired one is left.
        auto pin = std::make_shared<ContextPin>(RunEnv::pin(m_context));
        QTimer::singleShot(kFinishDelayMs, this, [this, pin, mark, window] {
            if (!*pin || pin->retired()) {
                QLOG_DEBUG() << "Typing finish: the device is gone; its key action is dropped";
                m_isCustomJs = false;
                return;
            }
            DeviceContext* context = pin->get();
            // TypingEnter leaves the action selected.
            if (markHas(mark, "TypingEnter")) {
                emit typingEnterSignal(context->device ? context->device->key : QString());
            } else if (markHas(mark, "CustomJs")) {
                if (window)
                    window->sendCustomMessage();
                context->selectedAction = nullptr;
                m_isCustomJs = false;
            } else {
                context->selectedAction = nullptr;
            }
        });
    }
    if (m_context && m_context->assistantTyping) {
        auto pin = std::make_shared<ContextPin>(RunEnv::pin(m_context));
        // The bubble is emptied even when the device is gone; only the relay needs the context.
        QTimer::singleShot(kFinishDelayMs, this, [this, pin] {
            m_pDialog->updateText(QString());
            if (!*pin || pin->retired()) {
                QLOG_DEBUG() << "Typing finish: the device is gone; its text is not relayed";
                return;
            }
            DeviceContext* context = pin->get();
            context->assistantTyping = false;
            const QString text = wholeText();
            // Model codes 22, 1058 and 2147 get the text by HTTP, and 40 gets it by UDP; any other
            // model gets nothing. The assistant flag is cleared in every case.
            const int model = context->device ? context->device->modelCode() : 0;
            if (model == 22 || model == 1058 || model == 2147)
                postVoiceText(text);
            else if (model == 40)
                sendUdpText(text);
        });
    }
    QLOG_DEBUG() << "stopHandle";
    return true;
}

QByteArray TypeImp::voiceTextBody(const QString& text, const QString& serial) {
    const QJsonObject body{{QStringLiteral("cmd"), QStringLiteral("voicetext")},
                           {QStringLiteral("data"), text},
                           {QStringLiteral("snr"), serial}};
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

QByteArray TypeImp::udpTextDatagram(const QString& text) {
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("type"), 1}})
            .toJson(QJsonDocument::Indented);
    // The indented UTF-8 JSON is decoded back to text and re-encoded in GBK. An empty result tells
    // sendUdpText that the codec is missing.
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->fromUnicode(QString::fromUtf8(json)) : QByteArray();
}

void TypeImp::postVoiceText(const QString& text) {
    // The serial is empty when there is no device.
    const QString serial = m_context && m_context->device ? m_context->device->serial() : QString();
    // Posts to the partner's HTTP API on the loopback relay port; the reply is handled and freed
    // in replyFinished.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(kRelayHttpPort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_networkManager->post(request, voiceTextBody(text, serial));
}

void TypeImp::replyFinished(QNetworkReply* reply) {
    if (!reply)
        return;
    // Logs the parsed answer or the error; an answer that is not JSON logs as an empty object.
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        QLOG_DEBUG() << "voice post result: " << object;
    } else {
        QLOG_DEBUG() << reply->errorString();
    }
    // Every reply is freed here, on success or failure, since the manager does not delete its
    // replies.
    reply->deleteLater();
}

void TypeImp::sendUdpText(const QString& text) {
    const QByteArray datagram = udpTextDatagram(text);
    if (datagram.isEmpty()) {
        QLOG_WARN() << "No GBK text codec: the voice text is not sent to the partner application";
        return;
    }
    // Sends one datagram to the IPv4 loopback address on kRelayUdpPort.
    m_udpSocket->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), kRelayUdpPort);
    // The log rebuilds the same JSON as readable UTF-8 rather than printing the GBK bytes.
    QLOG_DEBUG() << QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("text"), text},
                                                                {QStringLiteral("type"), 1}})
                                          .toJson(QJsonDocument::Indented)) +
                        QStringLiteral(" Data sent to UDP server.");
}
