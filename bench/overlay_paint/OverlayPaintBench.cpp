// The pointer overlay's pixel work per cursor move, against its 40 ms tick: a spotlight redraw
// at 1920 × 1080 and 3840 × 2160, and a magnifier frame ("600*400", ratio 2.0) beside a plain
// QImage::copy plus scaled of the same rectangle.
#include "form/floating/OverlayPixels.h"

#include "FigureReporter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Every percentage printed by TickReporter divides a measured time by this value; for example, a 2
// ms redraw is printed as 5.0 % of the tick.
constexpr double kTickMs = 40.0;

// Fills the picture with 60-pixel tiles whose colour changes with column and row, so the magnifier
// scales a picture that has edges in it.
QImage screenPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 60) {
        for (int x = 0; x < size.width(); x += 60)
            painter.fillRect(x, y, 60, 60, QColor((x / 60 * 9) % 256, (y / 60 * 13) % 256, 90));
    }
    return image;
}

/// A cursor that sweeps the screen, so no two frames draw at the same place.
QPoint sweep(int step, QSize size) {
    // Multiplies the step by different factors per axis and wraps at the screen edges; at 1920 ×
    // 1080, step 1 gives (37, 23) and step 60 gives (300, 300).
    return QPoint((step * 37) % size.width(), (step * 23) % size.height());
}

void BM_SpotlightRedraw(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    // The spotlight image is built once, outside the loop, so only drawSpotlight is timed, and
    // each frame redraws into the same image.
    QImage image = OverlayPixels::makeSpotlightImage(size);
    int step = 0;
    for (auto _ : state) {
        OverlayPixels::drawSpotlight(image, sweep(++step, size), 100);
        // Keeps the drawn pixels alive so the optimiser cannot drop the redraw.
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpotlightRedraw)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

void BM_MagnifierFrame(benchmark::State& state) {
    const QSize screen(1920, 1080);
    // The overlay keeps its picture in this format, converted once per screen change.
    const QImage picture = screenPicture(screen).convertToFormat(QImage::Format_RGB888);
    const QSize view(600, 400);
    // The same source size and the same sweep are used in BM_CopyAndScaled, so the printed ratio
    // compares equal work per frame.
    const QSize source = OverlayPixels::magnifierSourceSize(view, 2.0);
    int step = 0;
    for (auto _ : state) {
        const QPoint at = sweep(++step, screen);
        const QImage part = OverlayPixels::magnifierSource(
            picture, OverlayPixels::centredOrigin(at, source), source);
        const QImage zoomed = OverlayPixels::magnifierZoom(part, view.width(), 2.0);
        benchmark::DoNotOptimize(zoomed.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MagnifierFrame)->Unit(benchmark::kMillisecond);

void BM_CopyAndScaled(benchmark::State& state) {
    const QSize screen(1920, 1080);
    const QImage picture = screenPicture(screen).convertToFormat(QImage::Format_RGB888);
    const QSize view(600, 400);
    const QSize source = OverlayPixels::magnifierSourceSize(view, 2.0);
    int step = 0;
    for (auto _ : state) {
        const QPoint at = sweep(++step, screen);
        // The baseline is a plain copy of the same rectangle, then a smooth scale to the view's
        // width.
        const QImage part = picture.copy(QRect(OverlayPixels::centredOrigin(at, source), source));
        const QImage zoomed = part.scaledToWidth(view.width(), Qt::SmoothTransformation);
        benchmark::DoNotOptimize(zoomed.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyAndScaled)->Unit(benchmark::kMillisecond);

class TickReporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        // The console table is printed first, then the tick figures below it.
        ConsoleReporter::Finalize();
        for (const char* size : {"1920/1080", "3840/2160"}) {
            // The size string matches the benchmark's argument suffix; a time of zero skips the
            // line.
            const double ms = time("BM_SpotlightRedraw", size);
            if (ms > 0)
                std::printf("spotlight redraw %s: %.2f ms, %.1f %% of the %.0f ms tick\n", size, ms,
                            100.0 * ms / kTickMs, kTickMs);
        }
        const double frame = time("BM_MagnifierFrame");
        const double plain = time("BM_CopyAndScaled");
        if (frame > 0)
            std::printf("magnifier frame 600*400 at 2.0: %.2f ms, %.1f %% of the tick\n", frame,
                        100.0 * frame / kTickMs);
        // The ratio is printed only when both benchmarks ran, for instance not when a filter
        // selects just one.
        if (frame > 0 && plain > 0)
            std::printf("magnifier frame / (QImage::copy + scaled): ratio %.2f\n", frame / plain);
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Passing the reporter makes its Finalize print the figures once all the benchmarks have
    // ended.
    TickReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
