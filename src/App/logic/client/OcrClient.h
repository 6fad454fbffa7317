#pragma once

#include "orm/client/BaseClient.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

/// Reads the lines of text in an image through the cloud OCR service ("general_basic"), with
/// the service's OAuth access token fetched on first use and kept until the service refuses it.
class OcrClient : public BaseClient {
public:
    /// (lines, message, code): (lines, "", 0) on success, (empty, the service's message, its
    /// code) on a service error, (empty, text, 1) without a token or readable reply.
    using OcrCallback = std::function<void(QStringList words, const QString& message, int code)>;
    /// (message, code): 0 means a token is cached.
    using TokenCallback = std::function<void(const QString& message, int code)>;

    static OcrClient* instance();
    OcrClient();

    void recognize(const QImage& image, const QString& language, OcrCallback callback);
    /// Loads the file and recognizes it; a missing file is logged and gets no callback.
    void recognizeFile(const QString& path, const QString& language, OcrCallback callback);
    /// Calls back at once when a token is cached, else asks the service for one.
    void requestAccessToken(TokenCallback callback);

    QString accessToken() const { return m_accessToken; }
    /// "%2B" for "+", "%2F" for "/", "%3D" for "=": the JPEG in Base64, percent-encoded.
    static QByteArray imageField(const QImage& image);

private:
    /// The OCR engine record's API key (client_id) and secret key (client_secret).
    struct Credentials {
        QString apiKey;
        QString secretKey;
    };
    static Credentials credentials();
    static QString serviceUrl();

    void sendRecognition(const QImage& image, const QString& language, OcrCallback callback);
    void handleRecognition(const QString& body, const QString& requestDump,
                           const OcrCallback& callback);
    void handleToken(const QString& body, const QString& requestDump,
                     const TokenCallback& callback);

    QString m_accessToken;
};
