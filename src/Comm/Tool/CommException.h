/*
 * Declares the exception thrown with a text message: a QException whose message can be read as a
 * QString and, through what(), as UTF-8 bytes. Copying and moving are defaulted in the source, so
 * both forms stay together.
 */
#pragma once

#include "KestleGlobal.h"

#include <QByteArray>
#include <QException>
#include <QString>

/// The system's own exception: a QException that carries a message.
class KESTLE_EXPORT CommException : public QException {
public:
    explicit CommException(const QString& message);
    CommException(const CommException& other);
    CommException(CommException&& other) noexcept;
    CommException& operator=(const CommException& other);
    CommException& operator=(CommException&& other) noexcept;
    ~CommException() override;

    QString message() const { return m_message; }
    const char* what() const noexcept override;
    QException* clone() const override;
    void raise() const override;

private:
    QString m_message;
    QByteArray m_utf8;
};
