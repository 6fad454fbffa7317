#pragma once

#include <map>
#include <string>

/// Language words that earlier versions stored in the settings, mapped to today's codes.
extern const std::map<std::string, std::string> languageNameCodes;

/// UI language codes mapped to the locale the embedded browser is given.
extern const std::map<std::string, std::string> languageLocales;
