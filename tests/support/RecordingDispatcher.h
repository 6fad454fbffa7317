#pragma once

#include "logic/businessLogic/FunctionImpl.h"

#include <QStringList>

namespace testsupport {

/// A function dispatcher that only records the requests it gets, as "type/flags/message".
class RecordingDispatcher : public FunctionImpl {
public:
    RecordingDispatcher() : FunctionImpl(nullptr, nullptr) {}
    void invokeFunction(PelorinActionType type, PelorinFunctionFlags flags,
                        const QString& msg) override {
        calls << QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags)).arg(msg);
    }
    QStringList calls;
};

} // namespace testsupport
