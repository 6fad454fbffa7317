/*
 * Serves the page's record queries: paged listing, re-upload, purge, edit, soft delete and
 * restore, meeting status and the microphone list. A single global instance registers each query
 * with IDistributor when it is constructed. Rows in the local store are found by their creation
 * timestamp. Backend work goes one of two ways: a blocking POST that runs its own event loop
 * (saveRecordToServer), or a MainClientV2 call posted to the GUI thread, where its replies arrive.
 * When the store fails, the query returns a distinct failure text instead of an empty or unchanged
 * result.
 */
#include "Handle_Record.h"
#include "util/CompactJson.h"

#include "HttpLogMask.h"
#include "IDistributor.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/Response.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

// Constructed at static initialisation; the registered lambdas capture this object, which lasts
// for the whole run.
Handle_Record handleRecord;

// Atomic because setSaveTimeoutMs and saveRecordToServer may run on different threads; the value
// is in milliseconds.
std::atomic<int> saveTimeout{5000};

const QString kTimestamp = QStringLiteral("timestamp");
const QString kDone = QStringLiteral("操作成功");
/// The record store could not do what the query needs: the page must not take the neutral
/// result (no rows, nothing changed) for the truth.
const QString kStoreFailed = QStringLiteral("操作失败");

using jsontext::compact;

/// The parameter map holds the key; else the result says so.
bool hasKey(const Handle_Record::Params* params, const QString& key, RestfulResult& result) {
    // A null map, an empty map or a missing key all give error 1.
    if (params && !params->isEmpty() && params->contains(key))
        return true;
    result.error(1, QStringLiteral("请求没有参数"));
    return false;
}

qint64 timestampOf(const Handle_Record::Params* params) {
    // A missing or non-numeric timestamp gives 0.
    return params->value(kTimestamp).toLongLong();
}

/// The transcript as the list shows it: the "text" of each line of a meeting's JSON array,
/// each followed by a blank; any other content as it stands.
QString listedContent(const QString& content) {
    // For '[{"text":"a"},{"text":"b"}]' this gives "a b " with a trailing blank. An element
    // without "text" adds just a blank, and invalid or non-array JSON comes back unchanged.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return content;
    QString text;
    for (const QJsonValue& line : doc.array())
        text += line.toObject().value(QStringLiteral("text")).toString() + QLatin1Char(' ');
    return text;
}

QString localTimeText(qint64 seconds) {
    // Seconds since the epoch, shown in the local time zone.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

/// Runs on the GUI thread, where the backend client's replies are delivered: the worker thread
/// of a query has no event loop to receive them.
void onGuiThread(std::function<void()> work) {
    // Without an application object the work is dropped. On the GUI thread it runs at once; from
    // any other thread it is queued, and this call returns before the work runs.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace

Handle_Record::Handle_Record() {
    using Body = RestfulResult (Handle_Record::*)(const Params*);
    // Each row supplies the query name, the description, the member that answers it, and whether
    // IDistributor should run it on the main thread.
    struct Row {
        const char* name;
        const char* description;
        Body body;
        bool onMainThread;
    };
    const Row rows[] = {
        {"record/getRecordList", "录音列表", &Handle_Record::getRecordList, false},
        {"record/retryUploadRecord", "重传记录", &Handle_Record::retryUploadRecord, false},
        {"record/purgeRecord", "记录彻底删除", &Handle_Record::purgeRecord, false},
        {"record/updateRecord", "记录修改", &Handle_Record::updateRecord, true},
        {"record/deleteRecord", "删除记录", &Handle_Record::deleteRecord, false},
        {"record/recoveryRecord", "恢复记录", &Handle_Record::recoveryRecord, false},
        {"record/changeMeetingStatus", "开始录音 / 结束录音 / 开始生成摘要 / 结束生成摘要",
         &Handle_Record::changeMeetingStatus, true},
        {"record/getMicDevices", "获取麦克风列表", &Handle_Record::getMicDevices, false},
    };
    for (const Row& row : rows) {
        // The member pointer is copied out so the lambda captures it by value and not through the
        // loop's temporary row.
        const Body body = row.body;
        IDistributor::instance().registerQuery(
            QString::fromUtf8(row.name), QString::fromUtf8(row.description),
            [this, body](QList<QVariant>*, QMap<QString, QVariant>* params) {
                return (this->*body)(params);
            },
            row.onMainThread);
    }
}

void Handle_Record::setSaveTimeoutMs(int milliseconds) {
    saveTimeout = milliseconds;
}

int Handle_Record::saveTimeoutMs() {
    return saveTimeout;
}

// Prints the flags in binary, padded with spaces to 10 characters: 0x271 (625) gives "1001110001"
// and 0x202 gives "1000000010".
QString Handle_Record::flagsText(int flags) {
    return QStringLiteral("%1").arg(flags, 10, 2, QLatin1Char(' '));
}

bool Handle_Record::fillRecordList(QJsonArray& array, qint64& total, int pageSize, int pageNo,
                                   int deleteFlag, const QString& keyword) {
    QxDbClient* db = QxDbClient::instance();
    bool counted = false;
    total = db->countRecords(deleteFlag, keyword, &counted);
    QList<RecordDataVO> page;
    if (!db->fetchRecordPage(page, pageSize, pageNo, deleteFlag, keyword) || !counted)
        return false;
    QLOG_DEBUG() << "record Arr: " << page.size() << "count: " << total;
    for (const RecordDataVO& record : qAsConst(page)) {
        QJsonObject item;
        item.insert(QStringLiteral("timestamp"), record.createTime);
        item.insert(QStringLiteral("id"), record.code);
        item.insert(QStringLiteral("title"), record.title);
        item.insert(QStringLiteral("attendees"), record.attendees);
        item.insert(QStringLiteral("summary"), record.summary);
        item.insert(QStringLiteral("duration"), record.duration);
        item.insert(QStringLiteral("content"), listedContent(record.content));
        // A file address of the local recording: on Linux the path's own "/" follows "file://".
        const QString ossPath = QUrl::fromLocalFile(record.filePath).toString();
        item.insert(QStringLiteral("osspath"), ossPath);
        item.insert(QStringLiteral("status"),
                    record.status == 1 ? QStringLiteral("1") : QStringLiteral("2"));
        item.insert(QStringLiteral("deleteFlag"), record.deleteFlag);
        QLOG_DEBUG() << "meeting create time" << localTimeText(record.createTime);
        QLOG_DEBUG() << "osspath:" << ossPath;
        array.append(item);
    }
    return true;
}

// The defaults are page 1 of 10 rows with deleteFlag 0. The page size and page number apply only
// when both are sent.
RestfulResult Handle_Record::getRecordList(const Params* params) {
    RestfulResult result(QStringLiteral("record/getRecordList"));
    int pageSize = 10;
    int pageNo = 1;
    int deleteFlag = 0;
    QString keyword;
    if (params) {
        if (params->contains(QStringLiteral("pageSize")) &&
            params->contains(QStringLiteral("pageNo"))) {
            pageSize = params->value(QStringLiteral("pageSize")).toInt();
            pageNo = params->value(QStringLiteral("pageNo")).toInt();
        }
        deleteFlag = params->value(QStringLiteral("deleteFlag"), 0).toInt();
        keyword = params->value(QStringLiteral("keyword")).toString();
    }
    QJsonArray array;
    qint64 total = 0;
    if (!fillRecordList(array, total, pageSize, pageNo, deleteFlag, keyword))
        return result.error(1, QStringLiteral("获取失败"));
    QJsonObject data;
    data.insert(QStringLiteral("totalNum"), total);
    data.insert(QStringLiteral("array"), array);
    return result.success(QStringLiteral("成功获取"), compact(data));
}

// Needs a stored row with a file path. The wave file is uploaded only if it exists and opens; if
// it does not, or the upload fails, the record is still posted with an empty "attr1". The row is
// updated only after the backend returns an id.
RestfulResult Handle_Record::retryUploadRecord(const Params* params) {
    RestfulResult result(QStringLiteral("record/retryUploadRecord"));
    if (!hasKey(params, kTimestamp, result))
        return result;
    RecordDataVO record;
    bool read = false;
    QxDbClient::instance()->fetchByCreateTime(record, timestampOf(params), &read);
    if (!read)
        return result.error(1, kStoreFailed);
    if (record.filePath.isEmpty())
        return result.error(1, QStringLiteral("没有本地记录"));

    QJsonObject body;
    body.insert(QStringLiteral("recordTime"), QString());
    body.insert(QStringLiteral("duration"), record.duration);
    body.insert(QStringLiteral("content"), record.content);
    body.insert(QStringLiteral("filepath"), record.filePath);

    QString url;
    QFile wave(record.filePath);
    if (!wave.exists()) {
        QLOG_ERROR_STAT("上传云端时, Wave文件不存在 : " << record.filePath);
    } else if (!wave.open(QIODevice::ReadOnly)) {
        QLOG_ERROR_STAT("上传云端时, Wave文件打开无效 : " << record.filePath);
    } else {
        url = OssCloudHelper::upload(QFileInfo(record.filePath).fileName(), record.filePath);
        QLOG_DEBUG() << "生成oss Url : " << url;
        if (url.isEmpty())
            QLOG_ERROR_STAT("上传云端失败。" << record.filePath);
    }
    wave.close();
    body.insert(QStringLiteral("attr1"), url);
    QLOG_DEBUG() << "提交录音记录到数据库";

    // An empty id covers a network error, the timeout abort and a reply without "datas.id".
    const QString id = saveRecordToServer(body);
    if (id.isEmpty()) {
        QLOG_DEBUG() << "update 1: ";
        return result.error(1, QStringLiteral("请求失败"));
    }
    record.code = id;
    // The new object address is kept too, so that a later edit posts it as "attr1".
    if (!url.isEmpty())
        record.ossPath = url;
    QLOG_DEBUG() << "update 2: " << id;
    if (!QxDbClient::instance()->updateById(record))
        return result.error(1, kStoreFailed);
    QLOG_DEBUG() << "update 3: " << id;
    QJsonObject data;
    data.insert(QStringLiteral("id"), id);
    data.insert(QStringLiteral("timestamp"), record.createTime);
    return result.success(kDone, compact(data));
}

// Blocks the calling thread until the POST finishes or saveTimeoutMs passes; the local loop skips
// user input events. Without a current device the Authorization header is empty.
QString Handle_Record::saveRecordToServer(const QJsonObject& body) {
    QString token;
    {
        const ContextPin device = RunEnv::pinCurrentDevice();
        if (device)
            token = device->token();
    }
    const QUrl url(AppHelper::apiBaseUrl() +
                   QStringLiteral("api-product/irecordShare/editiorSaveRecord"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", token.toUtf8());
    request.setRawHeader("content-type", "application/json");

    QNetworkAccessManager manager;
    QNetworkReply* reply =
        manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer is bound to the reply; the abort ends it with an error, so the id stays empty.
    QTimer::singleShot(saveTimeoutMs(), reply, &QNetworkReply::abort);
    // A reply that has already finished would not signal again, and the loop would then wait for
    // the timeout.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    QString id;
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << HttpRequest::HttpLogMask::maskErrorText(reply->errorString(), url);
    } else {
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QJsonObject datas = answer.value(QStringLiteral("datas")).toObject();
        id = datas.value(QStringLiteral("id")).toString();
    }
    reply->deleteLater();
    return id;
}

// The row is read first to keep its backend code. The local delete must succeed before the backend
// is asked, and the backend request is only queued: the query succeeds before it answers, and a
// backend failure is only logged.
RestfulResult Handle_Record::purgeRecord(const Params* params) {
    RestfulResult result(QStringLiteral("record/purgeRecord"));
    if (!hasKey(params, kTimestamp, result))
        return result;
    const qint64 timestamp = timestampOf(params);
    RecordDataVO record;
    bool read = false;
    QxDbClient::instance()->fetchByCreateTime(record, timestamp, &read);
    if (!read)
        return result.error(1, kStoreFailed);
    const QString code = record.code;
    QLOG_DEBUG() << "语言记录删除id: " << code;
    // The backend keeps its copy while the local row is still there.
    if (!QxDbClient::instance()->deleteByCreateTime(timestamp))
        return result.error(1, kStoreFailed);
    if (!code.isEmpty()) {
        // Without a backend code the record was never saved there, so only the local row goes.
        onGuiThread([code] {
            HttpRequest::DefaultHttpInterceptor* request =
                MainClientV2::instance()->deleteRecord(code);
            // A null request is logged and nothing more is sent.
            if (!request) {
                QLOG_DEBUG() << "语言记录删除失败";
                return;
            }
            request
                ->success([](const HttpRequest::Response& response) {
                    QLOG_DEBUG() << "语言记录删除成功: " << response.msg;
                })
                ->fail(
                    [](const HttpRequest::Response&, int) { QLOG_DEBUG() << "语言记录删除失败"; });
        });
    }
    return result.success(kDone);
}

// fetchByCreateTime fails with read true when no row matches, and with read false when the store
// fails; the two give different errors. Only the keys that are sent are replaced, passed through
// validUnicode. The whole stored record is then posted from the GUI thread, and the query answers
// before the backend does.
RestfulResult Handle_Record::updateRecord(const Params* params) {
    RestfulResult result(QStringLiteral("record/updateRecord"));
    if (!hasKey(params, kTimestamp, result))
        return result;
    RecordDataVO record;
    bool read = false;
    // An unknown record is not invented on the backend from empty values.
    if (!QxDbClient::instance()->fetchByCreateTime(record, timestampOf(params), &read))
        return result.error(1, read ? QStringLiteral("没有本地记录") : kStoreFailed);
    // Only the texts the page sends change; an empty one still clears its field.
    const struct {
        const char* key;
        QString* member;
    } texts[] = {{"title", &record.title},
                 {"attendees", &record.attendees},
                 {"summary", &record.summary},
                 {"content", &record.content}};
    for (const auto& text : texts) {
        const QString key = QString::fromLatin1(text.key);
        if (params->contains(key))
            *text.member = AppHelper::validUnicode(params->value(key).toString());
    }
    // The backend gets only what the program itself keeps.
    if (!QxDbClient::instance()->updateById(record))
        return result.error(1, kStoreFailed);

    // The file path is sent both as "filepath" and as "filename", and the summary travels as
    // "bucket".
    QMap<QString, QVariant> body;
    body.insert(QStringLiteral("id"), record.code);
    body.insert(QStringLiteral("recordTime"), localTimeText(record.createTime));
    body.insert(QStringLiteral("content"), record.content);
    body.insert(QStringLiteral("duration"), record.duration);
    body.insert(QStringLiteral("filepath"), record.filePath);
    body.insert(QStringLiteral("filename"), record.filePath);
    body.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    body.insert(QStringLiteral("attr1"), record.ossPath);
    body.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    body.insert(QStringLiteral("bucket"), record.summary);
    body.insert(QStringLiteral("title"), record.title);
    body.insert(QStringLiteral("attendees"), record.attendees);
    onGuiThread([body] {
        MainClientV2::instance()
            ->uploadRecord(body)
            ->success([](const HttpRequest::Response&, const AudioRecordVO&) {
                QLOG_DEBUG() << "录音记录更新到服务器端成功！";
            })
            ->fail([](const HttpRequest::Response& response, int) {
                QLOG_WARN() << "录音记录更新到服务器端失败："
                            << QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ")
                                   .arg(response.status)
                                   .arg(response.msg, response.code, response.data);
            });
    });
    return result.success(kDone);
}

// Changes only the local row's delete flag; the backend is not told. deleteRecord sets 1 and
// recoveryRecord sets 0.
RestfulResult Handle_Record::setDeleteFlag(const QString& request, const Params* params, int flag) {
    RestfulResult result(request);
    if (!hasKey(params, kTimestamp, result))
        return result;
    if (flag == 1)
        QLOG_DEBUG() << "delete record for:" << params->value(kTimestamp).toString();
    RecordDataVO record;
    bool read = false;
    // A timestamp of no row changes nothing and is no failure.
    if (!QxDbClient::instance()->fetchByCreateTime(record, timestampOf(params), &read))
        return read ? result.success(kDone) : result.error(1, kStoreFailed);
    record.deleteFlag = flag;
    if (!QxDbClient::instance()->updateById(record))
        return result.error(1, kStoreFailed);
    return result.success(kDone);
}

RestfulResult Handle_Record::deleteRecord(const Params* params) {
    return setDeleteFlag(QStringLiteral("record/deleteRecord"), params, 1);
}

RestfulResult Handle_Record::recoveryRecord(const Params* params) {
    return setDeleteFlag(QStringLiteral("record/recoveryRecord"), params, 0);
}

// Status "0" starts chat and "2" stops it; "3" and "4" are stored on the meeting helper; any other
// value is only logged. Apart from a missing key the answer is always success, even without a
// current device.
RestfulResult Handle_Record::changeMeetingStatus(const Params* params) {
    RestfulResult result(QStringLiteral("record/changeMeetingStatus"));
    if (!hasKey(params, QStringLiteral("status"), result))
        return result;
    const QString status = params->value(QStringLiteral("status")).toString();
    const ContextPin device = RunEnv::pinCurrentDevice();
    if (status == QLatin1String("0") || status == QLatin1String("2")) {
        if (!device)
            return result.success(kDone);
        // Stop uses 0x202. Start uses 0x271, or 0x251 when the device's setting disables subtitle
        // translation; the two start values differ only in bit 0x20.
        int flags = 0x202;
        if (status == QLatin1String("0")) {
            const bool transDisabled =
                device->setting && device->setting->double_subtitle_ui_trans_disable;
            flags = transDisabled ? 0x251 : 0x271;
            QLOG_DEBUG() << "start chating"
                         << ", flags -  " << qUtf8Printable(flagsText(flags));
        } else {
            QLOG_DEBUG() << "stop chating"
                         << ", flags -  " << qUtf8Printable(flagsText(flags));
        }
        if (FunctionImpl* dispatcher = device->functionImpl)
            dispatcher->invokeFunction(HM_Chat, PelorinFunctionFlags(flags),
                                       status == QLatin1String("0") ? QStringLiteral("start chat")
                                                                    : QStringLiteral("stop chat"));
    } else if (status == QLatin1String("3") || status == QLatin1String("4")) {
        // The status is stored as its number, 3 or 4, and only when the device has a speaker
        // function with a meeting helper.
        if (device && device->speakerFunc) {
            if (MeetingHelper* helper = device->speakerFunc->meetingHelper())
                helper->status = status.toInt();
        }
    } else {
        QLOG_DEBUG() << "无效的参数值：" << status;
    }
    return result.success(kDone);
}

// Each audio input name serves as both its id and its name. A raw-data current device adds an
// entry named "RawData" at the end.
RestfulResult Handle_Record::getMicDevices(const Params*) {
    RestfulResult result(QStringLiteral("record/getMicDevices"));
    QLOG_DEBUG() << "record/getMicDevices - 获取麦克风列表";
    const QStringList names = DeviceServices::instance().audioInputDeviceNames();
    QJsonArray devices;
    auto add = [&devices](const QString& name) {
        QJsonObject device;
        device.insert(QStringLiteral("id"), name);
        device.insert(QStringLiteral("name"), name);
        devices.append(device);
    };
    for (const QString& name : names)
        add(name);
    const ContextPin device = RunEnv::pinCurrentDevice();
    if (device && device->deviceIdent && device->deviceIdent->rawdata)
        add(QStringLiteral("RawData"));
    QJsonObject data;
    data.insert(QStringLiteral("devices"), devices);
    return result.success(kDone, compact(data));
}
