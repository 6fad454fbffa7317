// The meeting's two chains: building their objects, a new engine per start, linking and
// starting them.
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "form/floating/RecordVolumeDialog.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"

namespace {

// Function-local static so the seam is built on first use; it stays empty until a test installs a
// factory, and makeEngine then falls back to the engine helper.
SpeakerFuncImpl::EngineFactory& engineFactory() {
    static SpeakerFuncImpl::EngineFactory factory;
    return factory;
}
SpeakerFuncImpl::BindingLookup& bindingLookup() {
    static SpeakerFuncImpl::BindingLookup lookup;
    return lookup;
}

// Uses the installed factory when it holds a target, else the engine helper; either may return
// null, which refreshEngine treats as no engine.
IAsrEngine* makeEngine(Languages::LanguageSetting* binding) {
    if (engineFactory())
        return engineFactory()(binding);
    return AsrEngineHelper::createEngine(binding);
}

// Same pattern as makeEngine: a test lookup when set, else the process's ASR language list
// searched by the device's language-and-accent key.
Languages::LanguageSetting* findBinding(const QString& key) {
    if (bindingLookup())
        return bindingLookup()(key);
    return RunEnv::languages()->findSetting(Engines::ASR, key);
}

} // namespace

// Moving in an empty function clears the seam, because makeEngine tests the function before
// calling it.
void SpeakerFuncImpl::setEngineFactory(EngineFactory factory) {
    engineFactory() = std::move(factory);
}

void SpeakerFuncImpl::setBindingLookup(BindingLookup lookup) {
    bindingLookup() = std::move(lookup);
}

// Builds one transcript handler for a role ("Me" or "Others") and wires its text, translation,
// volume and chat-list output to this object.
QSharedPointer<ChatImp> SpeakerFuncImpl::makeChat(const QString& role) {
    // Deleted on its own thread's event loop: a result may still be on its way through it.
    QSharedPointer<ChatImp> chat(new ChatImp(role), &QObject::deleteLater);
    chat->setContext(m_context);
    // The callback captures the raw this pointer, so messages from the handler land in showMessage
    // of this meeting function.
    chat->setMessageCallback(
        [this](const QString& message, const QString& text) { showMessage(message, text); });
    // Queued: the slot runs later on this object's thread through its event loop, not on the
    // thread that emitted.
    connect(chat.data(), &ChatImp::text, this, &SpeakerFuncImpl::subtitle_showText,
            Qt::QueuedConnection);
    connect(chat.data(), &ChatImp::finishText, this, &SpeakerFuncImpl::updateText,
            Qt::QueuedConnection);
    connect(chat.data(), &ChatImp::translatedText, this,
            &SpeakerFuncImpl::subtitle_showTranslatedText, Qt::QueuedConnection);
    connect(chat.data(), &ChatImp::recordingVol, m_volumeDialog.get(),
            &RecordVolumeDialog::recordingVol);
    // Signal-to-signal connection: the handler's chat list is re-emitted as this object's chatList
    // signal.
    connect(chat.data(), &ChatImp::chats, this, &SpeakerFuncImpl::chatList);
    return chat;
}

// Resolves the device, binds it as context, registers this object as its speakerFunc, then builds
// the computer-audio chain only when chat is enabled and always builds the microphone chat node.
void SpeakerFuncImpl::setSpeakerStream() {
    // The dispatcher's device is the one its record node captures for.
    if (m_pRecordNode) {
        auto* handler = dynamic_cast<RecordWorkHandler*>(m_pRecordNode->handler().data());
        // When the handler is not a RecordWorkHandler, m_recordDevice keeps whatever an earlier
        // call set.
        if (handler)
            m_recordDevice = dynamic_cast<RecordDeviceAdapter*>(handler->device());
    }
    DeviceContext* device = m_recordDevice ? m_recordDevice->context() : nullptr;
    if (!device)
        device = RunEnv::currentDevice;
    if (!device) {
        QLOG_ERROR() << "The meeting function has no device: no chains are built";
        return;
    }
    setContext(device);
    device->speakerFunc = this;
    QLOG_DEBUG() << "SpeakerFuncImpl::setSpeakerStream!!";

    // Read after setContext, so the setting comes from the device just bound.
    if (chatEnabled())
        buildSpeakerChain();

    m_recordChat = makeChat(QStringLiteral("Me"));
    m_pRecordChatNode =
        QSharedPointer<WorkNode>::create(QStringLiteral("Node RecordChat"), m_recordChat);
}

// The capture object feeds a SpeakerWorkHandler on a new head node; the callback starts with an
// empty record status, which startChain later sets to m_speakerChat.
void SpeakerFuncImpl::buildSpeakerChain() {
    m_audioSpeaker = std::make_unique<AudioSpeaker>(m_context);
    auto handler = QSharedPointer<SpeakerWorkHandler>::create(m_audioSpeaker.get());
    auto node = AsynWorkNodePointer::create(QStringLiteral("Node Start&Speaker"), handler);
    m_speakerCallback =
        std::make_unique<SpeakerCallback>(node, QSharedPointer<IRecordStatus>(), m_context);
    // The capture gets a raw pointer; m_speakerCallback owns the callback.
    m_audioSpeaker->setCallback(m_speakerCallback.get());
    m_pSpeakerNode = node;
    m_speakerChat = makeChat(QStringLiteral("Others"));
    m_pSpeakerChatNode =
        QSharedPointer<WorkNode>::create(QStringLiteral("Node SpeakerChat"), m_speakerChat);
}

// Replaces the recognition stage after `head`: detach it, look up the device's language binding,
// make a new engine and node, and link that node back under `head`.
bool SpeakerFuncImpl::refreshEngine(const AsynWorkNodePointer& head,
                                    QSharedPointer<IAsrEngine>& engine,
                                    AsynWorkNodePointer& asrNode, const char* label) {
    // Done first, so on failure `head` is left with no recognition node rather than the old one.
    head->clearNextNodes();
    const ContextPin pin = device();
    // An empty key when the device is gone or has no setting.
    const QString key = pin && pin->setting ? pin->setting->asr_languageAndAccent : QString();
    QLOG_DEBUG() << "refreshAsrEngine: " << key;
    Languages::LanguageSetting* binding = findBinding(key);
    // A binding to an engine the list lacks, or of a type no engine serves, is no binding.
    IAsrEngine* made = binding && binding->engine ? makeEngine(binding) : nullptr;
    if (!made) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return false;
    }
    // The old engine goes (deferred) with the old recognition node that holds it.
    engine = QSharedPointer<IAsrEngine>(made, &QObject::deleteLater);
    engine->setContext(m_context);
    // Written through the reference, so the member node (m_pAsrNode or m_pSpeakerAsrNode) now
    // names the new node.
    asrNode = AsynWorkNodePointer::create(QStringLiteral("Node ASR"),
                                          QSharedPointer<AsrHandler>::create(engine));
    // The engine owns its callback, so the adapter lives exactly as long as this node's engine.
    engine->setCallback(new AsrCallbackAdapter(asrNode, m_context));
    head->addNextNode(asrNode);
    QLOG_DEBUG() << label << "refreshAsrEngine: " << key << " is setuped.";
    return true;
}

bool SpeakerFuncImpl::refreshRecordAsrEngine() {
    // Needs both a bound device and a record node; otherwise reports failure without touching the
    // chain.
    if (!m_context || !m_pRecordNode)
        return false;
    return refreshEngine(m_pRecordNode, m_recordAsrEngine, m_pAsrNode, "record");
}

bool SpeakerFuncImpl::refreshSpeakerAsrEngine() {
    // With chat disabled there is no computer-audio chain to prepare, so this counts as ready.
    if (!chatEnabled())
        return true;
    if (!m_pSpeakerNode)
        return false;
    return refreshEngine(m_pSpeakerNode, m_speakerAsrEngine, m_pSpeakerAsrNode, "speaker");
}

// Refreshes the chain's engine, links its recognition node to its chat node alone, gives the chat
// as record status to the capture callback, then starts the head node; on a failed refresh it
// shows a toast and starts nothing.
bool SpeakerFuncImpl::startChain(bool speaker) {
    const bool ready = speaker ? refreshSpeakerAsrEngine() : refreshRecordAsrEngine();
    if (!ready) {
        QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
        DeviceServices::instance().showToast(
            1, TUI::tr("识别模块创建失败，请检查语言是否设置正确!"), 2000);
        return false;
    }
    if (speaker) {
        // Clearing first leaves the chat node as the recognition node's only next node, however
        // often a chain is started.
        m_pSpeakerAsrNode->clearNextNodes();
        m_pSpeakerAsrNode->addNextNode(m_pSpeakerChatNode);
        m_speakerCallback->setRecordStatus(m_speakerChat);
        m_pSpeakerNode->start();
        QLOG_DEBUG() << "SpeakerFunc start!";
        return true;
    }
    m_pAsrNode->clearNextNodes();
    m_pAsrNode->addNextNode(m_pRecordChatNode);
    // The record status is set only when the capture's callback is a RecordCallbackAdapter.
    if (m_recordDevice) {
        if (auto* adapter = dynamic_cast<RecordCallbackAdapter*>(m_recordDevice->callback()))
            adapter->setRecordStatus(m_recordChat);
    }
    m_pRecordNode->start();
    QLOG_DEBUG() << "recordFunc start!";
    return true;
}

// Thin entry points that pick the chain for startChain: false selects the microphone chain, true
// the computer-audio chain.
bool SpeakerFuncImpl::startRecordFunc() {
    return startChain(false);
}

bool SpeakerFuncImpl::startSpeakerFunc() {
    return startChain(true);
}
