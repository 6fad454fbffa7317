#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class BarVolume;
class CaretLocator;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

/// The small always-on-top strip that says the microphone is listening: the function's icon,
/// a volume meter, a message and the text recognised so far. While following the caret it
/// stands next to the text caret of the focused application, else in the screen corner; it
/// never takes the focus, so that application keeps its caret.
class TypingMicDialog : public QDialog {
    Q_OBJECT
public:
    /// The meter's step count, its largest level.
    static constexpr int kSteps = 20;

    /// Following the caret asks the accessibility bus for it.
    TypingMicDialog(int functionType, bool followCaret, QWidget* parent = nullptr);
    ~TypingMicDialog() override;

    /// Icon and message for voice typing (7), translation typing (8) and voice search (16),
    /// with a minimum width of 200; other types show the microphone and keep the message.
    void setFunctionType(int functionType);
    void setMessage(const QString& message);
    QString message() const;
    /// Levels above the step count show as the full meter.
    void setVolume(int level);
    int volume() const;
    /// Meter at 0, placed (and, when following, re-placed every 200 ms), shown.
    void showDialog();
    /// Following stopped, hidden, meter at 0, recognised text cleared.
    void hideDialog();
    /// Bottom-right corner of the screen under the mouse, 40 pixels in.
    void adjustPosition();

    /// Replaces the caret source (tests use a fake one).
    void setCaretLocator(std::unique_ptr<CaretLocator> locator);
    bool followsCaret() const { return m_followCaret; }
    QTimer* positionTimer() { return &m_positionTimer; }
    QLabel* micLabel() const { return m_lbMic; }
    QLabel* textLabel() const { return m_text; }
    BarVolume* volumeMeter() const { return m_volume; }

public slots:
    void updateText(QString newText);
    /// Next to the caret: 5 pixels right of and 20 below its right and bottom edges; in the
    /// corner without a caret; left where it is for a point on no screen.
    void timer_updatePostion();

private:
    void buildForm();

    QVBoxLayout* m_verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout2 = nullptr;
    QVBoxLayout* m_vltText = nullptr;
    QLabel* m_lbMic = nullptr;
    BarVolume* m_volume = nullptr;
    QLabel* m_lbMessage = nullptr;
    QLabel* m_lbText = nullptr;
    QLabel* m_text = nullptr;
    QTimer m_positionTimer;
    bool m_followCaret = false;
    std::unique_ptr<CaretLocator> m_locator;
};
