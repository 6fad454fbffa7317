#pragma once

#include "config/language/Engines.h"

/// The built-in rows of the language catalogue, compiled in.
namespace languagetable {

/// One catalogue parameter. Rows with an accent carry section and engine name apart; the
/// others carry a descriptor "<section>[,<engine name>]" as the catalogue reads it.
struct Row {
    const char* code;
    const char* sectionOrDescriptor;
    /// Non-null only for rows with an accent.
    const char* engineName;
    const char* accent;
    /// The UI text key of the display name; null for the one row named by a translation.
    const char* textKey;
    const char* defaultName;
    int flag;
};

/// The rows of one engine type, in the order they are added.
struct Block {
    Engines::EngineType type;
    /// The id counter starts again at this block.
    bool resetsCounter;
    const Row* rows;
    int count;
};

extern const Block blocks[];
extern const int blockCount;

} // namespace languagetable
