/*
 * Two lookup tables built at static initialisation: stored language words to codes, and codes to
 * browser locales.
 */
#include "config/LanguageTables.h"

const std::map<std::string, std::string> languageNameCodes = {
    {"cn", "zh"},       {"korean", "kor"}, {"turkish", "tr"}, {"cn_t", "cht"},
    {"japanese", "jp"}, {"german", "de"},  {"italian", "it"}, {"spanish", "spa"},
    {"thai", "th"},     {"hebrew", "he"},  {"arabic", "ara"}, {"indonesian", "id"},
};

// Used in sequence, "cn" gives "zh" and then "zh-CN"; "it" and "ara" have no locale here.
const std::map<std::string, std::string> languageLocales = {
    {"zh", "zh-CN"}, {"cht", "zh-TW"}, {"en", "en-US"}, {"jp", "ja"}, {"kor", "ko"}, {"tr", "tr"},
    {"de", "de"},    {"th", "th"},     {"spa", "es"},   {"id", "id"}, {"he", "he"},  {"vie", "vi"},
};
