// Mouse-move handling of the screenshot overlay over a 3840 × 2160 picture on the offscreen
// platform: each move cuts the selection, hands it to the layer and repaints at once.
#include "form/screenshot/ScreenShotScreen.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QPixmap uhdPicture() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < 2160; y += 60) {
        for (int x = 0; x < 3840; x += 60)
            painter.fillRect(x, y, 60, 60, QColor((x / 60 * 9) % 256, (y / 60 * 13) % 256, 90));
    }
    painter.end();
    return QPixmap::fromImage(image);
}

/// An overlay of the picture's size, shown, with a selection started at (200, 150).
std::unique_ptr<ScreenShotScreen> openOverlay() {
    auto overlay = std::make_unique<ScreenShotScreen>();
    overlay->setScreenPicture(uhdPicture());
    overlay->setGeometry(0, 0, 3840, 2160);
    overlay->show();
    QApplication::processEvents();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 150), QPointF(200, 150),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay.get(), &press);
    return overlay;
}

void moveTo(QWidget* widget, QPoint pos) {
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void BM_SelectionDragMove(benchmark::State& state) {
    auto overlay = openOverlay();
    int step = 0;
    for (auto _ : state) {
        // Sweeps the end point across most of the screen, so the cut grows and shrinks.
        step = (step + 37) % 3000;
        moveTo(overlay.get(), QPoint(300 + step, 250 + step / 2));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = moves/s");
}
BENCHMARK(BM_SelectionDragMove)->Unit(benchmark::kMillisecond);

void BM_OverlayPaint(benchmark::State& state) {
    auto overlay = openOverlay();
    moveTo(overlay.get(), QPoint(2400, 1500));
    moveTo(overlay.get(), QPoint(2400, 1500));
    for (auto _ : state)
        overlay->repaint();
    state.SetLabel("time per iteration = ms per paint");
}
BENCHMARK(BM_OverlayPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
