#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;
class QPushButton;

/// The meeting's two-line subtitle window along the bottom of the screen: the running text of
/// either side in the first row, translations below, an exit button (and a hidden menu button).
class DoubleSubtitleWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    explicit DoubleSubtitleWidget(QWidget* parent = nullptr);
    ~DoubleSubtitleWidget() override;

    /// Stores the context, then restyles from its settings.
    void setContext(DeviceContext* context) override;

    void clearText();
    /// Full width less 79 pixels, 160 high, at the bottom of the main window's screen area.
    void placeAtBottom();
    /// Where that puts the window in an available area.
    static QRect bottomPlacement(const QRect& area);
    /// Font size and colours from the bound device's settings (a new pointer record's before
    /// a device is bound).
    void applySettings();
    /// The newest end of the text, elided at the left; both sides share the row.
    void showText(int line, const QString& text);
    /// Row 1 for the computer's side, row 0 for the microphone's; off with the setting
    /// "subtitle_ui_identify_disable".
    void showTranslatedText(int line, const QString& text);

    QPushButton* exitButton() const { return m_btnExit; }
    QPushButton* menuButton() const { return m_btnMenu; }
    QLabel* textLabel() const { return m_lbText1; }
    QLabel* translationLabel(int line) const { return line == 1 ? m_lbTrans1 : m_lbTrans2; }
    QLabel* secondTextLabel() const { return m_lbText2; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setScale(double x);

    QPushButton* m_btnMenu = nullptr;
    QPushButton* m_btnExit = nullptr;
    QLabel* m_lbText1 = nullptr;
    QLabel* m_lbTrans1 = nullptr;
    QLabel* m_lbText2 = nullptr;
    QLabel* m_lbTrans2 = nullptr;
};
