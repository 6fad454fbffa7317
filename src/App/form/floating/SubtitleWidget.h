#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

/// The subtitle window of the record and subtitle functions along the bottom of the screen:
/// the recognised text above, its translation below.
class SubtitleWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    explicit SubtitleWidget(QWidget* parent = nullptr);
    ~SubtitleWidget() override;

    /// Stores the context, then restyles from its settings.
    void setContext(DeviceContext* context) override;

    /// Full width less 79 pixels, 200 high, at the bottom of the available area of the screen
    /// under the cursor.
    void placeAtBottom();
    /// Where that puts the window in an available area.
    static QRect bottomPlacement(const QRect& area);
    /// Font size and colours from a pointer's settings; other devices keep the form's style.
    void applySettings();
    /// The newest end of the text, elided at the left.
    void showText(const QString& text);
    /// The translation, elided at the left; emptied while "subtitle_ui_identify_disable" is on.
    void showTranslatedText(const QString& text);

    QLabel* textLabel() const { return m_lbText1; }
    QLabel* translationLabel() const { return m_lbText2; }
    QLabel* logoLabel() const { return m_lbLogo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUi();

    QHBoxLayout* m_horizontalLayout = nullptr;
    QLabel* m_lbLogo = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    QLabel* m_lbText1 = nullptr;
    QLabel* m_lbText2 = nullptr;
};
