#pragma once

#include <QString>

namespace HttpRequest {

/// A text as QUrlQuery must be given it to keep it literal: QUrlQuery takes a "%" followed by
/// two hexadecimal digits as an escape already made, so "%41" would reach the server as "A"
/// and a "%25" come back decoded from the JSON body. Escaping every "%" first keeps the text.
inline QString literalQueryValue(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    return out;
}

} // namespace HttpRequest
