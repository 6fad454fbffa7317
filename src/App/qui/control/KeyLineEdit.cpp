/*
 * Captures a shortcut by intercepting every key press of a read-only line edit and passing it to
 * one of two rule sets. Free mode takes a letter with Shift, Ctrl or Alt, or a single key that is
 * neither a letter nor a digit. Restricted mode takes Ctrl or F1 to F12, and each value may be
 * held by only one restricted field through a shared registry. Gaining and losing focus pause and
 * resume the system hot keys. Rejected presses show a translated toast; accepted ones set the text
 * and emit sigKeyChange.
 */
#include "qui/control/KeyLineEdit.h"

#include "qui/Toast.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"

#include "LangHelper.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QRegularExpressionValidator>

namespace {

// Shared by every restricted field of the program; GUI thread only.
QStringList& hotkeyRegistry() {
    // A function-local static, created on first use and kept for the rest of the program; it holds
    // shown texts such as Ctrl or F5.
    static QStringList registry;
    return registry;
}

bool isLetter(int key) {
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

bool isDigit(int key) {
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

KeyLineEdit::KeyLineEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z]+")), this));
    setInputMethodHints(Qt::ImhNone);
    // Input methods are switched off, so composed text never reaches the field.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

KeyLineEdit::~KeyLineEdit() {
    // A field that goes while focused never sees its focus-out; the hot keys would stay dead.
    if (m_pausedHotkeys)
        setHotkeysPaused(false);
}

void KeyLineEdit::setKey(int key) {
    // Only the key is stored; the shown text and the sequence stay as they were.
    if (key != Qt::Key_unknown)
        m_key = key;
}

QStringList KeyLineEdit::registeredHotkeys() {
    return hotkeyRegistry();
}

void KeyLineEdit::setHotkeysPaused(bool paused) {
    OsHelper::instance()->setHotkeysPaused(paused);
    // The flag records the last request, so the destructor knows whether it must resume the hot
    // keys.
    m_pausedHotkeys = paused;
}

void KeyLineEdit::focusInEvent(QFocusEvent* event) {
    setHotkeysPaused(true);
    qDebug() << "KeyLineEdit::focusInEvent";
    QLineEdit::focusInEvent(event);
}

void KeyLineEdit::focusOutEvent(QFocusEvent* event) {
    setHotkeysPaused(false);
    qDebug() << "KeyLineEdit::focusOutEvent";
    QLineEdit::focusOutEvent(event);
}

void KeyLineEdit::warn(const QString& key, const QString& defaultText) {
    // The message is looked up by its key, with the Chinese default text as the fallback, and is
    // shown for 2000 ms.
    Toast::instance()->show(1, LangHelper::getUIString(key, defaultText), 2000);
}

void KeyLineEdit::keyPressEvent(QKeyEvent* event) {
    // The line edit's own key handling never runs: the field shows only accepted shortcuts.
    if (m_freeMode)
        freeKeyPress(event);
    else
        restrictedKeyPress(event);
}

void KeyLineEdit::freeKeyPress(QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
    case Qt::Key_F20:
    case Qt::Key_unknown:
    case Qt::Key_Space:
        // These keys are ignored without a message or any change.
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Return:
        // Backspace or Return clears the shortcut and leaves the field empty, without emitting
        // anything.
        m_key = Qt::Key_unknown;
        m_sequence = QKeySequence();
        setText(QString());
        return;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_CapsLock:
        // Lone modifiers, Escape, Tab and Enter are only logged by their enum name, so pressing a
        // modifier before its letter leaves the field unchanged.
        qDebug() << QMetaEnum::fromType<Qt::Key>().valueToKey(key);
        return;
    default:
        break;
    }

    // Any other modifier, such as Meta, is left out of both the checks and the combined code.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Example: Ctrl+5 is refused here, while Ctrl+A goes on.
    if (held && !isLetter(key)) {
        warn(QStringLiteral("kjjbzcsz"), QStringLiteral("快捷键不支持数字！"));
        return;
    }
    // Example: a plain A or 7 is refused, while a plain F5 or Delete goes on.
    if (!held && (isDigit(key) || isLetter(key))) {
        warn(QStringLiteral("kjjbzc"), QStringLiteral("快捷键不支持单独数字或者字母！"));
        return;
    }
    // The key value and the modifier flags occupy separate bits, so OR-ing them gives the code
    // QKeySequence expects; Ctrl with A shows as Ctrl+A.
    const int combined = key | int(held);
    const QString text = QKeySequence(combined).toString(QKeySequence::PortableText);
    m_sequence = QKeySequence(combined);
    setText(text);
    qDebug() << "按键：" << combined;
    m_key = key;
    // The signal carries the event's full modifier set, including any modifiers left out above.
    emit sigKeyChange(event->modifiers(), key, text);
}

void KeyLineEdit::restrictedKeyPress(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Control && !(key >= Qt::Key_F1 && key <= Qt::Key_F12)) {
        warn(QStringLiteral("kjjznsz"), QStringLiteral("快捷键只能设置F1-F12或者ctrl！"));
        return;
    }
    // X11 reports the modifiers as they were before the press, so the Ctrl key itself comes
    // without the Ctrl modifier: it counts as Ctrl alone.
    const bool ctrl = key == Qt::Key_Control || event->modifiers().testFlag(Qt::ControlModifier);
    // Example: Ctrl+F3 gives the Ctrl code alone, so the text becomes Ctrl, while a plain F3 gives
    // F3; m_key keeps the pressed key either way.
    const int code = ctrl ? int(Qt::CTRL) : key;
    QString text = QKeySequence(code).toString(QKeySequence::PortableText);
    // Any Ctrl press ends up as the bare text Ctrl, whatever the portable text came out as.
    if (text.startsWith(QLatin1String("Ctrl+")))
        text = QStringLiteral("Ctrl") + text.mid(5);
    if (ctrl)
        text = QStringLiteral("Ctrl");

    QStringList& registry = hotkeyRegistry();
    // Pressing the field's own current shortcut again also counts as a clash, because its text is
    // still registered.
    if (registry.contains(text)) {
        warn(QStringLiteral("dqrjct"), QStringLiteral("当前热键冲突"));
        qDebug() << "当前热键冲突" << text;
        return;
    }
    // The field's old text is released before the new one is claimed, so a change frees the old
    // shortcut for other fields.
    registry.removeAll(this->text());
    registry.append(text);
    setText(text);
    qDebug() << "按键：" << code;
    m_key = key;
    emit sigKeyChange(event->modifiers(), key, text);
}
