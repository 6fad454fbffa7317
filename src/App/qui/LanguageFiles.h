#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

/// The small file and record chores the UI and web-page language lists share.
namespace languagefiles {

/// A backend envelope counts as successful only when "resp_code" is the string "0".
bool succeeded(const QJsonObject& reply);
/// The member as text; empty when it is missing or not a string.
QString text(const QJsonObject& record, const char* key);
/// The index of the first record whose "languageCode" is the code; -1 when none.
int indexOfCode(const QJsonArray& list, const QString& code);
/// A one-record list in the layout of the built-in list, each value a JSON string.
QString oneRecordList(const QString& code, const QString& name, const QString& md5);
/// Replaces the file with the UTF-8 text through a save file: a failed write keeps the old
/// file. False when it could not be written.
bool writeText(const QString& path, const QString& content);
/// The same for bytes already encoded.
bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace languagefiles
