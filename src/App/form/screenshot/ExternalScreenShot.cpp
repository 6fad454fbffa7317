/*
 * Runs screenshot translation around a capture plug-in. start runs the plug-in on a new worker
 * thread. When the plug-in emits finish, processSnapshot reads the picture from the clipboard and
 * sends it for recognition in the language stored in the device settings. It then shows the
 * translation dialog, which showRecognised fills with the text later. m_running is set by start
 * and cleared by every processSnapshot, so one capture runs at a time. The class also opens a
 * partner knowledge-base page and a mouse device's picture page for an image address.
 */
#include "form/screenshot/ExternalScreenShot.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "ScreenShotInterface.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/Worker.h"
#include "logic/client/OcrClient.h"
#include "logic/client/ServiceSettings.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QReadLocker>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

ExternalScreenShot* ExternalScreenShot::instance() {
    // A throwing initialisation leaves the static unset, so the next call tries again. The
    // object lives to the end of the program.
    static ExternalScreenShot* object = new ExternalScreenShot;
    return object;
}

ExternalScreenShot::ExternalScreenShot() : m_plugin(PluginLoader::screenCapture()) {
    // The plug-in's finish signal is the only path to processSnapshot here, and processSnapshot is
    // what clears m_running.
    connect(m_plugin, &ScreenShotInterface::finish, this, &ExternalScreenShot::processSnapshot);
}

ExternalScreenShot::~ExternalScreenShot() = default;

void ExternalScreenShot::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    // The dialog is built once, with the first non-null context; later contexts are stored, but
    // the dialog keeps the one it was built with.
    if (m_dialog || !context)
        return;
    m_dialog =
        std::make_unique<TranslationDialog>(1, context, QStringLiteral("snapshot_ocrLanguage"),
                                            QStringLiteral("snapshot_tranToLanguage"));
    m_dialog->setIconHidden(true);
    m_dialog->setPanelHidden(false);
    m_dialog->refreshI18n();
}

void ExternalScreenShot::start() {
    if (m_running)
        return;
    // The flag is set before the thread starts, so a second start before finish returns at once.
    m_running = true;
    auto* thread = new QThread;
    auto* worker = new Worker(m_plugin);
    worker->moveToThread(thread);
    // m_worker is a QPointer, so worker() reads null once deleteLater has run.
    m_worker = worker;
    connect(thread, &QThread::started, worker, &Worker::runExternalProgram);
    // The worker quits its thread when the plug-in call returns; the thread's end releases
    // both, so no capture leaves a thread behind and no worker is deleted while it runs.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ExternalScreenShot::processSnapshot(int actionCode) {
    QLOG_DEBUG() << "ExternalScreenShot::processSnapshot:" << actionCode;
    // Action code 8 is the only one acted on; every code, handled or not, ends the running state.
    if (actionCode == 8) {
        // Both a context and a stored recognition language are needed; without them the capture
        // ends with nothing shown.
        if (!context() || !settingValue(QStringLiteral("snapshot_ocrLanguage")).isValid()) {
            QLOG_WARN() << "ExternalScreenShot: no device settings to read the recognition "
                           "language from; nothing is recognised";
            m_running = false;
            return;
        }
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const QImage image =
            data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
        if (m_dialog)
            m_dialog->refreshI18n();
        const QString language = settingValue(QStringLiteral("snapshot_ocrLanguage")).toString();
        // Guards the answer callback so that it runs only while this object still exists.
        QPointer<ExternalScreenShot> self(this);
        OcrClient::instance()->recognize(image, language,
                                         [self](QStringList lines, const QString&, int code) {
                                             // An error answer leaves the dialog as it was.
                                             if (self && code == 0)
                                                 self->showRecognised(lines);
                                         });
        // The dialog appears at once; the recognised text arrives later through showRecognised.
        if (m_dialog)
            m_dialog->show();
    } else {
        QLOG_DEBUG() << "unkown action code:" << actionCode;
    }
    m_running = false;
}

void ExternalScreenShot::showRecognised(const QStringList& lines) {
    QLOG_DEBUG() << "baidu OCR return:" << lines;
    if (!m_dialog)
        return;
    // The lines are joined with commas, and translate is called with two empty strings.
    m_dialog->setText(AppHelper::join(lines, QStringLiteral(",")));
    m_dialog->translate(QString(), QString());
}

void ExternalScreenShot::openKnowledgeBase(const QString& imageUrl) {
    const QString host = ServiceSettings::partnerHost();
    if (host.isEmpty()) {
        QLOG_WARN() << "partner host not configured";
        return;
    }
    const QString origin = QStringLiteral("https://") + host;
    QUrl url(origin + QStringLiteral("/application/layout/kb"));
    QUrlQuery query;
    // Encoded before it goes in, so that "&", "=" or "#" in the address stay part of it.
    query.addQueryItem(QStringLiteral("image_url"),
                       QString::fromLatin1(QUrl::toPercentEncoding(imageUrl)));
    url.setQuery(query);
    // This becomes the index of the first product tab whose address starts with the partner
    // origin, ignoring case; it stays 0 when no tab matches or there is no context.
    int index = 0;
    if (DeviceContext* device = context()) {
        // The lock is held while the product's tabs are read.
        QReadLocker lock(&ProductInfo::dataLock());
        // productInfo is preferred; product is used when it is null.
        const ProductInfo* product = device->productInfo ? device->productInfo : device->product;
        if (product) {
            for (size_t i = 0; i < product->tabs.size(); ++i) {
                if (product->tabs[i].url.left(origin.size()).compare(origin, Qt::CaseInsensitive) ==
                    0) {
                    index = int(i);
                    break;
                }
            }
        }
    }
    QObject* window = AppHelper::instance()->mainWindow();
    const QString address = url.toString(QUrl::FullyEncoded);
    // The method is called by name through a queued connection; the warning covers a missing main
    // window and a window without an invokable changeToTheAiView(int, QString).
    if (!window || !QMetaObject::invokeMethod(window, "changeToTheAiView", Qt::QueuedConnection,
                                              Q_ARG(int, index), Q_ARG(QString, address))) {
        QLOG_WARN() << "ExternalScreenShot: the main window cannot show the knowledge-base page";
    }
}

namespace {

void openPictureOf(DeviceContext* device, const QString& imageUrl) {
    // Only a context whose logic object is a MouseDevice can show the page; anything else is
    // logged and ignored.
    MouseDevice* mouse = device ? qobject_cast<MouseDevice*>(device->logic) : nullptr;
    if (!mouse) {
        QLOG_WARN() << "ExternalScreenShot: no mouse device to show the picture page";
        return;
    }
    mouse->openPicturePage(0, imageUrl);
}

} // namespace

void ExternalScreenShot::openPicturePage(const QString& imageUrl) {
    openPictureOf(context(), imageUrl);
}

void ExternalScreenShot::openCurrentDevicePicturePage(const QString& imageUrl) {
    openPictureOf(RunEnv::currentDevice, imageUrl);
}
