#pragma once

#include <QObject>

/// Swallows, in the web view, the Ctrl+Shift+Alt chords a cloud-desktop mouse firmware sends.
class SimKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit SimKeyFilter(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
