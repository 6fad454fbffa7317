#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

/// The small always-on-top strip that says the microphone is listening: a volume meter, a
/// message and the text recognised so far. This form has no caret tracking (the system gives no
/// caret position to another program here): a shown strip sits at the bottom-right corner of
/// the screen under the mouse.
class TypingMicDialog : public QDialog {
    Q_OBJECT
public:
    /// The meter's step count.
    static constexpr int kSteps = 20;

    TypingMicDialog(int functionType, bool followCaret, QWidget* parent = nullptr);
    ~TypingMicDialog() override;

    /// Message and minimum width for voice typing (7), translation typing (8) and voice
    /// search (16); other types keep both.
    void setFunctionType(int functionType);
    void setMessage(const QString& message);
    QString message() const;
    /// A level past the last step is ignored.
    void setVolume(int level);
    int volume() const;
    /// Meter at 0, placed, shown.
    void showDialog();
    /// Hidden, meter at 0, recognised text cleared.
    void hideDialog();
    /// Bottom-right corner of the screen under the mouse, 40 pixels in.
    void adjustPosition();

public slots:
    void updateText(QString newText);

private:
    QLabel* m_lbMessage = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_volume = nullptr;
    bool m_followCaret = false;
};
