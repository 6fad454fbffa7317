#pragma once

#include <QLabel>

/// The float ball's recording dot: a faint red disc, with a solid one inside while statusOn
/// is 1, so that inverting the status every second makes it blink.
class RecordLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int statusOn READ statusOn WRITE setStatusOn)
public:
    explicit RecordLabel(QWidget* parent = nullptr);

    int statusOn() const { return m_statusOn; }
    /// Stores the status and repaints.
    void setStatusOn(int status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_statusOn = 1;
};
