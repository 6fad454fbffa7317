// Key resolution of the smart mouse: the mouse's own key reports, the keyboard keys it sends
// through the system-message listener, and the search and AI keys' functions.

#include "device/mouse/common/MouseDevice.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QDebug>
#include <QReadLocker>

namespace {

using Keys = MouseKeyTable;

// An alias for the AI-page function that clickKeyFunction compares against.
constexpr int kOpenAiView = HM_AiPage;
// The function number that is handled here by startSearchKey and stopSearchKey instead of being
// emitted.
constexpr int kSearchKey = 23;
// How long, in milliseconds, resolveBasicKey's usage hints stay shown.
constexpr int kBasicToastMSecs = 3000;

} // namespace

// 0 when there is no context or no device.
int MouseDevice::hardwareModel() const {
    return m_context && m_context->device ? m_context->device->modelCode() : 0;
}

ProductInfo* MouseDevice::productRecord() const {
    if (!m_context)
        return nullptr;
    // Same preference as the other file's productOf: productInfo first, then product.
    return m_context->productInfo ? m_context->productInfo : m_context->product;
}

// The product is searched by name on every call, so a reloaded product is seen from the next key
// onwards.
KeyAction* MouseDevice::searchAction() const {
    ProductInfo* product = productRecord();
    if (!product)
        return nullptr;
    QReadLocker lock(&ProductInfo::dataLock());
    return product->findKeyAction(QStringLiteral("searchClick"));
}

bool MouseDevice::hasKeyActions() const {
    ProductInfo* product = productRecord();
    if (!product)
        return false;
    QReadLocker lock(&ProductInfo::dataLock());
    return !product->keyActions.empty();
}

// The key mutex is held throughout, and the wait's resolveHeldKey re-enters it. Order: zero clicks
// and a cloud desktop in front end here, keyboard keys go to the shortcut settings, and mouse
// reports are remapped and then resolved. Always returns false, including after a logged
// exception.
bool MouseDevice::resolveKey(const KeyEvent& event) {
    try {
        std::lock_guard<std::recursive_mutex> lock(m_keyMutex);
        // Keyboard keys are logged only once they matched (below): the keyboard hook passes
        // every key typed on other devices too.
        if (event.source != 1) {
            QLOG_TRACE() << "resolveKey value = " << keyStatusText(event);
        }
        if (event.clickCount < 1)
            return false;
        const DeviceServices& services = DeviceServices::instance();
        // A missing service counts as no cloud desktop in front.
        if (services.cloudDesktopInFront && services.cloudDesktopInFront())
            return false;
        if (event.source == 1) {
            // The match result is ignored; a keyboard key always returns false from here.
            resolveShortcutKey(event);
            return false;
        }
        int key = event.key;
        if (!remapKey(key))
            return false;
        // A clickCount of 1 is a first report; higher counts are repeats and carry the interval
        // since the previous one.
        if (event.clickCount == 1)
            resolveSingleReport(key);
        else
            resolveRepeatedReport(key, event.clickIntervel);
        // Compares the remapped key, so a TR click runs its click function in addition to whatever
        // its table row did above.
        if (key == Keys::kTrClick)
            clickKeyFunction(trKeyFunction(true), QStringLiteral("M Start"));
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

// Example on a long-press model: M goes down, no long press is set, so a wait starts and the key
// is swallowed. A release after 200 ms cancels the wait and becomes kAiClick. A hold past the wait
// sets is_longPress and resolves the held key, and the later release becomes kAiLongUp.
bool MouseDevice::remapKey(int& key) {
    const MouseKeyTable keys(hardwareModel());
    // Each row is applied once to the key as it stands; what a row produces is not remapped
    // again by that row.
    if (keys.waitsForLongPress()) {
        QLOG_TRACE() << "resolveKey value = "
                     << QStringLiteral("%1").arg(key, 2, 16, QLatin1Char('0'));
        switch (key) {
        case Keys::kAiLongDown:
            key = Keys::kMLongDown;
            break;
        case Keys::kAiLongUp:
            key = Keys::kMLongUp;
            break;
        case Keys::kMLongDown:
            // A down that arrives with is_longPress already set is the wait's own resolution, and
            // it passes on as kAiLongDown.
            if (!is_longPress) {
                startPressTimer();
                qDebug() << "m_pressTimer->start();";
                return false;
            }
            key = Keys::kAiLongDown;
            break;
        case Keys::kMLongUp: {
            cancelPressTimer();
            // exchange consumes the flag, so the next press starts with no long press recorded.
            const bool longPress = is_longPress.exchange(false);
            QLOG_DEBUG() << "is_longPress :" << longPress;
            key = longPress ? Keys::kAiLongUp : Keys::kAiClick;
            break;
        }
        case Keys::kAiClick: {
            // With typing, translation typing or voice search as the M function, the click is
            // swallowed; any other function is treated as an M release.
            const int function = currentMKeyFunction();
            if (function == HM_Typing || function == HM_TransTyping || function == HM_VoiceSearch)
                return false;
            key = Keys::kMLongUp;
            break;
        }
        default:
            break;
        }
    }
    return keys.remap(key);
}

// Function 23 runs the search key locally; every other function is emitted as an on request.
void MouseDevice::pressedKeyFunction(int function, const QString& text) {
    if (function == kSearchKey)
        startSearchKey();
    else
        emitFunction(PelorinActionType(function), Flag_On, text);
}

void MouseDevice::releasedKeyFunction(int function, const QString& text) {
    if (function == kSearchKey)
        stopSearchKey();
    else
        emitFunction(PelorinActionType(function), Flag_Off, text);
}

// Translates a table row into the function configured for it; None, or any row not listed, gives
// 0.
int MouseDevice::keyFunction(MouseKeyTable::Function function) {
    using Function = MouseKeyTable::Function;
    switch (function) {
    case Function::VoiceLong:
        return voiceKeyFunction(false);
    case Function::VoiceShort:
        return voiceKeyFunction(true);
    case Function::AiLong:
        return aiKeyFunction(false);
    case Function::AiShort:
        return aiKeyFunction(true);
    case Function::TrLong:
        return trKeyFunction(false);
    case Function::MLong: {
        // With mKeyShortClick set, a long M press reads the click list, otherwise the currently
        // selected function.
        const ProductInfo* product = productRecord();
        bool shortClick = false;
        if (product) {
            QReadLocker lock(&ProductInfo::dataLock());
            shortClick = product->mKeyShortClick;
        }
        return shortClick ? mKeyFunctions(false) : currentMKeyFunction();
    }
    case Function::MShort:
        return mKeyFunctions(true);
    case Function::None:
        break;
    }
    return 0;
}

void MouseDevice::clickKeyFunction(int function, const QString& text) {
    if (function == kOpenAiView)
        openAiView();
    else
        emitFunction(PelorinActionType(function), Flag_Off, text);
}

// Badge emits the row's text as key status. Press and Release run the function with the row's
// text. ShortPress and ShortRelease handle only chat and typing, and Click goes through
// clickKeyFunction.
void MouseDevice::resolveSingleReport(int key) {
    using Step = MouseKeyTable::Step;
    const MouseKeyTable::Report report = MouseKeyTable::singleReport(key);
    const QString text = QString::fromLatin1(report.text);
    switch (report.step) {
    case Step::Badge:
        emitFunction(HM_MouseKeyStatus, Flag_Off, text);
        break;
    case Step::Press:
    case Step::Release: {
        const int function = keyFunction(report.function);
        // Function 23 is not logged here, because startSearchKey and stopSearchKey log for
        // themselves.
        if (report.log && function != kSearchKey) {
            QLOG_DEBUG() << report.log << function;
        }
        if (report.step == Step::Press)
            pressedKeyFunction(function, text);
        else
            releasedKeyFunction(function, text);
        break;
    }
    case Step::ShortPress: {
        const int function = keyFunction(report.function);
        // Any function whose remainder modulo 1000 equals HM_Typing starts plain typing; for
        // example, HM_Typing + 1000 does.
        if (function == HM_Chat)
            startChat();
        else if (function % 1000 == HM_Typing)
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        break;
    }
    case Step::ShortRelease: {
        const int function = keyFunction(report.function);
        if (function == HM_Chat) {
            QLOG_DEBUG() << "stop chating";
            emitFunction(HM_Chat, Flag_Off, QStringLiteral("Stop Chating"));
        } else if (function % 1000 == HM_Typing) {
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        }
        break;
    }
    case Step::Click:
        clickKeyFunction(keyFunction(report.function), text);
        break;
    case Step::None:
        break;
    }
}

// Only the two click keys and the two function-step keys act on repeats. For the step keys, an
// interval of 300 ms steps the function while 700 ms does nothing.
void MouseDevice::resolveRepeatedReport(int key, int interval) {
    switch (key) {
    case Keys::kAiClick:
    case Keys::kMClick:
        // Clicks act on every report, the long-press keys only on the first.
        resolveSingleReport(key);
        break;
    case MouseKeyTable::kNextFunctionKey:
    case MouseKeyTable::kPreviousFunctionKey:
        if (interval < kSwitchIntervalMSecs)
            switchMKeyFunction(key);
        break;
    default:
        break;
    }
}

void MouseDevice::startChat() {
    // The flags are printed in binary, padded with spaces to a width of 10.
    const int flags = MouseKeyTable::chatFlags(m_context ? m_context->setting : nullptr);
    QLOG_DEBUG() << "start chating"
                 << ", flags -  " << QStringLiteral("%1").arg(flags, 10, 2, QLatin1Char(' '));
    emitFunction(HM_Chat, PelorinFunctionFlags(flags), QStringLiteral("Start Chating"));
}

// In order: the search action's page, the key chord, the type-2 notice, and then the AI view,
// which is queued only when the product has no key actions at all.
void MouseDevice::openAiView() {
    KeyAction* action = searchAction();
    if (action)
        openKeyActionPage(action, false);
    const MouseKeyTable keys(hardwareModel());
    if (keys.hasAssistantChord())
        sendAssistantChord();
    if (keys.hasAssistantNotice())
        sendUdpNotice(2);
    if (!hasKeyActions())
        queueAiView(true);
}

void MouseDevice::startSearchKey() {
    KeyAction* action = searchAction();
    const MouseKeyTable keys(hardwareModel());
    if (!action) {
        // On assistant models, typing is flagged for the assistant program; otherwise a product
        // with key actions starts a voice search, and one without may first queue the AI view.
        if (keys.hasAssistantChord() || keys.hasAssistantNotice()) {
            // The typing handler keeps the text back for the assistant program.
            m_context->assistantTyping = true;
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        } else if (hasKeyActions()) {
            emitFunction(HM_VoiceSearch, Flag_On, QStringLiteral("Start VoiceSearch"));
        } else {
            const ProductInfo* product = productRecord();
            bool aiPage = false;
            if (product) {
                QReadLocker lock(&ProductInfo::dataLock());
                aiPage = product->longPressAiToAiPage;
            }
            if (aiPage)
                queueAiView(true);
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        }
        return;
    }
    QLOG_DEBUG() << "context->selectedAction = action";
    // Translation models start translation typing and open no page.
    if (keys.translatesOnSearchKey()) {
        emitFunction(HM_TransTyping, Flag_On, QStringLiteral("Start Translation Typing"));
        return;
    }
    openKeyActionPage(action, true);
    emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
}

void MouseDevice::stopSearchKey() {
    const KeyAction* action = searchAction();
    const MouseKeyTable keys(hardwareModel());
    // The release texts repeat the press's; the dispatcher acts on the flags.
    if (!action) {
        // These branches mirror startSearchKey's so a release stops what the press started,
        // provided the product did not change in between.
        if (keys.hasAssistantChord() || keys.hasAssistantNotice())
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        else if (hasKeyActions())
            emitFunction(HM_VoiceSearch, Flag_Off, QStringLiteral("Start VoiceSearch"));
        else
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Start Typing"));
        return;
    }
    if (keys.translatesOnSearchKey())
        emitFunction(HM_TransTyping, Flag_Off, QStringLiteral("Stop Translation Typing"));
    else
        emitFunction(HM_Typing, Flag_Off, QStringLiteral("Start Typing"));
}

// A voice or translation hint shows a toast and emits nothing; a negative action does nothing at
// all. Always returns false.
bool MouseDevice::resolveBasicKey(const KeyEvent& event) {
    auto hint = [](const char* key, const char* text) {
        if (DeviceServices::instance().showToast)
            DeviceServices::instance().showToast(
                0, LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text)),
                kBasicToastMSecs);
    };
    const MouseKeyTable::BasicReport report = MouseKeyTable::basicReport(event.key);
    if (report.hint == MouseKeyTable::BasicReport::VoiceHint)
        hint("i18n_Voice_Button", "长按说话，松开将语音转录为文字");
    else if (report.hint == MouseKeyTable::BasicReport::TranslationHint)
        hint("i18n_Translation_Button", "长按说话，松开翻译成指定外语");
    else if (report.action >= 0)
        emitFunction(PelorinActionType(report.action), report.on ? Flag_On : Flag_Off,
                     QString::fromLatin1(report.text));
    return false;
}

// Does what the end of runPressWait does, but without the pin and press-number checks.
void MouseDevice::onTimeout() {
    std::lock_guard<std::recursive_mutex> keys(m_keyMutex);
    is_longPress = true;
    resolveHeldKey();
}

void MouseDevice::resolveHeldKey() {
    qDebug() << "onTimeout";
    // A synthetic first report of kLongPressKey; any field not set here keeps its KeyEvent
    // default.
    KeyEvent event;
    event.clickCount = 1;
    event.key = kLongPressKey;
    resolveKey(event);
}

bool MouseDevice::resolveShortcutKey(const KeyEvent& event) {
    const int qtKey = MouseKeyTable::qtKey(event.key);
    if (qtKey == 0)
        return false;
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return false;
    // The first matching shortcut wins, and later ones are not tried.
    for (const MouseKeyTable::Shortcut& shortcut : MouseKeyTable::shortcuts(*setting)) {
        if (!MouseKeyTable::matchesShortcut(shortcut.text, qtKey))
            continue;
        // Logged only once it matched: the keyboard hook passes every key typed elsewhere.
        QLOG_TRACE() << "resolveKey value = " << keyStatusText(event);
        bool start = event.KeyPressStatus == 1;
        // For typing shortcuts, status 0 toggles against m_isTyping. Voice search starts only on
        // status 1; for example, status 0 stops it.
        if (shortcut.action != HM_VoiceSearch && event.KeyPressStatus == 0)
            start = !m_isTyping;
        setTyping(PelorinActionType(shortcut.action), start, QString::fromLatin1(shortcut.start),
                  QString::fromLatin1(shortcut.stop));
        return true;
    }
    return false;
}
