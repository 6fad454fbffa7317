/*
 * Answers each start with a canceled event carrying Error, RuntimeError and a fixed message, and
 * each stop with a sessionStopped whose session id is empty.
 */
#include "speech/UnavailableRecognizerBackend.h"

#include "speech/RecognizerEvents.h"

namespace speech {

void UnavailableRecognizerBackend::startContinuous(RecognizerEvents& events) {
    CanceledEventArgs args;
    args.reason = CancellationReason::Error;
    args.errorCode = CancellationErrorCode::RuntimeError;
    args.errorDetails = "not available on this platform";
    events.canceled.raise(args);
}

void UnavailableRecognizerBackend::stopContinuous(RecognizerEvents& events) {
    events.sessionStopped.raise(SessionEventArgs{});
}

} // namespace speech
