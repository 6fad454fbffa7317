#pragma once

#include <QString>

/// The list of the program's own interface languages as JSON text: the file the language service
/// last gave, under the data root, else the two built in.
namespace AppLanguageList {

/// Where the list file lies under the data root.
QString relativePath();
/// Chinese and English, the languages the program ships with.
QString builtin();
/// The list file's JSON text; builtin when the file is missing or no JSON.
QString read();

} // namespace AppLanguageList
