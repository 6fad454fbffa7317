#pragma once

#include <QKeySequence>
#include <QLineEdit>
#include <QStringList>

/// A read-only field that captures a keyboard shortcut as it is pressed, shows it and reports
/// it. The program's global hot keys are paused while it has the focus.
class KeyLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KeyLineEdit(QWidget* parent = nullptr);
    /// Resumes the hot keys when it is destroyed while holding the focus.
    ~KeyLineEdit() override;

    int key() const { return m_key; }
    /// Ignores `Qt::Key_unknown`.
    void setKey(int key);
    QKeySequence sequence() const { return m_sequence; }

    /// Free mode (the default): a letter with modifiers, or a single key that is neither digit
    /// nor letter. Restricted: Ctrl alone or F1 to F12, unique among restricted fields.
    void setFreeMode(bool free) { m_freeMode = free; }
    bool isFreeMode() const { return m_freeMode; }

    /// The shortcut texts that restricted fields of the program hold.
    static QStringList registeredHotkeys();

signals:
    void sigKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void freeKeyPress(QKeyEvent* event);
    void restrictedKeyPress(QKeyEvent* event);
    void setHotkeysPaused(bool paused);
    static void warn(const QString& key, const QString& defaultText);

    int m_key = Qt::Key_unknown;
    QKeySequence m_sequence;
    bool m_freeMode = true;
    bool m_pausedHotkeys = false;
};
