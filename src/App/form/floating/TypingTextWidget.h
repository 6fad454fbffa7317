#pragma once

#include "device/ContextContainer.h"
#include "util/screen_scaler.h"

#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <QWidget>

class CustomLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

/// The floating window of voice typing, translation typing and voice search: a tinted function
/// icon and the title with its live volume bar, and above them a bubble with the text
/// recognised so far. It never takes the keyboard focus, so the typing target keeps it.
class TypingTextWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    /// The tint of the icon tile when the product gives no plain background colour.
    static const char* const DefaultTint;

    TypingTextWidget(int functionType, const QString& title, QWidget* parent = nullptr);
    ~TypingTextWidget() override;

    /// Binds the device to the window and its title, takes the bar colour from the product and
    /// (re)connects the title click that toggles the typing output mode.
    void setContext(DeviceContext* context) override;
    /// Title, width, position and the function icon tinted with the product colour.
    void applyProductStyle(int functionType, const QString& title);
    /// Volume bar at 0, then shown.
    void showBubble();
    /// Hidden, volume bar at 0, bubble emptied (the last text is kept).
    void hideBubble();
    /// Bottom-right corner of the screen under the mouse, 40 pixels in.
    void adjustPosition();

    int functionId() const { return m_functionType; }
    QString title() const;
    /// The bubble's text now.
    QString text() const;
    /// The volume level last set.
    int level() const;
    /// The tint the icon tile was last filled with.
    QString tint() const { return m_tint; }
    /// The (size factor, font point size) taken from the size table at construction.
    UISizeFactor sizeFactor() const { return m_sizeFactor; }
    static UISizeFactorTable sizeTable();

    CustomLabel* titleLabel() const { return m_label; }
    QLabel* iconLabel() const { return m_labelIcon; }
    QLabel* bubbleLabel() const { return m_bubble; }
    QTimer* hideTimer() { return &m_hideTimer; }

public slots:
    /// Shows the text in the bubble; an empty text hides the bubble, not the window.
    void updateText(QString newText);
    /// The volume bar level; the title's colour follows the product's typing colour.
    void setTextColor(int volume);
    /// Hides the bubble.
    void timer_out();

private:
    void buildForm();
    /// "#f8811f" unless the current device's product gives a plain colour.
    static QString productTint();

    QVBoxLayout* m_verticalLayout = nullptr;
    QVBoxLayout* m_vltText = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    QLabel* m_labelIcon = nullptr;
    CustomLabel* m_label = nullptr;
    QLabel* m_bubble = nullptr;
    QTimer m_hideTimer;
    QString m_lastText;
    QString m_tint;
    int m_functionType = 0;
    UISizeFactorTable m_sizeTable;
    UISizeFactor m_sizeFactor{1.0, -1.0};
    QMetaObject::Connection m_clickConnection;
};
