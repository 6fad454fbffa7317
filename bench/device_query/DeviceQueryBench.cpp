// What the device pages pay for their pictures: "device/productInfo" and "device/getImage" over
// product folders of about 0.1, 1 and 5 MB of PNGs, against reading and Base64-encoding the same
// files without the decode and PNG re-encode. Compare the MB/s of the pairs for the ratio.
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

/// A product folder of noisy PNGs (noise keeps the files near their raw size) and a current
/// device using it.
struct Folder {
    // Removed with its Folder, which folderOf keeps until the program exits.
    QTemporaryDir dir;
    ProductInfo product;
    std::unique_ptr<DeviceContext> context;
    DeviceIdentification ident;
    QStringList names;
    // The sum of the PNG sizes on disk, used by the bytes-per-second counters of the whole-folder
    // benchmarks.
    qint64 bytes = 0;

    // targetBytes is a minimum: pictures are added until bytes reaches it, so the folder
    // overshoots by less than one picture.
    explicit Folder(qint64 targetBytes) {
        product.folder = dir.path();
        // A fixed seed means each run writes the same pixels, so folder sizes match between runs.
        QRandomGenerator random(42);
        // Pictures of 128x128 noise (about 64 KB each) until the folder holds the target.
        for (int i = 0; bytes < targetBytes; ++i) {
            QImage image(128, 128, QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = random.generate();
            }
            const QString name = QStringLiteral("p%1.png").arg(i);
            image.save(dir.filePath(name), "PNG");
            bytes += QFileInfo(dir.filePath(name)).size();
            names << name;
        }
        // The brand picture is the first file and the product picture the last, both inside this
        // folder.
        product.brandImage = dir.filePath(names.first());
        product.productImage = dir.filePath(names.last());
        context = std::make_unique<DeviceContext>();
        context->device = new DeviceHardwareInfo;
        // The context points to members of this same object, so the Folder must outlive every use
        // of the context.
        context->product = &product;
        context->productInfo = &product;
        context->deviceIdent = &ident;
    }
};

// Folders are cached by size, so each is generated once per process, and a benchmark and its
// read-only baseline at the same size read the very same files.
Folder& folderOf(qint64 kilobytes) {
    static std::map<qint64, std::unique_ptr<Folder>> folders;
    auto& folder = folders[kilobytes];
    if (!folder)
        folder = std::make_unique<Folder>(kilobytes * 1024);
    return *folder;
}

// bytes is the data one iteration handles. requests/s divides the iteration count by the measured
// time: 200 iterations in 2 s give 100/s.
void report(benchmark::State& state, qint64 bytes) {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetImage(benchmark::State& state) {
    Folder& folder = folderOf(state.range(0));
    // The handler works on the current device, which is set here and cleared after the loop, so
    // the next benchmark starts with no current device.
    RunEnv::setCurrentDevice(folder.context.get());
    // All picture names go in one comma-separated value, so a single call handles the whole
    // folder.
    Handle_Device::Params params{{QStringLiteral("imageListName"), folder.names.join(',')}};
    for (auto _ : state)
        benchmark::DoNotOptimize(Handle_Device::image(&params));
    RunEnv::setCurrentDevice(nullptr);
    report(state, folder.bytes);
}

// Baseline for BM_GetImage: the same files, only read and Base64-encoded.
void BM_ReadAndEncodeOnly(benchmark::State& state) {
    Folder& folder = folderOf(state.range(0));
    for (auto _ : state) {
        for (const QString& name : folder.names) {
            QFile file(folder.dir.filePath(name));
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll().toBase64());
        }
    }
    report(state, folder.bytes);
}

void BM_ProductInfo(benchmark::State& state) {
    Folder& folder = folderOf(state.range(0));
    RunEnv::setCurrentDevice(folder.context.get());
    const qint64 bytes =
        QFileInfo(folder.product.brandImage).size() + QFileInfo(folder.product.productImage).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(Handle_Device::productInfo(nullptr));
    RunEnv::setCurrentDevice(nullptr);
    report(state, bytes);
}

// Baseline for BM_ProductInfo: the same two files, only read and encoded.
void BM_ProductInfoPicturesReadOnly(benchmark::State& state) {
    Folder& folder = folderOf(state.range(0));
    const QStringList paths{folder.product.brandImage, folder.product.productImage};
    qint64 bytes = 0;
    for (const QString& path : paths)
        bytes += QFileInfo(path).size();
    for (auto _ : state) {
        for (const QString& path : paths) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll().toBase64());
        }
    }
    report(state, bytes);
}

// Folder sizes in KB: 0.1, 1 and 5 MB.
#define FOLDER_SIZES Arg(100)->Arg(1024)->Arg(5 * 1024)->Unit(benchmark::kMillisecond)
// Each benchmark runs at 100, 1024 and 5120 KB, reported in milliseconds.
BENCHMARK(BM_GetImage)->FOLDER_SIZES;
BENCHMARK(BM_ReadAndEncodeOnly)->FOLDER_SIZES;
BENCHMARK(BM_ProductInfo)->FOLDER_SIZES;
BENCHMARK(BM_ProductInfoPicturesReadOnly)->FOLDER_SIZES;

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
