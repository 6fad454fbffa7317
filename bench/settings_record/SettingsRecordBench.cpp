// The mouse settings record's file form through its field registry, against the same 57 fields
// written and read by hand with QJsonObject: what the reflection costs per record.
#include "FigureReporter.h"
#include "device/mouse/common/MouseSetting.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The mouse record's fields by kind: text, number, flag.
// Kept in rows of whole entries, which the formatter would split.
// clang-format off
#define MOUSE_FIELDS(S, I, B)                                                                      \
    S(key) S(deviceName) S(serialNumber) B(record_enableMicTray) S(asr_languageAndAccent)          \
    I(asr_typingOutputMode) B(asr_enablePtt) B(asr_enableWpgs) S(snapshot_ocrLanguage)             \
    S(snapshot_tranFromLanguage) S(snapshot_tranToLanguage) S(snapshot_shortcut)                   \
    B(getword_enable) S(getword_tranFromLanguage) S(getword_tranToLanguage)                        \
    S(translation_fromLanguage) S(translation_toLanguage) B(translation_dialogMode)                \
    I(translation_fontSize) S(mKey_functions) I(mKey_functionIndex) I(mKey_function)               \
    S(search_engine) S(shortcut_typing) S(shortcut_translation) S(shortcut_search) B(isWin11)      \
    I(mKeyLong_function) I(mKeyShort_function) B(chat_enable)                                      \
    B(double_subtitle_ui_identify_disable) B(double_subtitle_ui_disable)                           \
    B(double_subtitle_ui_trans_disable) I(double_subtitle_ui_fontSize)                             \
    S(double_subtitle_ui_speaker_fontColor) S(double_subtitle_ui_record_fontColor)                 \
    S(double_subtitle_ui_bakColor) S(double_subtitle_identifyLanguage)                             \
    S(double_subtitle_transLanguage) S(audio_input_device) B(key_MidMouse_LongPress)               \
    I(mKey_shortcut_key) I(mKey_shortcut_modifiers) S(mKey_shortcut_Str) S(mKey_searchEngine)      \
    I(slider_value) S(mKey_url) S(mTab_info) S(custom_key) I(voiceKeyLong_function)                \
    I(voiceKeyShort_function) I(trKeyLong_function) I(trKeyShort_function)                         \
    I(aiKeyLong_function) I(aiKeyShort_function) S(programLocation) S(fileLocation)
// clang-format on

QByteArray directToJson(const MouseSetting& r) {
    // Each field goes in under its own name, and an entityType key is added last; BM_DirectToJson
    // compares this with the record's own form before it times anything.
    QJsonObject o;
#define PUT(n) o.insert(QStringLiteral(#n), r.n);
// An integer field holding INT_MAX is skipped, so it is absent from the output rather than written
// as 2147483647.
#define PUT_INT(n)                                                                                 \
    if (r.n != INT_MAX)                                                                            \
        o.insert(QStringLiteral(#n), r.n);
    // Texts and flags share PUT because insert takes both as a QJsonValue; only integers need the
    // INT_MAX check.
    MOUSE_FIELDS(PUT, PUT_INT, PUT)
#undef PUT
#undef PUT_INT
    o.insert(QLatin1String("entityType"), QStringLiteral("DataCore"));
    // Key order and whitespace don't matter to the check, which compares parsed documents, not
    // bytes.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void directFromJson(MouseSetting& r, const QJsonObject& o){
// A missing key leaves the field as it was, here the default of a freshly built record; a key of
// the wrong JSON type gets the conversion's fallback, such as 0 from toInt on a string.
#define GET(n, conv)                                                                               \
    {                                                                                              \
        const auto it = o.constFind(QStringLiteral(#n));                                           \
        if (it != o.constEnd())                                                                    \
            r.n = it.value().conv();                                                               \
    }
#define GET_S(n) GET(n, toString)
#define GET_I(n) GET(n, toInt)
#define GET_B(n) GET(n, toBool)
    // The macro position picks the conversion: first text, second number, third flag.
    MOUSE_FIELDS(GET_S, GET_I, GET_B)
#undef GET
#undef GET_S
#undef GET_I
#undef GET_B
}

// Only three text fields differ from a default-built record; mTab_info holds quotes that must be
// escaped in the JSON text.
MouseSetting sample() {
    MouseSetting r;
    r.key = QStringLiteral("HID#VID_1A2B&PID_3C4D#7&2f1e");
    r.mTab_info = QStringLiteral("{\"tabModel\":1203,\"tabArr\":[]}");
    r.programLocation = QStringLiteral("/usr/bin/gedit");
    return r;
}

void BM_ReflectedToJson(benchmark::State& state) {
    // Built outside the loop so that only the serialisation is timed.
    const MouseSetting r = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.toJson());
    // With one item per record, the library reports records per second, the figure the reporter
    // compares.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReflectedToJson);

void BM_DirectToJson(benchmark::State& state) {
    const MouseSetting r = sample();
    // A mismatch marks the bench as failed, because the ratio would then compare different work.
    if (QJsonDocument::fromJson(directToJson(r)) != QJsonDocument::fromJson(r.toJson()))
        state.SkipWithError("the hand-written form differs from the record's");
    for (auto _ : state)
        benchmark::DoNotOptimize(directToJson(r));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectToJson);

void BM_ReflectedFromJson(benchmark::State& state) {
    // Both FromJson benches parse the record's own output each iteration, so parsing is in both
    // loops and the difference lies in filling the fields.
    const QByteArray bytes = sample().toJson();
    for (auto _ : state) {
        // Building from the object is the registry's read path.
        const MouseSetting r(QJsonDocument::fromJson(bytes).object());
        // Reading one field keeps the decoded record from being optimised away.
        benchmark::DoNotOptimize(r.slider_value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReflectedFromJson);

void BM_DirectFromJson(benchmark::State& state) {
    const QByteArray bytes = sample().toJson();
    for (auto _ : state) {
        // A fresh record each time, so fields missing from the input keep their defaults, as they
        // do in the reflected case.
        MouseSetting r;
        directFromJson(r, QJsonDocument::fromJson(bytes).object());
        benchmark::DoNotOptimize(r.slider_value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectFromJson);

/// Console output plus, at the end, the records per second of each direction and the share of
/// the hand-written rate that the registry reaches.
class RatioReporter : public benchfigures::FigureReporter {
public:
    // Runs once after every bench has finished, so the rates of both directions are available.
    void Finalize() override {
        // The base's closing output comes first, and the ratio lines follow it.
        ConsoleReporter::Finalize();
        for (const char* direction : {"ToJson", "FromJson"}) {
            // The name is put together to match a registered bench, e.g. "BM_Reflected" + "ToJson"
            // gives BM_ReflectedToJson.
            const double reflected = rate(std::string("BM_Reflected") + direction);
            const double direct = rate(std::string("BM_Direct") + direction);
            // A direction gets a line only when both rates are positive; e.g. 40000 records/s
            // through the registry against 80000 by hand prints ratio 0.50.
            if (reflected > 0 && direct > 0)
                std::printf("MouseSetting %s: %.0f records/s through the registry, %.0f by hand, "
                            "ratio %.2f\n",
                            direction, reflected, direct, reflected / direct);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Replaces the default console reporter, so the run ends with the ratio lines.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
