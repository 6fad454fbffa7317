// What the locked keyword list costs: its save (percent-encoded records through a save file)
// and load against writing the same records as a plain JSON document, and the duplicate check
// the keyword queries run on every addition.
#include "orm/data/DataHandler.h"
#include "orm/vo/KeywordVO.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QVector<KeywordVO> records(int count) {
    QVector<KeywordVO> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(KeywordVO(i % 3, QStringLiteral("打开 notes %1").arg(i),
                              QStringLiteral("/home/u/My Files/100% %1").arg(i),
                              QStringLiteral("程序/文件")));
    }
    return list;
}

/// A list of the given size saved in a temporary folder.
struct FilledList {
    explicit FilledList(int count) {
        list.setFilePath(dir.filePath(QStringLiteral("keywords.json")));
        list.addAll(records(count));
    }
    QTemporaryDir dir;
    DataHandler<KeywordVO> list;
};

void BM_Save(benchmark::State& state) {
    FilledList filled(int(state.range(0)));
    for (auto _ : state) {
        if (!filled.list.save())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainJsonWrite(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.json"));
    const QVector<KeywordVO> list = records(int(state.range(0)));
    for (auto _ : state) {
        QJsonArray array;
        for (const KeywordVO& record : list) {
            array.append(QJsonObject{{QStringLiteral("id"), record.id},
                                     {QStringLiteral("keywordType"), record.keywordType},
                                     {QStringLiteral("keywordTypeDesc"), record.keywordTypeDesc},
                                     {QStringLiteral("keyword"), record.keyword},
                                     {QStringLiteral("content"), record.content}});
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Load(benchmark::State& state) {
    FilledList filled(int(state.range(0)));
    for (auto _ : state) {
        DataHandler<KeywordVO> loaded;
        loaded.setFilePath(filled.list.filePath());
        loaded.load();
        if (loaded.size() != state.range(0))
            state.SkipWithError("load lost records");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KeywordExists(benchmark::State& state) {
    FilledList filled(int(state.range(0)));
    // Absent: the whole list is compared, as for every accepted addition.
    const QString absent = QStringLiteral("打开 NOTES absent");
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.list.keywordExists(absent, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The list operations on a list that stays the same size: its path is a folder, so each save
// encodes the records and then fails to replace the file, and the change is undone. Time per
// record should stay flat from 1,000 to 100,000 records (linear growth).
struct UnsavedList {
    UnsavedList() { list.setFilePath(dir.path()); }
    QTemporaryDir dir;
    DataHandler<KeywordVO> list;
};

void BM_AddAllUnsaved(benchmark::State& state) {
    UnsavedList memory;
    const QVector<KeywordVO> batch = records(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.list.addAll(batch));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_RemoveByFieldUnsaved(benchmark::State& state) {
    UnsavedList memory;
    // One record in three shares the removed keyword, so the removal shifts most of the list.
    QVector<KeywordVO> batch = records(int(state.range(0)));
    for (int i = 0; i < batch.size(); i += 3)
        batch[i].keyword = QStringLiteral("gone");
    memory.list.modify([&](QVector<KeywordVO>& items) {
        items = batch;
        return false;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(
            memory.list.removeByField(QStringLiteral("keyword"), QStringLiteral("gone")));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_AddAllUnsaved)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_RemoveByFieldUnsaved)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Save)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainJsonWrite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeywordExists)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
