#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

/// The float ball's text panel: a title, a close button and a read-only box that collects the
/// meeting's recognised text; only its height varies with the text.
class TextWidget : public QWidget {
    Q_OBJECT
public:
    explicit TextWidget(QWidget* parent = nullptr);

    void setTitle(const QString& text);
    /// The box's text; the box and the panel take the height the text needs at 400 pixels a
    /// line. An empty text only empties the box.
    void setText(const QString& text);
    /// Inserted as plain text at the box's cursor, without a line break.
    void appendText(const QString& text);
    /// The height for a text of that one-line bounding rectangle.
    static int heightFor(const QRect& textRect);

    QLabel* titleLabel() const { return m_lblTitle; }
    QTextEdit* textEdit() const { return m_teText; }

public slots:
    void on_pbClose_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_lblTitle = nullptr;
    QPushButton* m_pbClose = nullptr;
    QTextEdit* m_teText = nullptr;
};
