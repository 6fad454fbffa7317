// The registration of libTavrelStreaming.so: what the module offers the program, installed
// while the module loads.
#include "form/dialog/TesterGoogleASRDialog.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"

namespace {

class GrpcStreamingSpeech final : public StreamingSpeech {
public:
    IAsrEngine* createEngine(const QString& appId, const QString& appSecret) override {
        return new GoogleEngine(appId, appSecret);
    }
    QDialog* createTester(QWidget* parent) override { return new TesterGoogleASRDialog(parent); }
};

const bool registered = [] {
    static GrpcStreamingSpeech speech;
    StreamingSpeech::install(&speech);
    return true;
}();

} // namespace
