#pragma once

#include "config/language/LanguageTable.h"

/// The built-in rows of the speech-recognition engines in the language catalogue, compiled in;
/// the catalogue's block list places each among the other engines' rows.
namespace recognitionrows {

// Each array holds as many rows as its block in the block list counts.
extern const languagetable::Row kAiui[];
extern const languagetable::Row kXfAsr[];
extern const languagetable::Row kGoogleAsr[];
extern const languagetable::Row kMicrosoftAsr[];
extern const languagetable::Row kTelecomAsr[];
extern const languagetable::Row kXflongAsr[];

} // namespace recognitionrows
