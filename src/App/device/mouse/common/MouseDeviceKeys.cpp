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
#include <QKeySequence>
#include <QReadLocker>

namespace {

// Key codes of the mouse's reports.
enum MouseKey : int {
    kBadgeSearch = 0x1D,
    kBadgeTyping = 0x1E,
    kBadgeTranslation = 0x1F,
    kVoiceLongDown = 0x21,
    kVoiceLongUp = 0x22,
    kAiLongDown = 0x23,
    kAiLongUp = 0x24,
    kTrLongDown = 0x25,
    kTrLongUp = 0x26,
    kMLongDown = 0x27,
    kMLongUp = 0x28,
    kVoiceShortDown = 0x31,
    kVoiceShortUp = 0x32,
    kVoiceHint = 0x40,
    kAiClick = 0x41,
    kTrClick = 0x42,
    kMClick = 0x43,
};

constexpr int kOpenAiView = HM_AiPage;
constexpr int kSearchKey = 23;
constexpr int kBasicToastMSecs = 3000;

bool isAssistantModel(int model) {
    return model == 22 || model == 1058 || model == 2147;
}

} // namespace

int MouseDevice::hardwareModel() const {
    return m_context && m_context->device ? m_context->device->modelCode() : 0;
}

ProductInfo* MouseDevice::productRecord() const {
    if (!m_context)
        return nullptr;
    return m_context->productInfo ? m_context->productInfo : m_context->product;
}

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
        if (services.cloudDesktopInFront && services.cloudDesktopInFront())
            return false;
        if (event.source == 1) {
            resolveShortcutKey(event);
            return false;
        }
        int key = event.key;
        if (!remapKey(key))
            return false;
        if (event.clickCount == 1)
            resolveSingleReport(key);
        else
            resolveRepeatedReport(key, event.clickIntervel);
        if (key == kTrClick) {
            const int function = trKeyFunction(true);
            if (function == kOpenAiView)
                openAiView();
            else
                emitFunction(PelorinActionType(function), Flag_Off, QStringLiteral("M Start"));
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool MouseDevice::remapKey(int& key) {
    const int model = hardwareModel();
    // Each row is applied once to the key as it stands; what a row produces is not remapped
    // again by that row.
    if (model == 18 || model == 19) {
        QLOG_TRACE() << "resolveKey value = "
                     << QStringLiteral("%1").arg(key, 2, 16, QLatin1Char('0'));
        switch (key) {
        case kAiLongDown:
            key = kMLongDown;
            break;
        case kAiLongUp:
            key = kMLongUp;
            break;
        case kMLongDown:
            if (!is_longPress) {
                startPressTimer();
                qDebug() << "m_pressTimer->start();";
                return false;
            }
            key = kAiLongDown;
            break;
        case kMLongUp: {
            cancelPressTimer();
            const bool longPress = is_longPress.exchange(false);
            QLOG_DEBUG() << "is_longPress :" << longPress;
            key = longPress ? kAiLongUp : kAiClick;
            break;
        }
        case kAiClick: {
            const int function = currentMKeyFunction();
            if (function == HM_Typing || function == HM_TransTyping || function == HM_VoiceSearch)
                return false;
            key = kMLongUp;
            break;
        }
        default:
            break;
        }
    }
    if (model == 265 || model == 281 || model == 295) {
        switch (key) {
        case kAiLongDown:
            key = kMLongDown;
            break;
        case kAiLongUp:
            key = kMLongUp;
            break;
        case kTrLongDown:
            key = kAiLongDown;
            break;
        case kTrLongUp:
            key = kAiLongUp;
            break;
        case kAiClick:
            key = kMClick;
            break;
        case kTrClick:
            key = kAiClick;
            break;
        default:
            break;
        }
    }
    if (model == 280) {
        if (key == kAiLongDown)
            key = kMLongDown;
        else if (key == kAiLongUp)
            key = kMLongUp;
        else if (key == kAiClick)
            key = kMClick;
    }
    if (model == 1056 || model == 1057)
        key = remapKeyCode(key);
    if (model == 1096 && (key == kMLongDown || key == kMLongUp))
        return false;
    return true;
}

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

void MouseDevice::resolveSingleReport(int key) {
    auto mLongFunction = [this] {
        const ProductInfo* product = productRecord();
        bool shortClick = false;
        if (product) {
            QReadLocker lock(&ProductInfo::dataLock());
            shortClick = product->mKeyShortClick;
        }
        return shortClick ? mKeyFunctions(false) : currentMKeyFunction();
    };
    switch (key) {
    case kBadgeSearch:
        emitFunction(HM_MouseKeyStatus, Flag_Off, QStringLiteral("voice_search"));
        break;
    case kBadgeTyping:
        emitFunction(HM_MouseKeyStatus, Flag_Off, QStringLiteral("voice_typing"));
        break;
    case kBadgeTranslation:
        emitFunction(HM_MouseKeyStatus, Flag_Off, QStringLiteral("voice_trans"));
        break;
    case kVoiceLongDown:
        pressedKeyFunction(voiceKeyFunction(false), QStringLiteral("Start Typing"));
        break;
    case kVoiceLongUp:
        releasedKeyFunction(voiceKeyFunction(false), QStringLiteral("Stop Typing"));
        break;
    case kAiLongDown:
        pressedKeyFunction(aiKeyFunction(false), QStringLiteral("Start AI Typing"));
        break;
    case kAiLongUp:
        releasedKeyFunction(aiKeyFunction(false), QStringLiteral("Stop AI Typing"));
        break;
    case kTrLongDown:
        pressedKeyFunction(trKeyFunction(false), QStringLiteral("Start Translation Typing"));
        break;
    case kTrLongUp:
        releasedKeyFunction(trKeyFunction(false), QStringLiteral("Stop Translation Typing"));
        break;
    case kMLongDown: {
        const int function = mLongFunction();
        if (function != kSearchKey) {
            QLOG_DEBUG() << "start M functionType : " << function;
        }
        pressedKeyFunction(function, QStringLiteral("M Start"));
        break;
    }
    case kMLongUp: {
        const int function = mLongFunction();
        if (function != kSearchKey) {
            QLOG_DEBUG() << "stop M functionType : " << function;
        }
        // The release keeps the press's text; the flags say what it is.
        releasedKeyFunction(function, QStringLiteral("M Start"));
        break;
    }
    case kVoiceShortDown: {
        const int function = voiceKeyFunction(true);
        if (function == HM_Chat)
            startChat();
        else if (function % 1000 == HM_Typing)
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        break;
    }
    case kVoiceShortUp: {
        const int function = voiceKeyFunction(true);
        if (function == HM_Chat) {
            QLOG_DEBUG() << "stop chating";
            emitFunction(HM_Chat, Flag_Off, QStringLiteral("Stop Chating"));
        } else if (function % 1000 == HM_Typing) {
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        }
        break;
    }
    case kAiClick: {
        const int function = aiKeyFunction(true);
        if (function == kOpenAiView)
            openAiView();
        else
            emitFunction(PelorinActionType(function), Flag_Off, QStringLiteral("M Start"));
        break;
    }
    case kMClick: {
        const int function = mKeyFunctions(true);
        if (function == kOpenAiView)
            openAiView();
        else
            emitFunction(PelorinActionType(function), Flag_Off, QStringLiteral("M Stop"));
        break;
    }
    default:
        break;
    }
}

void MouseDevice::resolveRepeatedReport(int key, int interval) {
    switch (key) {
    case kAiClick:
    case kMClick:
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
    const BaseSetting* setting = m_context ? m_context->setting : nullptr;
    int flags = Flag_On | Flag_Asr;
    if (!setting || !setting->double_subtitle_ui_disable)
        flags |= Flag_Subtitle;
    if (!setting || !setting->double_subtitle_ui_trans_disable)
        flags |= Flag_Translate;
    QLOG_DEBUG() << "start chating"
                 << ", flags -  " << QStringLiteral("%1").arg(flags, 10, 2, QLatin1Char(' '));
    emitFunction(HM_Chat, PelorinFunctionFlags(flags), QStringLiteral("Start Chating"));
}

void MouseDevice::openAiView() {
    KeyAction* action = searchAction();
    if (action)
        openKeyActionPage(action, false);
    const int model = hardwareModel();
    if (isAssistantModel(model))
        sendAssistantChord();
    if (model == 40)
        sendUdpNotice(2);
    if (!hasKeyActions())
        queueAiView(true);
}

void MouseDevice::startSearchKey() {
    KeyAction* action = searchAction();
    const int model = hardwareModel();
    if (!action) {
        if (isAssistantModel(model) || model == 40) {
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
    if (model == 18) {
        emitFunction(HM_TransTyping, Flag_On, QStringLiteral("Start Translation Typing"));
        return;
    }
    openKeyActionPage(action, true);
    emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
}

void MouseDevice::stopSearchKey() {
    const KeyAction* action = searchAction();
    const int model = hardwareModel();
    // The release texts repeat the press's; the dispatcher acts on the flags.
    if (!action) {
        if (isAssistantModel(model) || model == 40)
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop Typing"));
        else if (hasKeyActions())
            emitFunction(HM_VoiceSearch, Flag_Off, QStringLiteral("Start VoiceSearch"));
        else
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Start Typing"));
        return;
    }
    if (model == 18)
        emitFunction(HM_TransTyping, Flag_Off, QStringLiteral("Stop Translation Typing"));
    else
        emitFunction(HM_Typing, Flag_Off, QStringLiteral("Start Typing"));
}

bool MouseDevice::resolveBasicKey(const KeyEvent& event) {
    auto hint = [](const char* key, const char* text) {
        if (DeviceServices::instance().showToast)
            DeviceServices::instance().showToast(
                0, LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text)),
                kBasicToastMSecs);
    };
    switch (event.key) {
    case kVoiceLongDown:
        emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        break;
    case kVoiceLongUp:
        emitFunction(HM_Typing, Flag_Off, QStringLiteral("Start Typing"));
        break;
    case kAiLongDown:
    case kAiLongUp:
    case kTrLongDown:
    case kAiClick:
        emitFunction(HM_TransTyping, Flag_On, QStringLiteral("Start Translation Typing"));
        break;
    case kTrLongUp:
        emitFunction(HM_TransTyping, Flag_Off, QStringLiteral("Stop Translation Typing"));
        break;
    case kVoiceShortDown:
    case kVoiceShortUp:
    case kVoiceHint:
        hint("i18n_Voice_Button", "长按说话，松开将语音转录为文字");
        break;
    case kTrClick:
        hint("i18n_Translation_Button", "长按说话，松开翻译成指定外语");
        break;
    default:
        break;
    }
    return false;
}

void MouseDevice::onTimeout() {
    std::lock_guard<std::recursive_mutex> keys(m_keyMutex);
    is_longPress = true;
    resolveHeldKey();
}

void MouseDevice::resolveHeldKey() {
    qDebug() << "onTimeout";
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
    const QKeySequence pressed(qtKey);
    // A cleared shortcut matches nothing; Qt would answer a partial match for every key.
    auto matches = [&pressed](const QString& text) {
        if (text.trimmed().isEmpty())
            return false;
        return QKeySequence::fromString(text, QKeySequence::PortableText).matches(pressed) !=
               QKeySequence::NoMatch;
    };
    struct Shortcut {
        QString text;
        PelorinActionType action;
        const char* start;
        const char* stop;
    };
    const Shortcut shortcuts[] = {
        {setting->shortcut_typing, HM_Typing, "Start Typing", "Stop Typing"},
        {setting->shortcut_translation, HM_TransTyping, "Start Translation Typing",
         "Stop Translation Typing"},
        {setting->shortcut_search, HM_VoiceSearch, "Start Search", "Stop Search"},
    };
    for (const Shortcut& shortcut : shortcuts) {
        if (!matches(shortcut.text))
            continue;
        // Logged only once it matched: the keyboard hook passes every key typed elsewhere.
        QLOG_TRACE() << "resolveKey value = " << keyStatusText(event);
        bool start = event.KeyPressStatus == 1;
        if (shortcut.action != HM_VoiceSearch && event.KeyPressStatus == 0)
            start = !m_isTyping;
        setTyping(shortcut.action, start, QString::fromLatin1(shortcut.start),
                  QString::fromLatin1(shortcut.stop));
        return true;
    }
    return false;
}
