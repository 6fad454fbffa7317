/*
 * Builds the packaging dialog in code: three labels, two button rows and a log list whose buttons
 * bind to the on_<name>_clicked slots by object name. A one-second timer reads new lines from the
 * application log into the list. Typed identifiers go through readHex and readDecimal into
 * findProduct, which asks every device factory about them and makes a matching context the current
 * device. The product's dump then fills the label. The pull sends requests for the app languages,
 * the device page languages and the tenant's cloud configuration. The clean button deletes
 * language files, and the folder button opens the language folders.
 */
#include "form/dialog/PakageHelperDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QReadLocker>
#include <QSpacerItem>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Every folder this file opens, reads or cleans sits under the application data path.
QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

/// The context the tool made current last; a newer one takes its place.
DeviceContext*& toolContext() {
    // Holds the context findProduct released from its unique_ptr. Only findProduct writes it, and
    // it replaces the old value on each match.
    static DeviceContext* context = nullptr;
    return context;
}

QString address(const void* pointer) {
    // Lowercase hexadecimal with no padding, so a pointer at 4096 becomes "0x1000". It is used
    // only in log lines.
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

QString productDump(const DeviceContext* context) {
    // Reads under the shared product lock. The context must not be null, and a context without
    // product info gives an empty string, which blanks the label.
    QReadLocker lock(&ProductInfo::dataLock());
    return context->productInfo ? context->productInfo->dump() : QString();
}

QHBoxLayout* buttonRow(QVBoxLayout* parent, const char* name) {
    auto* row = new QHBoxLayout();
    row->setObjectName(QLatin1String(name));
    // Keeps the default left, right and bottom margins but sets the top one to 0, so stacked rows
    // sit close together.
    const QMargins margins = row->contentsMargins();
    row->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    parent->addLayout(row);
    return row;
}

// The parent widget owns the button. Callers ignore the return value because connectSlotsByName
// finds the button by its object name.
QPushButton* button(QWidget* parent, QHBoxLayout* row, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
}

/// The device-page language target of the product: a page folder's "lang", or the default
/// "device/lang/local.js" when the product names no usable folder.
QString devicePageTarget(const ProductInfo& product, const QString& pageFolder) {
    // The fallback, returned when there are no tabs or no folder qualifies.
    QString target = pageFolder + QStringLiteral("/device/lang/local.js");
    if (product.tabs.empty())
        return target;
    // Takes the first tab named "device" (in any case) or left unnamed. If there is none, it takes
    // the front tab.
    const DeviceTab* picked = &product.tabs.front();
    for (const DeviceTab& tab : product.tabs) {
        if (tab.tabName.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0 ||
            tab.tabName.isEmpty()) {
            picked = &tab;
            break;
        }
    }
    // Takes the first path segment after "./". With "./keyboard/index.html", end is 10 and the
    // page is mid(2, 8), which is "keyboard". With "./index.html", end is -1 and the page is
    // "index.html". This route returns the lang folder without checking that it exists.
    if (picked->url.startsWith(QLatin1String("./"))) {
        const int end = picked->url.indexOf(QLatin1Char('/'), 2);
        const QString page = picked->url.mid(2, end < 0 ? -1 : end - 2);
        const QString folder = PakageHelperDialog::isPlainName(page)
                                   ? PakageHelperDialog::pathInside(pageFolder, page)
                                   : QString();
        // isPlainName refuses separators and "..", and pathInside refuses anything that cleans to
        // a path outside pageFolder. Either refusal falls back to the default target.
        if (folder.isEmpty()) {
            QLOG_WARN() << "The page name of the product's tab is refused:" << page;
            return target;
        }
        return folder + QStringLiteral("/lang");
    }
    const QString folder = PakageHelperDialog::isPlainName(product.name)
                               ? PakageHelperDialog::pathInside(pageFolder, product.name)
                               : QString();
    if (folder.isEmpty()) {
        QLOG_WARN() << "The product name is refused as a page folder:" << product.name;
        return target;
    }
    // Unlike the tab route, the product-name folder is only used when it exists as a directory.
    if (QFileInfo(folder).isDir())
        target = folder + QStringLiteral("/lang");
    return target;
}

} // namespace

PakageHelperDialog::PakageHelperDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PakageHelperDialog"));
    resize(479, 612);
    setWindowTitle(tr("打包助手"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setSpacing(5);
    m_deviceInfo = new QLabel(this);
    m_deviceInfo->setObjectName(QStringLiteral("lbDeviceInfo"));
    m_temp = new QLabel(this);
    m_temp->setObjectName(QStringLiteral("lbTemp"));
    m_productInfo = new QLabel(this);
    m_productInfo->setObjectName(QStringLiteral("lbProductInfo"));
    layout->addWidget(m_deviceInfo);
    layout->addWidget(m_temp);
    layout->addWidget(m_productInfo);
    QHBoxLayout* row = buttonRow(layout, "horizontalLayout");
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    button(this, row, "btnCleanResource", tr("清理资源"));
    button(this, row, "btnRetrieveResource", tr("拉取资源"));
    row = buttonRow(layout, "horizontalLayout_2");
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    button(this, row, "btnCheckFolder", tr("检查目录"));
    buttonRow(layout, "horizontalLayout_3");
    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("listView"));
    layout->addWidget(m_listView);

    // The list shows this model. The timer starts at once, so the first look at the log comes one
    // second after construction.
    m_logModel = new QStringListModel(this);
    m_listView->setModel(m_logModel);
    m_logTimer = new QTimer(this);
    m_logTimer->setInterval(1000);
    connect(m_logTimer, &QTimer::timeout, this, &PakageHelperDialog::checkLogFile);
    m_logTimer->start();
    // Runs after every named button exists. A button created later would not be bound to its slot.
    QMetaObject::connectSlotsByName(this);

    // When no device is current, both labels stay empty until setDevice runs. The identification
    // is read under the same product lock as the dump.
    if (DeviceContext* current = RunEnv::currentDevice) {
        showProduct(current);
        QString ident;
        {
            QReadLocker lock(&ProductInfo::dataLock());
            if (current->deviceIdent)
                ident = current->deviceIdent->dump();
        }
        m_deviceInfo->setText(QStringLiteral("Device: %1,").arg(ident));
    }
}

PakageHelperDialog::~PakageHelperDialog() = default;

void PakageHelperDialog::showProduct(DeviceContext* context) {
    const QString dump = productDump(context);
    QLOG_INFO() << "获取到配置 - " << dump << ",RunEnv::currentDevice" << address(context);
    m_productInfo->setText(QStringLiteral("%1").arg(dump));
}

// Stores the typed texts so the pull button can use them later.
void PakageHelperDialog::setDevice(QString vid, QString pid, QString model, QString usagePage,
                                   QString tenantName) {
    m_vid = vid;
    m_pid = pid;
    m_model = model;
    m_usagePage = usagePage;
    m_tenantName = tenantName;
    m_deviceInfo->setText(QStringLiteral("VID: %1, PID: %2, Model: %3, usagePage: %4")
                              .arg(vid, pid, model, usagePage));
    // For example, vid "1A2B" becomes 6699 and model "12" becomes 12. An unparsable field becomes
    // 0 and takes part in the match as 0.
    if (DeviceContext* context =
            findProduct(readHex(vid), readHex(pid), readDecimal(model), readHex(usagePage)))
        showProduct(context);
    else
        m_productInfo->setText(QStringLiteral("!!! 没有找到对应的设备, 请检查设置"));
}

void PakageHelperDialog::retrieveResources(QString vid, QString pid, QString model,
                                           QString tenantName) {
    // The usage page is fixed to 0xff03. This lookup only logs, but a match still becomes the
    // current device inside findProduct. The requests below are sent whether or not anything
    // matched.
    if (DeviceContext* context = findProduct(readHex(vid), readHex(pid), readDecimal(model),
                                             readHex(QStringLiteral("0xff03"))))
        QLOG_INFO() << "获取到配置 - " << productDump(context) << ",RunEnv::currentDevice"
                    << address(context);
    QLOG_INFO() << "拉取Pelorin(主应用)国际化资源, 输出目录 - " << languageFolder() + "/";
    QUIHelper::requestAppLanguages();
    QLOG_INFO() << "拉取H5页面(设备页面)国际化资源";
    // Passes an empty uuid, unlike the button path, which can pass the current device's uuid.
    QUIHelper::requestH5Languages(readHex(vid), readHex(pid), readDecimal(model), QString());
    QLOG_INFO() << "打包拉取云端配置资源";
    CloudConfigHelper::requestCloudConfig(tenantName);
}

DeviceContext* PakageHelperDialog::findProduct(int vid, int pid, int model, int usagePage) {
    QLOG_INFO() << "初始化所有的工厂";
    // Every factory is initialized on every call, before any of them is asked.
    const std::vector<IDeviceFactory*> factories = IDeviceFactory::deviceFactoryList();
    for (IDeviceFactory* factory : factories)
        factory->initialize();
    // The unique_ptr keeps ownership until a match. When nothing matches, returning deletes the
    // context.
    auto owned = std::make_unique<DeviceContext>();
    DeviceContext* context = owned.get();
    auto* hardware = new DeviceHardwareInfo();
    hardware->model = model;
    hardware->vendorId = vid;
    hardware->productId = pid;
    hardware->usagePage = usagePage;
    context->device = hardware;
    context->productInfo = nullptr;
    bool matched = false;
    // The first factory that matches wins, and the later ones are not asked.
    for (IDeviceFactory* factory : factories) {
        if (factory->matchProduct(context)) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        // Nothing else has seen it: no listener, no map entry, no pin.
        return nullptr;
    }
    // Order matters here. The static takes ownership first, then the new context becomes current,
    // and only then is the previous one handed to retireContext, so the retired context is never
    // the current one. On the first match, previous is null and nothing is retired.
    DeviceContext* previous = toolContext();
    toolContext() = owned.release();
    RunEnv::setCurrentDevice(context);
    // The tool's earlier context is no one's current device any more.
    if (previous)
        RunEnv::retireContext(previous);
    return context;
}

int PakageHelperDialog::readHex(const QString& text) {
    bool ok = false;
    // Surrounding spaces are trimmed, so " ff " gives 255. "xyz" gives 0, the same as a typed "0".
    const int value = text.trimmed().toInt(&ok, 16);
    return ok ? value : 0;
}

int PakageHelperDialog::readDecimal(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

bool PakageHelperDialog::isPlainName(const QString& name) {
    // Any name containing ".." is refused, including "a..b", and so is an empty name.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

// With folder "/data/html", the relative name "kb" gives "/data/html/kb". The name "../x" cleans
// to "/data/x", and "." cleans to "/data/html" itself. Both lack the "/data/html/" prefix, so both
// give an empty string.
QString PakageHelperDialog::pathInside(const QString& folder, const QString& relative) {
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    return path.startsWith(base + QLatin1Char('/')) ? path : QString();
}

QString PakageHelperDialog::languageFolder() {
    return dataRoot() + QStringLiteral("/config/language");
}

void PakageHelperDialog::on_btnRetrieveResource_clicked() {
    QLOG_INFO() << "拉取Pelorin(主应用)国际化资源, 输出目录 - " << languageFolder() + "/";
    QUIHelper::requestAppLanguages();
    QLOG_INFO() << "拉取H5页面(设备页面)国际化资源";
    // Typed ids take precedence when either vid or pid was entered; an empty model then reads as
    // 0. Otherwise the current device's identification is used, including its uuid.
    if (!m_vid.isEmpty() || !m_pid.isEmpty()) {
        QUIHelper::requestH5Languages(readHex(m_vid), readHex(m_pid), readDecimal(m_model),
                                      QString());
    } else {
        int vid = 0, pid = 0, model = 0;
        QString uuid;
        bool known = false;
        if (DeviceContext* current = RunEnv::currentDevice) {
            QReadLocker lock(&ProductInfo::dataLock());
            if (const DeviceIdentification* ident = current->deviceIdent) {
                vid = ident->vid;
                pid = ident->pid;
                model = ident->model;
                uuid = ident->uuid;
                known = true;
            }
        }
        if (known)
            QUIHelper::requestH5Languages(vid, pid, model, uuid);
        else
            QLOG_WARN() << "No device identifiers and no current device: the page languages "
                           "are not pulled";
    }
    QLOG_INFO() << "打包拉取云端配置资源";
    // Sent on every click, even when no tenant name was set.
    CloudConfigHelper::requestCloudConfig(m_tenantName);
}

void PakageHelperDialog::on_btnCleanResource_clicked() {
    const QDir folder(languageFolder());
    // Looks only at files, hidden ones included. Subfolders are left alone, and a missing folder
    // yields no entries.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Files whose names contain one of the two language file names are deleted without being
        // read.
        if (name.contains(QLatin1String("app_languages.json")) ||
            name.contains(QLatin1String("h5_languages.json"))) {
            QFile::remove(entry.filePath());
            continue;
        }
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        // Any other file is deleted only when it parses as a JSON object. Unreadable files, files
        // that fail to parse and JSON arrays stay.
        if (error.error == QJsonParseError::NoError && document.isObject())
            QFile::remove(entry.filePath());
    }
}

void PakageHelperDialog::on_btnCheckFolder_clicked() {
    openLanguageFolders();
}

void PakageHelperDialog::openLanguageFolders() {
    // Opens three targets in order: the language folder, the current product's page language
    // target, then the common page language folder.
    AppHelper::openLocalFile(languageFolder());
    const QString pageFolder = dataRoot() + QStringLiteral("/assets/html");
    QString target;
    if (DeviceContext* current = RunEnv::currentDevice) {
        // The target is computed under the product lock, and the open happens after the lock is
        // released.
        QReadLocker lock(&ProductInfo::dataLock());
        if (current->productInfo)
            target = devicePageTarget(*current->productInfo, pageFolder);
    }
    if (target.isEmpty())
        QLOG_WARN() << "No current device with a product: only the fixed language folders open";
    else
        AppHelper::openLocalFile(target);
    AppHelper::openLocalFile(pageFolder + QStringLiteral("/common/lang"));
}

void PakageHelperDialog::checkLogFile() {
    const QFileInfo log(dataRoot() + QStringLiteral("/logs/log.txt"));
    if (!log.exists())
        return;
    const qint64 size = log.size();
    // A look that could not read all that was new goes on at the next tick.
    if (size == m_lastLogSize && m_logOffset >= size)
        return;
    m_lastLog = log;
    m_lastLogSize = size;
    QFile file(log.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A shorter file is treated as new. Reading restarts at 0, and the partial line and the lines
    // already shown are dropped.
    if (size < m_logOffset) {
        m_logOffset = 0;
        m_logPartial.clear();
        m_logModel->setStringList({});
    }
    // One tick reads a bounded piece: the GUI thread never waits on a long file.
    constexpr qint64 kMaxBytesPerLook = 4 << 20;
    if (!file.seek(m_logOffset))
        return;
    const QByteArray bytes = file.read(qMin(size - m_logOffset, kMaxBytesPerLook));
    // The offset advances only by the bytes actually read, so a short read leaves the rest for the
    // next tick.
    m_logOffset += bytes.size();
    appendLogLines(bytes);
}

void PakageHelperDialog::appendLogLines(const QByteArray& bytes) {
    // For example, a partial "ab" plus the bytes "c\nde\r\nf" gives lastEnd 7, leaves "f" as the
    // new partial, and shows "abc" and "de". Bytes without any newline are all kept as the
    // partial, and nothing is shown.
    QByteArray text = m_logPartial + bytes;
    const int lastEnd = text.lastIndexOf('\n');
    m_logPartial = text.mid(lastEnd + 1);
    if (lastEnd < 0)
        return;
    text.truncate(lastEnd);
    QStringList lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    const int first = m_logModel->rowCount();
    // New rows are appended after the existing ones, so earlier lines stay in place above them.
    m_logModel->insertRows(first, lines.size());
    for (int i = 0; i < lines.size(); ++i)
        m_logModel->setData(m_logModel->index(first + i), lines.at(i));
    m_listView->scrollToBottom();
}
