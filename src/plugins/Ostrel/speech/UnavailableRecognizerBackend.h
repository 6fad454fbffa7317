#pragma once

#include "speech/RecognizerBackend.h"

namespace speech {

/// The backend on a platform without the speech service's runtime: every start is answered
/// with an error cancel, so the recognition ends through its ordinary failure path.
class UnavailableRecognizerBackend : public RecognizerBackend {
public:
    void startContinuous(RecognizerEvents& events) override;
    void stopContinuous(RecognizerEvents& events) override;
};

} // namespace speech
