#pragma once

#include "speech/EventSignal.h"
#include "speech/SpeechTypes.h"

namespace speech {

/// The events a continuous recognizer raises, from the backend's threads.
struct RecognizerEvents {
    EventSignal<RecognitionEventArgs> recognizing;
    EventSignal<RecognitionEventArgs> recognized;
    EventSignal<CanceledEventArgs> canceled;
    EventSignal<SessionEventArgs> sessionStopped;

    void disconnectAll() {
        recognizing.disconnectAll();
        recognized.disconnectAll();
        canceled.disconnectAll();
        sessionStopped.disconnectAll();
    }
};

} // namespace speech
