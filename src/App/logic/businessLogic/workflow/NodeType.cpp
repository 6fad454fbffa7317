/*
 * Maps a message type to its name for the logs; the names array must stay in the enum's order.
 */
#include "logic/businessLogic/workflow/NodeType.h"

QString nodeTypeName(int type) {
    static const char* const names[] = {
        "NodeType_Device",      "NodeType_Asr",       "NodeType_Typing",
        "NodeType_VoiceSearch", "NodeType_Recording", "NodeType_Unknown",
    };
    // Any value outside 0..5 is clamped to Unknown, so 7 or -1 gives "NodeType_Unknown".
    if (type < 0 || type > NodeType_Unknown)
        type = NodeType_Unknown;
    return QString::fromLatin1(names[type]);
}
