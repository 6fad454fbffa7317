/*
 * Declares the busy dialog; it owns the movie through a unique_ptr, while the layout and label are
 * Qt children of the dialog.
 */
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QMovie;
class QVBoxLayout;

/// A frameless, modal busy indicator showing an animated image.
class LoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget* parent = nullptr);
    ~LoadingDialog() override;

    QMovie* movie() const { return m_movie.get(); }
    QLabel* label() const { return m_label; }

private:
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_label = nullptr;
    std::unique_ptr<QMovie> m_movie;
};
