#pragma once

#include <QObject>

/// The application-wide event filter that lets the user drag any widget whose dynamic property
/// "canMove" is true with the left mouse button; one drag at a time.
class AppInit : public QObject {
    Q_OBJECT
public:
    /// The one filter, made on the first call (safe against concurrent first calls) and deleted
    /// at exit.
    static AppInit* instance();

    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Whether a left press on a movable widget started a drag that no release has ended yet.
    static bool isDragging();

public slots:
    /// Installs the filter on the application object.
    void start();

private:
    AppInit() = default;
};
