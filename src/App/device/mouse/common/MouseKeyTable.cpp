/*
 * Maps the mouse's key codes to what they mean. remap rewrites a code by hardware model before
 * lookup, and singleReport and basicReport turn a code into step, function and text. Further
 * helpers compare keyboard events with configured shortcuts and work out chat flags. A last pair
 * counts the entries of the M key's long-press function list and steps through them.
 */
#include "device/mouse/common/MouseKeyTable.h"

#include "device/BaseSetting.h"
#include "device/IDeviceLogic.h"
#include "systems/KeyCodeTables.h"

#include <QKeySequence>
#include <QStringList>

// Rewrites the key in place and returns whether it should be handled at all. Each case maps only
// once, with no chaining: on model 265 a translation click becomes an AI click, and an AI click
// becomes an M click. Model 280 moves only the AI keys to M. The check for model 1096 runs after
// any remapping and drops the M long-press keys.
bool MouseKeyTable::remap(int& key) const {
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
    // For these models three pairs of codes trade places through remapKeyCode.
    if (model == 1056 || model == 1057)
        key = remapKeyCode(key);
    if (model == 1096 && (key == kMLongDown || key == kMLongUp))
        return false;
    return true;
}

// An unknown key gives a default Report, with no step or function.
MouseKeyTable::Report MouseKeyTable::singleReport(int key) {
    switch (key) {
    case kBadgeSearch:
        return {Step::Badge, Function::None, "voice_search"};
    case kBadgeTyping:
        return {Step::Badge, Function::None, "voice_typing"};
    case kBadgeTranslation:
        return {Step::Badge, Function::None, "voice_trans"};
    case kVoiceLongDown:
        return {Step::Press, Function::VoiceLong, "Start Typing"};
    case kVoiceLongUp:
        return {Step::Release, Function::VoiceLong, "Stop Typing"};
    case kAiLongDown:
        return {Step::Press, Function::AiLong, "Start AI Typing"};
    case kAiLongUp:
        return {Step::Release, Function::AiLong, "Stop AI Typing"};
    case kTrLongDown:
        return {Step::Press, Function::TrLong, "Start Translation Typing"};
    case kTrLongUp:
        return {Step::Release, Function::TrLong, "Stop Translation Typing"};
    case kMLongDown:
        return {Step::Press, Function::MLong, "M Start", "start M functionType : "};
    // Press and release share their display text and differ only in the step and the log prefix.
    case kMLongUp:
        // The release keeps the press's text; the flags say what it is.
        return {Step::Release, Function::MLong, "M Start", "stop M functionType : "};
    case kVoiceShortDown:
        return {Step::ShortPress, Function::VoiceShort};
    case kVoiceShortUp:
        return {Step::ShortRelease, Function::VoiceShort};
    case kAiClick:
        return {Step::Click, Function::AiShort, "M Start"};
    case kMClick:
        return {Step::Click, Function::MShort, "M Stop"};
    default:
        return {};
    }
}

// AI press, AI release, translation press and AI click all report the start of translation typing;
// only the translation release reports a stop. The voice short keys and the voice hint have no
// function (-1) and carry only the voice hint kind.
MouseKeyTable::BasicReport MouseKeyTable::basicReport(int key) {
    switch (key) {
    case kVoiceLongDown:
        return {HM_Typing, true, "Start Typing"};
    case kVoiceLongUp:
        return {HM_Typing, false, "Start Typing"};
    case kAiLongDown:
    case kAiLongUp:
    case kTrLongDown:
    case kAiClick:
        return {HM_TransTyping, true, "Start Translation Typing"};
    case kTrLongUp:
        return {HM_TransTyping, false, "Stop Translation Typing"};
    case kVoiceShortDown:
    case kVoiceShortUp:
    case kVoiceHint:
        return {-1, false, "", BasicReport::VoiceHint};
    case kTrClick:
        return {-1, false, "", BasicReport::TranslationHint};
    default:
        return {};
    }
}

// Swaps three pairs of codes, for example 35 and 39, and returns any other code unchanged.
// Applying it twice gives back the original code.
int MouseKeyTable::remapKeyCode(int code) {
    switch (code) {
    case 35:
        return 39;
    case 39:
        return 35;
    case 36:
        return 40;
    case 40:
        return 36;
    case 65:
        return 67;
    case 67:
        return 65;
    default:
        return code;
    }
}

// Reads the three shortcut texts from the setting at call time, each with its function and its
// start and stop texts, always in this order.
std::vector<MouseKeyTable::Shortcut> MouseKeyTable::shortcuts(const BaseSetting& setting) {
    return {
        {setting.shortcut_typing, HM_Typing, "Start Typing", "Stop Typing"},
        {setting.shortcut_translation, HM_TransTyping, "Start Translation Typing",
         "Stop Translation Typing"},
        {setting.shortcut_search, HM_VoiceSearch, "Start Search", "Stop Search"},
    };
}

bool MouseKeyTable::matchesShortcut(const QString& text, int qtKey) {
    // A cleared shortcut matches nothing; Qt would answer a partial match for every key.
    if (text.trimmed().isEmpty())
        return false;
    // Any result other than NoMatch counts. A key that only begins a multi-key shortcut sequence
    // therefore matches as well.
    return QKeySequence::fromString(text, QKeySequence::PortableText)
               .matches(QKeySequence(qtKey)) != QKeySequence::NoMatch;
}

// True only when Ctrl, Alt and Shift are all held together with qtKey, for example
// Ctrl+Alt+Shift+F for F. Other modifiers in the event are ignored.
bool MouseKeyTable::isFixedCombination(const KeyEvent& event, int qtKey) {
    const int all = int(Qt::CTRL | Qt::ALT | Qt::SHIFT);
    int combined = event.key;
    if (event.modifiers & int(Qt::ControlModifier))
        combined |= int(Qt::CTRL);
    if (event.modifiers & int(Qt::AltModifier))
        combined |= int(Qt::ALT);
    if (event.modifiers & int(Qt::ShiftModifier))
        combined |= int(Qt::SHIFT);
    return QKeySequence(combined) == QKeySequence(all | qtKey);
}

// Only Ctrl is added to the key, so Ctrl+Shift+1 still gives 1. Any other combination gives 0.
int MouseKeyTable::controlDigit(const KeyEvent& event) {
    const int combined =
        event.key | ((event.modifiers & int(Qt::ControlModifier)) ? int(Qt::CTRL) : 0);
    const QKeySequence pressed(combined);
    if (pressed.matches(QKeySequence(Qt::CTRL + Qt::Key_1)) == QKeySequence::ExactMatch)
        return 1;
    if (pressed.matches(QKeySequence(Qt::CTRL + Qt::Key_2)) == QKeySequence::ExactMatch)
        return 2;
    return 0;
}

// A null setting counts as nothing disabled, so all four flags are set.
int MouseKeyTable::chatFlags(const BaseSetting* setting) {
    int flags = Flag_On | Flag_Asr;
    if (!setting || !setting->double_subtitle_ui_disable)
        flags |= Flag_Subtitle;
    if (!setting || !setting->double_subtitle_ui_trans_disable)
        flags |= Flag_Translate;
    return flags;
}

// A virtual key with no entry in the table gives 0.
int MouseKeyTable::qtKey(int virtualKey) {
    return virtualKeyToQtFunctionKey.value(virtualKey, 0);
}

int MouseKeyTable::mKeyEntryCount(const QString& functions) {
    // Only the long-press section is indexed by the stored position; counting the short-press
    // entries too would step past its end.
    const QString longSection = functions.section(QLatin1Char(';'), 0, 0);
    // An empty first section gives 0. Empty entries count, so "a,b,,c;x,y" gives 4.
    if (longSection.isEmpty())
        return 0;
    return longSection.split(QLatin1Char(','), Qt::KeepEmptyParts).size();
}

// Wraps in both directions: with 3 entries, index 0 stepped back gives 2, and index 2 stepped
// forward gives 0. A negative index restarts at 0, and an empty list gives -1.
int MouseKeyTable::steppedMKeyIndex(const QString& functions, int index, int key) {
    const int count = mKeyEntryCount(functions);
    if (count == 0)
        return -1;
    if (index < 0)
        return 0;
    if (key == kPreviousFunctionKey)
        return (index - 1 + count) % count;
    return (index + 1) % count;
}
