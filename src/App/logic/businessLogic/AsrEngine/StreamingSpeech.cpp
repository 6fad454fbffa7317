#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"

#include "QsLog.h"
#include "util/OwnModule.h"

#include <atomic>

const char* const StreamingSpeech::ModuleName = "libTavrelStreaming.so";

namespace {
// Set by the module's registration, which runs while it loads.
std::atomic<StreamingSpeech*> installed{nullptr};
} // namespace

void StreamingSpeech::install(StreamingSpeech* speech) {
    installed = speech;
}

bool StreamingSpeech::loaded() {
    return installed.load() != nullptr;
}

StreamingSpeech* StreamingSpeech::instance() {
    if (StreamingSpeech* speech = installed.load())
        return speech;
    // Engines are made on the GUI thread and on workers: one load, whoever asks first.
    static const bool tried = [] {
        QString error;
        if (!OwnModule::load(ModuleName, &error))
            QLOG_ERROR() << "streaming speech engine not loaded:" << OwnModule::path(ModuleName)
                         << error;
        else if (!installed.load())
            QLOG_ERROR() << "streaming speech module offers no engine:"
                         << OwnModule::path(ModuleName);
        return true;
    }();
    Q_UNUSED(tried)
    return installed.load();
}
