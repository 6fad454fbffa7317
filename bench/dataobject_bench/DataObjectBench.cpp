// Throughput of the reflected data objects: the JSON form of a device settings record and the
// list file of a large keyword list.
#include "device/BaseSetting.h"
#include "orm/data/DatacoreUtil.h"
#include "orm/vo/KeywordVO.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// deviceName gets a non-empty value so at least one string field is filled in; the other fields
// keep their defaults.
void BM_BaseSettingToJson(benchmark::State& state) {
    BaseSetting setting;
    setting.deviceName = QStringLiteral("pointer");
    for (auto _ : state)
        benchmark::DoNotOptimize(setting.toJson());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaseSettingToJson);

void BM_BaseSettingFromJson(benchmark::State& state) {
    // The JSON is built once from a default object. Each iteration then constructs a fresh object
    // and fills it, so construction counts in the timed cost.
    const QByteArray json = BaseSetting().toJson();
    for (auto _ : state) {
        BaseSetting setting;
        setting.fromJson(json);
        benchmark::DoNotOptimize(setting.deviceName);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaseSettingFromJson);

// Each keyword gets its own text and path from its index, with ids 1..count, so no two entries are
// equal.
QVector<KeywordVO> keywords(int count) {
    QVector<KeywordVO> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        KeywordVO k(3, QStringLiteral("关键词 %1").arg(i), QStringLiteral("/usr/bin/app%1").arg(i),
                    QStringLiteral("应用"));
        k.id = i + 1;
        list.append(k);
    }
    return list;
}

void BM_SaveKeywordList(benchmark::State& state) {
    // The folder and the file in it are removed when the benchmark function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keywords.json"));
    const QVector<KeywordVO> list = keywords(int(state.range(0)));
    for (auto _ : state) {
        if (DatacoreUtil::saveList(list, path))
            state.SkipWithError("save failed");
    }
    // Items are keywords, not calls: 10000 per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveKeywordList)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadKeywordList(benchmark::State& state) {
    // Serialization runs once, outside the loop, so only loading is timed.
    const QString text = QString::fromUtf8(DatacoreUtil::listToJson(keywords(int(state.range(0)))));
    for (auto _ : state) {
        QVector<KeywordVO> list;
        DatacoreUtil::loadList(text, list);
        // Every load must return all range(0) keywords, or the benchmark is marked failed.
        if (list.size() != state.range(0))
            state.SkipWithError("load lost entries");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadKeywordList)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
