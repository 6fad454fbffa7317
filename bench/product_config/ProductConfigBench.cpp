// Product folder loading at start-up: time per product, and the share of it spent parsing JSON
// with Qt compared with nlohmann-json on the same files.
#include "device/ProductInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

// Each product gets four USB entries and then one Bluetooth entry that has only a name and a uuid.
// The pid is 0xA000 + product * 4 + i, written in lowercase hex with no prefix: product 2, entry 1
// gives 0xA009, so "a009". Distinct (product, i) pairs therefore never share a pid.
QJsonArray identifications(int product) {
    QJsonArray list;
    for (int i = 0; i < 4; ++i) {
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), QStringLiteral("Model %1-%2").arg(product).arg(i));
        entry.insert(QStringLiteral("vid"), QStringLiteral("046d"));
        entry.insert(QStringLiteral("pid"), QString::number(0xA000 + product * 4 + i, 16));
        entry.insert(QStringLiteral("usagePage"), QStringLiteral("ff00"));
        entry.insert(QStringLiteral("reportId"), QStringLiteral("1"));
        entry.insert(QStringLiteral("model"), 1000 + i);
        entry.insert(QStringLiteral("rawdata"), true);
        list.append(entry);
    }
    QJsonObject ble;
    ble.insert(QStringLiteral("name"), QStringLiteral("Air %1").arg(product));
    ble.insert(QStringLiteral("uuid"), QStringLiteral("0000ffe0-0000-1000-8000-00805f9b34fb"));
    list.append(ble);
    return list;
}

// Six tabs with the same fields each, so both layouts carry the same tab payload to parse.
QJsonArray tabs() {
    QJsonArray list;
    for (int i = 0; i < 6; ++i) {
        QJsonObject tab;
        tab.insert(QStringLiteral("tabName"), QStringLiteral("i18n_tab_%1").arg(i));
        tab.insert(QStringLiteral("tabId"), QStringLiteral("tab%1").arg(i));
        tab.insert(QStringLiteral("url"), QStringLiteral("https://example.com/page/%1").arg(i));
        tab.insert(QStringLiteral("mark"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")});
        tab.insert(QStringLiteral("remark"), QStringLiteral("r"));
        list.append(tab);
    }
    return list;
}

// Even products use the flat layout, odd ones the cloud layout, as a mixed install has.
QByteArray productJson(int product) {
    QJsonObject json;
    json.insert(QStringLiteral("identification"), identifications(product));
    // The flat layout has an empty md5 and its fields at the top level. The cloud layout has a
    // non-empty md5 and nests the same kind of fields under driverSetting, uiSetting and uiPages.
    if (product % 2 == 0) {
        json.insert(QStringLiteral("md5"), QString());
        json.insert(QStringLiteral("device"), QStringLiteral("Pointer %1").arg(product));
        json.insert(QStringLiteral("displayName"),
                    QJsonObject{{QStringLiteral("en"), QStringLiteral("Pointer")},
                                {QStringLiteral("zh"), QStringLiteral("翻页笔")}});
        json.insert(QStringLiteral("brand"), QStringLiteral("Brand"));
        json.insert(QStringLiteral("backgroundColor"), QStringLiteral("#1A2B3C"));
        json.insert(QStringLiteral("enableFunctions"), QStringLiteral("voice,translate,search"));
        json.insert(QStringLiteral("devTab"), tabs());
        json.insert(QStringLiteral("KeyAction"),
                    QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("searchClick")},
                                           {QStringLiteral("action"), QStringLiteral("2")}}});
        json.insert(QStringLiteral("setting"), QJsonObject{{QStringLiteral("volume"), 3}});
    } else {
        json.insert(QStringLiteral("md5"), QStringLiteral("0123456789abcdef"));
        json.insert(QStringLiteral("driverSetting"),
                    QJsonObject{{QStringLiteral("device"), QStringLiteral("Mouse %1").arg(product)},
                                {QStringLiteral("backgroundColor"), QStringLiteral("#102030")},
                                {QStringLiteral("enableFunctions"), QStringLiteral("voice")}});
        json.insert(QStringLiteral("uiSetting"),
                    QJsonObject{{QStringLiteral("ledControl"), true},
                                {QStringLiteral("productDesc1"), QStringLiteral("desc")}});
        json.insert(QStringLiteral("uiPages"),
                    QJsonObject{{QStringLiteral("ai_long_function"), QStringLiteral("7")},
                                {QStringLiteral("voice_short_function"), QStringLiteral("1")}});
        json.insert(QStringLiteral("deviceTabs"), tabs());
    }
    // The output is indented, so the sizes summed into bytes include the whitespace and both
    // parsers read the same padded text.
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

/// N generated product folders on disk and their files in memory.
struct ProductFolders {
    // The temporary folder is deleted only when this object is destroyed. Because get() keeps
    // objects in a function-static map, the folders last until the program exits.
    QTemporaryDir dir;
    std::vector<QString> folders;
    std::vector<QByteArray> files;
    size_t bytes = 0;

    // A file that cannot be opened is not written, but the folder and its JSON are still recorded.
    // The loading benchmark then skips that folder when it fails to read it. The four images are a
    // few placeholder bytes, enough for the files to exist.
    explicit ProductFolders(int count) {
        for (int i = 0; i < count; ++i) {
            const QString folder = dir.filePath(QStringLiteral("product%1").arg(i));
            QDir().mkpath(folder);
            const QByteArray json = productJson(i);
            QFile file(folder + QStringLiteral("/device.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(json);
            for (const char* image : {"device.png", "brand.png", "tab.png", "service.png"}) {
                QFile png(folder + QLatin1Char('/') + QLatin1String(image));
                if (png.open(QIODevice::WriteOnly))
                    png.write("png");
            }
            folders.push_back(folder);
            files.push_back(json);
            // This total is what BM_ParseQtVersusNlohmann reports as bytes processed per
            // iteration.
            bytes += size_t(json.size());
        }
    }

    // There is one set per count, built on first use. The 10, 100 and 500 sets are each written
    // once and shared by both benchmarks.
    static ProductFolders& get(int count) {
        static std::map<int, std::unique_ptr<ProductFolders>> cache;
        auto& slot = cache[count];
        if (!slot)
            slot = std::make_unique<ProductFolders>(count);
        return *slot;
    }
};

// What a factory does per folder at start: read, parse, load; then the device page's reload.
void BM_LoadProducts(benchmark::State& state) {
    // This is called before the timed loop, so building the folders on disk never counts in the
    // timings.
    const ProductFolders& products = ProductFolders::get(int(state.range(0)));
    for (auto _ : state) {
        // A fresh vector on each iteration means every ProductInfo starts from its default state
        // rather than from the previous run's load.
        std::vector<ProductInfo> loaded(products.folders.size());
        for (size_t i = 0; i < products.folders.size(); ++i) {
            QFile file(products.folders[i] + QStringLiteral("/device.json"));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            ProductInfo::load(loaded[i], products.folders[i], doc.object());
            loaded[i].reloadCloudConfig();
        }
        // This keeps the loaded products observable so the work is not optimised away.
        benchmark::DoNotOptimize(loaded.data());
    }
    // An iteration-invariant rate gives range * iterations / time, which is products per second,
    // and kInvert turns that into seconds per product. For example, 100 products over 50
    // iterations in 1 s is 5000 per second, shown as 0.0002 s.
    state.counters["per_product"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Both parsers on the same bytes, in one run, so the ratio compares like with like.
void BM_ParseQtVersusNlohmann(benchmark::State& state) {
    const ProductFolders& products = ProductFolders::get(int(state.range(0)));
    using Clock = std::chrono::steady_clock;
    // The two totals accumulate across every iteration and are divided only once, after the loop.
    Clock::duration qt{};
    Clock::duration nl{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const QByteArray& file : products.files) {
            const QJsonDocument doc = QJsonDocument::fromJson(file);
            benchmark::DoNotOptimize(doc.isObject());
        }
        // The single timestamp in the middle splits each iteration into its Qt half and its
        // nlohmann half.
        const auto middle = Clock::now();
        for (const QByteArray& file : products.files) {
            // With no callback and exceptions off, malformed input returns a discarded value
            // instead of throwing, so is_object is simply false.
            const auto doc = nlohmann::json::parse(file.constData(), file.constData() + file.size(),
                                                   nullptr, false);
            benchmark::DoNotOptimize(doc.is_object());
        }
        qt += middle - start;
        nl += Clock::now() - middle;
    }
    // This is the number of files parsed by each parser, for example 3 iterations × 100 files =
    // 300.
    const double files = double(state.iterations()) * double(products.files.size());
    const auto micros = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    state.counters["qt_us_per_file"] = micros(qt) / files;
    state.counters["nlohmann_us_per_file"] = micros(nl) / files;
    // A value above 1 means Qt took longer. The result is 0 when nlohmann's total is zero, which
    // avoids a division by zero.
    state.counters["qt_over_nlohmann"] =
        nl.count() > 0 ? double(qt.count()) / double(nl.count()) : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(products.bytes));
}

} // namespace

// Each argument is a separate folder set from the cache, so results at 10, 100 and 500 products
// can be compared directly.
BENCHMARK(BM_LoadProducts)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseQtVersusNlohmann)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
