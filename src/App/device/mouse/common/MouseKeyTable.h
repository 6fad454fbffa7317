#pragma once

#include <QString>

#include <vector>

class BaseSetting;
struct KeyEvent;

/// The key tables of a smart mouse: the keyboard keys it sends (Windows virtual-key codes) as
/// Qt keys, the stepping of the M key through its list of functions, and for one model the
/// remap of its report codes and what each code asks for, which the mouse's logic carries out.
class MouseKeyTable {
public:
    /// Key codes of the mouse's reports.
    enum Key : int {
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

    /// Whose configured function a report reads: the long or the short press of a key.
    enum class Function { None, VoiceLong, VoiceShort, AiLong, AiShort, TrLong, MLong, MShort };
    /// What a report of the single-report table does with that function.
    enum class Step {
        None,
        /// The key-status badge: the badge request with the row's text.
        Badge,
        /// A long press begins or ends: the search key's press or release for the function 23,
        /// else the function's request with the row's text.
        Press,
        Release,
        /// The voice key's short press begins or ends: the meeting or typing.
        ShortPress,
        ShortRelease,
        /// A click: the AI view for the function 21, else the function's off request.
        Click,
    };
    struct Report {
        Step step = Step::None;
        Function function = Function::None;
        const char* text = "";
        /// Logged with the function before a request; null for none.
        const char* log = nullptr;
    };
    /// A row of the reduced key table: a request (an action of 0 or more) or a usage hint.
    struct BasicReport {
        enum Hint { NoHint, VoiceHint, TranslationHint };
        int action = -1;
        bool on = false;
        const char* text = "";
        Hint hint = NoHint;
    };

    /// A keyboard shortcut of the settings, with the typing action it runs and its texts.
    struct Shortcut {
        QString text;
        int action;
        const char* start;
        const char* stop;
    };

    explicit MouseKeyTable(int model = 0) : model(model) {}

    /// Models whose M key waits for a long press and whose AI key click may be dropped.
    bool waitsForLongPress() const { return model == 18 || model == 19; }
    /// The remap rows of the other models, each applied once to the key as it stands; false
    /// when the key ends the resolution here.
    bool remap(int& key) const;
    /// Models whose AI key hands over to the assistant program by its key chord.
    bool hasAssistantChord() const { return model == 22 || model == 1058 || model == 2147; }
    /// The model that tells the assistant program by a datagram.
    bool hasAssistantNotice() const { return model == 40; }
    /// The model whose search key, with a search action, runs translation typing.
    bool translatesOnSearchKey() const { return model == 18; }

    /// The row of a first report of a key.
    static Report singleReport(int key);
    /// The row of a key in the reduced table.
    static BasicReport basicReport(int key);
    /// Swaps the key codes the mouse reports mirrored; others pass unchanged.
    static int remapKeyCode(int code);
    /// The typing, translation and search shortcuts of a setting, in the order they are tried.
    static std::vector<Shortcut> shortcuts(const BaseSetting& setting);
    /// Whether a shortcut text matches one Qt key exactly or in part.
    static bool matchesShortcut(const QString& text, int qtKey);
    /// Whether an event is Control+Alt+Shift with that Qt key, a fixed combination of the mouse.
    static bool isFixedCombination(const KeyEvent& event, int qtKey);
    /// 1 or 2 for the typing combinations Control+1 and Control+2; 0 for anything else.
    static int controlDigit(const KeyEvent& event);
    /// The flags of a meeting started by the voice key: the subtitle and its translation unless
    /// the setting (null for none) turns them off.
    static int chatFlags(const BaseSetting* setting);

    /// The Qt key of a virtual-key code: Control gives the Control modifier bit (not
    /// Qt::Key_Control), F1 to F12 give Qt's F1 to F12; 0 for a code the mouse never sends.
    static int qtKey(int virtualKey);

    /// The number of entries of the long-press list (the first ";" section) of an M-key
    /// function text; 0 when the text or that section is empty.
    static int mKeyEntryCount(const QString& functions);

    /// The M-key index after a step: 0 from a negative index, forward for 0x71, backward for
    /// 0x72. -1 when the list has no entries, so there is nothing to switch to.
    static int steppedMKeyIndex(const QString& functions, int index, int key);

    static constexpr int kNextFunctionKey = 0x71;
    static constexpr int kPreviousFunctionKey = 0x72;

    /// The hardware model the rows are of.
    int model = 0;
};
