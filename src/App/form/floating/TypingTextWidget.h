#pragma once

#include "device/ContextContainer.h"

#include <QString>
#include <QWidget>

class QLabel;

/// The small floating bubble beside the caret that shows the text still being recognised for
/// voice typing, translation typing and voice search. It never takes the keyboard focus.
class TypingTextWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    TypingTextWidget(int functionId, const QString& title, QWidget* parent = nullptr);

    int functionId() const { return m_functionId; }
    QString title() const { return m_title; }
    /// The text the bubble shows now; empty while its text line is hidden.
    QString text() const { return m_text; }
    /// The last microphone level given to setTextColor.
    int level() const { return m_level; }

    /// Shows the bubble with an empty text line.
    void showBubble();
    /// Hides the bubble and forgets its text.
    void hideBubble();
    /// Moves the bubble next to the text cursor; on this desktop, next to the mouse pointer.
    void adjustPosition();
    /// The tip and the function of the product's style.
    void applyProductStyle(const QString& tip, int actionType);

public slots:
    /// The microphone level shown in the bubble.
    void setTextColor(int level);
    /// An empty text hides the text line; a text that differs, ignoring case, is shown.
    void updateText(QString newText);

private:
    int m_functionId;
    QString m_title;
    QString m_text;
    int m_level = 0;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};
