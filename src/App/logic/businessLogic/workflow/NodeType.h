#pragma once

#include <QString>

/// The kind of a work message; a plain int so that it travels in `WorkData` unchanged.
enum NodeType : int {
    NodeType_Device = 0,
    NodeType_Asr = 1,
    NodeType_Typing = 2,
    NodeType_VoiceSearch = 3,
    NodeType_Recording = 4,
    NodeType_Unknown = 5,
};

/// The type's name as the logs print it ("NodeType_Device" …); out-of-range values give
/// "NodeType_Unknown" so a corrupt message still logs readably.
QString nodeTypeName(int type);
