// The screen scaler on a 500-widget tree: one scaleWidget pass and one applyScale pass, and the
// scaler's hash sizes after 1000 dialogs were made, scaled and destroyed.
#include "util/screen_scaler.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds widgets / 5 rows under one root, each row a QWidget with four children alternating button
// (even j) and label (odd j), all parented so that freeing the root frees the whole tree;
// makeTree(500) gives 100 rows and 400 leaves, 501 widgets with the root, and makeTree(10) gives
// 11.
std::unique_ptr<QWidget> makeTree(int widgets) {
    auto root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root.get());
    for (int i = 0; i < widgets / 5; ++i) {
        auto* row = new QWidget(root.get());
        auto* rowLayout = new QHBoxLayout(row);
        for (int j = 0; j < 4; ++j)
            rowLayout->addWidget(j % 2 ? static_cast<QWidget*>(new QLabel(QStringLiteral("x"), row))
                                       : new QPushButton(QStringLiteral("b"), row));
        layout->addWidget(row);
    }
    root->resize(800, 600);
    return root;
}

void BM_ScaleWidget(benchmark::State& state) {
    auto tree = makeTree(500);
    ScreenScaler* s = ScreenScaler::instance();
    // Original sizes are saved once before timing, so every timed pass works from the same saved
    // state.
    s->saveOriginalSizes(tree.get());
    // Flipping between 1.5 and 1.0 means no two consecutive passes ask for the same factor.
    bool big = false;
    for (auto _ : state) {
        big = !big;
        s->scaleWidget(tree.get(), big ? 1.5f : 1.0f, 1.0f, -1, false, QString());
    }
}

void BM_ApplyScale(benchmark::State& state) {
    auto tree = makeTree(500);
    tree->show();
    ScreenScaler* s = ScreenScaler::instance();
    s->rescaleWidget(tree.get(), 1.0);
    bool big = false;
    for (auto _ : state) {
        big = !big;
        s->applyScale(tree.get(), big ? 1.5 : 1.0);
    }
}

void BM_DialogsLeaveNoEntries(benchmark::State& state) {
    ScreenScaler* s = ScreenScaler::instance();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Each dialog is destroyed when this loop step ends, so the counters below show what
            // the scaler still holds for widgets that no longer exist; since the instance is
            // shared, they also include whatever earlier benchmarks in the same run left.
            auto dialog = makeTree(10);
            s->scaleWidget(dialog.get(), 1.25f, 1.0f, -1, false, QString());
        }
    }
    state.counters["widgets kept"] = s->savedWidgetCount();
    state.counters["layouts kept"] = s->savedLayoutCount();
}

BENCHMARK(BM_ScaleWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyScale)->Unit(benchmark::kMillisecond);
// One iteration keeps the count at exactly 1000 dialogs.
BENCHMARK(BM_DialogsLeaveNoEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
