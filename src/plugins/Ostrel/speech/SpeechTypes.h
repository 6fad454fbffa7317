#pragma once

#include <string>

// Values and event records of the speech layer. The numbers are the ones callers compare with
// and write into their logs, so they keep the service's public numbering.
namespace speech {

/// Why a recognition event carries the result it does.
enum class ResultReason : int {
    NoMatch = 0,
    Canceled = 1,
    RecognizingSpeech = 2,
    RecognizedSpeech = 3,
};

/// Why a recognition was cancelled.
enum class CancellationReason : int {
    Error = 1,
    EndOfStream = 2,
};

/// What went wrong when a recognition was cancelled with CancellationReason::Error.
enum class CancellationErrorCode : int {
    NoError = 0,
    AuthenticationFailure = 1,
    ConnectionFailure = 5,
    ServiceError = 7,
    RuntimeError = 9,
};

/// Property ids of a speech configuration's property bag.
enum class PropertyId : int {
    SpeechServiceConnection_RecoLanguage = 3001,
};

/// A partial (recognizing) or final (recognized) result.
struct RecognitionEventArgs {
    ResultReason reason = ResultReason::NoMatch;
    std::string text; ///< UTF-8
};

/// The end of a recognition that the service or the platform decided.
struct CanceledEventArgs {
    CancellationReason reason = CancellationReason::Error;
    CancellationErrorCode errorCode = CancellationErrorCode::NoError;
    std::string errorDetails;
};

/// The end of a recognition session.
struct SessionEventArgs {
    std::string sessionId;
};

} // namespace speech
