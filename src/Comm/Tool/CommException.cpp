/*
 * Keeps the message twice, as text and as UTF-8 bytes made once in the constructor, so what()
 * returns a pointer that stays valid as long as the exception lives. clone and raise let Qt
 * rethrow a copy in another thread.
 */
#include "CommException.h"

CommException::CommException(const QString& message)
    : m_message(message), m_utf8(message.toUtf8()) {}

CommException::CommException(const CommException& other) = default;
CommException::CommException(CommException&& other) noexcept = default;
CommException& CommException::operator=(const CommException& other) = default;
CommException& CommException::operator=(CommException&& other) noexcept = default;
CommException::~CommException() = default;

const char* CommException::what() const noexcept {
    return m_utf8.constData();
}

QException* CommException::clone() const {
    return new CommException(*this);
}

void CommException::raise() const {
    throw *this;
}
