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
