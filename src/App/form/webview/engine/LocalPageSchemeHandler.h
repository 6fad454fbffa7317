#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

/// Serves the program's page folder under its own scheme (LocalPageScheme); a path that would
/// leave the folder is refused.
class LocalPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    LocalPageSchemeHandler(const QString& folder, QObject* parent = nullptr);

    /// Registers the scheme with the browser; must run before the first profile use.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString m_folder;
};
