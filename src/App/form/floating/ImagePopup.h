#pragma once

#include <QPixmap>
#include <QWidget>

/// A frameless tool window showing one picture at its natural size.
class ImagePopup : public QWidget {
    Q_OBJECT
public:
    explicit ImagePopup(QWidget* parent = nullptr);
    ~ImagePopup() override;

    /// Stores the picture; the window takes its size.
    void setPixmap(const QPixmap& picture);
    const QPixmap& pixmap() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
