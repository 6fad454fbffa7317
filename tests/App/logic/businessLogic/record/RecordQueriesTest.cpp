/*
 * Exercises the record queries that the page reaches through the distributor, calling each
 * registered handler directly with a parameter map, as the bridge would. The fixture inserts rows
 * into the local database, and some tests start a recording HTTP backend to check what is posted
 * or deleted remotely. Replies are checked through their code and message, and through the JSON
 * text carried in the result's data, which the helpers parse into page objects and timestamp
 * lists. Some handlers run on a query worker with `onWorker`. Global hooks changed by a test (the
 * save timeout and the microphone-name lookup) are put back in TearDown.
 */
#include "RecordFixture.h"
#include "support/HttpFixture.h"

#include "device/BaseSetting.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Record.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace recordtest;
using testhttp::HttpFixture;
using testhttp::ScriptedReply;

namespace {

using Params = QMap<QString, QVariant>;

class RecordQueriesTest : public RecordFixture {
protected:
    // Puts back the two globals tests may change before the base fixture tears down: the upload
    // save timeout, which one test shortens to 300 ms, and the microphone-name lookup, which the
    // microphone test replaces.
    void TearDown() override {
        Handle_Record::setSaveTimeoutMs(5000);
        DeviceServices::instance().audioInputDeviceNames = m_savedInputNames;
        RecordFixture::TearDown();
    }

    // Looks up the handler registered under the name (first argument 1) and invokes it with no
    // request object and a pointer to a local copy of the parameters. A name with no entry gives a
    // result whose message is "not registered" instead of crashing the test.
    static RestfulResult call(const char* name, Params params = Params()) {
        const IDistributor::EntryPtr entry =
            IDistributor::instance().find(1, QString::fromUtf8(name));
        if (!entry)
            return RestfulResult(QStringLiteral("not registered"));
        return entry->handler(nullptr, &params);
    }
    // A result's data is JSON text; this parses it into an object, and text that is not a JSON
    // object yields an empty object.
    static QJsonObject data(const RestfulResult& result) {
        return QJsonDocument::fromJson(result.data.toUtf8()).object();
    }
    static QList<qint64> listed(const QJsonObject& page) {
        QList<qint64> stamps;
        for (const QJsonValue& item : page.value("array").toArray())
            stamps << qint64(item.toObject().value("timestamp").toDouble());
        return stamps;
    }
    // Adds the `timestamp` key that keyed queries need, as text as the page sends it, to any other
    // parameters.
    static Params ts(qint64 timestamp, Params more = Params()) {
        more.insert(QStringLiteral("timestamp"), QString::number(timestamp));
        return more;
    }

private:
    // Captured when the fixture is constructed, before any test body runs, so TearDown restores
    // the lookup that was in place before the test.
    const DeviceServices::AudioInputDeviceNames m_savedInputNames =
        DeviceServices::instance().audioInputDeviceNames;
};

// Pins every record query's registered description and thread. Only the edit and the
// meeting-status queries run on the main thread.
TEST_F(RecordQueriesTest, EightQueriesWithTheirDescriptionsAndThreads) {
    const struct {
        const char* name;
        const char* description;
        bool onMainThread;
    } rows[] = {
        {"record/getRecordList", "录音列表", false},
        {"record/retryUploadRecord", "重传记录", false},
        {"record/purgeRecord", "记录彻底删除", false},
        {"record/updateRecord", "记录修改", true},
        {"record/deleteRecord", "删除记录", false},
        {"record/recoveryRecord", "恢复记录", false},
        {"record/changeMeetingStatus", "开始录音 / 结束录音 / 开始生成摘要 / 结束生成摘要", true},
        {"record/getMicDevices", "获取麦克风列表", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entry = IDistributor::instance().find(1, QString::fromUtf8(row.name));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->description, QString::fromUtf8(row.description));
        EXPECT_EQ(entry->runOnMainThread, row.onMainThread);
    }
}

// Calls each keyed query with no parameters and with an unrelated key. Each refuses with code 1,
// the no-parameter message and empty data, and the existing row keeps delete flag 0.
TEST_F(RecordQueriesTest, KeyedQueriesWithoutTheirKeyChangeNothing) {
    insertRow(500);
    for (const char* name :
         {"record/retryUploadRecord", "record/purgeRecord", "record/updateRecord",
          "record/deleteRecord", "record/recoveryRecord", "record/changeMeetingStatus"}) {
        SCOPED_TRACE(name);
        for (const Params& params : {Params(), Params{{"other", "1"}}}) {
            const RestfulResult result = call(name, params);
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.message, QStringLiteral("请求没有参数"));
            EXPECT_TRUE(result.data.isEmpty());
        }
    }
    EXPECT_EQ(row(500).deleteFlag, 0);
}

// Twelve live rows, 1000 to 1011, and one row at 2000 whose fourth argument marks it deleted,
// which puts it in the recycle bin.
TEST_F(RecordQueriesTest, ListPagesNewestFirstWithDefaultsAndTheRecycleBin) {
    for (qint64 t = 1000; t < 1012; ++t)
        insertRow(t);
    insertRow(2000, QString(), 2, 1);

    // With no parameters, and with only a page size of 3, the list gives the same page: 12 in
    // total, and the first 10 newest first, 1011 down to 1002. A page size given without a page
    // number is therefore not applied.
    for (const Params& params : {Params(), Params{{"pageSize", "3"}}}) {
        const RestfulResult result = call("record/getRecordList", params);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("成功获取"));
        const QJsonObject page = data(result);
        EXPECT_EQ(page.value("totalNum").toInt(), 12);
        const QList<qint64> stamps = listed(page);
        ASSERT_EQ(stamps.size(), 10);
        EXPECT_EQ(stamps.first(), 1011);
        EXPECT_EQ(stamps.last(), 1002);
    }
    // Page 3 of size 5 skips the 10 newest rows (1011 to 1002), which leaves only 1001 and 1000.
    EXPECT_EQ(listed(data(call("record/getRecordList", {{"pageSize", "5"}, {"pageNo", "3"}}))),
              (QList<qint64>{1001, 1000}));
    // Asking for delete flag 1 lists only the recycle bin, here the single row at 2000, and its
    // items report that flag.
    const QJsonObject bin = data(call("record/getRecordList", {{"deleteFlag", "1"}}));
    EXPECT_EQ(bin.value("totalNum").toInt(), 1);
    EXPECT_EQ(listed(bin), QList<qint64>{2000});
    EXPECT_EQ(bin.value("array").toArray().at(0).toObject().value("deleteFlag").toInt(), 1);
}

// Three rows, newest first. The JSON transcript is flattened to each text followed by a space ("w1
// w2 "). Plain text, and text that fails to parse as JSON, are shown as stored. Status 1 is kept,
// while status 2 and status -1 are both shown as "2".
TEST_F(RecordQueriesTest, ListItemsShowTranscriptFileAddressAndStatus) {
    QTemporaryDir dir;
    // The space in the file name checks that the address is a proper file URL that converts back
    // to the same local path.
    const QString wav = dir.path() + QStringLiteral("/a b.wav");
    QFile(wav).open(QIODevice::WriteOnly);
    RecordDataVO meeting =
        insertRow(3, QStringLiteral(R"([{"role":"Me","text":"w1"},{"role":"Others","text":"w2"}])"),
                  1, 0, wav, QStringLiteral("srv-1"));
    insertRow(2, QStringLiteral("plain words"), 2);
    insertRow(1, QStringLiteral("[not json"), -1);

    const QJsonArray items = data(call("record/getRecordList")).value("array").toArray();
    ASSERT_EQ(items.size(), 3);
    const QJsonObject first = items.at(0).toObject();
    EXPECT_EQ(first.value("content").toString(), QStringLiteral("w1 w2 "));
    EXPECT_EQ(first.value("status").toString(), QStringLiteral("1"));
    EXPECT_EQ(first.value("id").toString(), QStringLiteral("srv-1"));
    EXPECT_EQ(first.value("title").toString(), meeting.title);
    EXPECT_EQ(first.value("duration").toString(), QStringLiteral("3"));
    const QString address = first.value("osspath").toString();
    EXPECT_TRUE(address.startsWith(QStringLiteral("file:///"))) << address.toStdString();
    EXPECT_EQ(QUrl(address).toLocalFile(), wav);
    EXPECT_EQ(items.at(1).toObject().value("content").toString(), QStringLiteral("plain words"));
    EXPECT_EQ(items.at(1).toObject().value("status").toString(), QStringLiteral("2"));
    EXPECT_EQ(items.at(2).toObject().value("content").toString(), QStringLiteral("[not json"));
    EXPECT_EQ(items.at(2).toObject().value("status").toString(), QStringLiteral("2"));
}

// Deleting moves the row from the live list to the recycle bin and logs one line; recovery moves
// it back. Counts are read from `totalNum` of each list.
TEST_F(RecordQueriesTest, DeleteAndRecoveryMoveARowBetweenTheLists) {
    insertRow(7);
    auto count = [&](const char* flag) {
        return data(call("record/getRecordList", {{"deleteFlag", flag}})).value("totalNum").toInt();
    };
    EXPECT_EQ(call("record/deleteRecord", ts(7)).message, QStringLiteral("操作成功"));
    EXPECT_EQ(count("0"), 0);
    EXPECT_EQ(count("1"), 1);
    EXPECT_EQ(logLines("delete record for:").size(), 1);
    EXPECT_EQ(call("record/recoveryRecord", ts(7)).code, 0);
    EXPECT_EQ(count("0"), 1);
    EXPECT_EQ(count("1"), 0);
    // An unknown record changes nothing and still succeeds.
    EXPECT_EQ(call("record/deleteRecord", ts(99)).code, 0);
    EXPECT_EQ(count("0"), 1);
}

// Only the parameters present are applied. The title is replaced, and an empty summary clears the
// stored one. Attendees, content and the server code are left alone because they are absent from
// the request.
TEST_F(RecordQueriesTest, EditChangesOnlyThePresentTextsAndPostsTheRecord) {
    HttpFixture backend;
    RecordDataVO before = insertRow(1700000000, QStringLiteral("old text"), 2, 0,
                                    QStringLiteral("/rec/a.wav"), QStringLiteral("srv-5"));
    before.attendees = QStringLiteral("Ann");
    before.summary = QStringLiteral("old summary");
    before.ossPath = QStringLiteral("https://bucket.test/a.wav");
    // Attendees, summary and remote address are stored on the row first, so the assertions below
    // can show which fields the edit kept.
    QxDbClient::instance()->updateById(before);

    const RestfulResult result =
        call("record/updateRecord", ts(1700000000, {{"title", "New"}, {"summary", ""}}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("操作成功"));
    const RecordDataVO after = row(1700000000);
    EXPECT_EQ(after.title, QStringLiteral("New"));
    EXPECT_EQ(after.summary, QString());
    EXPECT_EQ(after.attendees, QStringLiteral("Ann"));
    EXPECT_EQ(after.content, QStringLiteral("old text"));
    EXPECT_EQ(after.code, QStringLiteral("srv-5"));

    // The edit also posts the whole record to the backend. In the body, `id` is the server code,
    // `recordTime` is the timestamp formatted in local time, `attr1` is the remote address and
    // `filename` is the local path. `bucket` carries the summary, which the edit has just emptied.
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_EQ(backend.last().path(), QByteArray("/api/api-product/irecordShare/editiorSaveRecord"));
    const QJsonObject body = backend.lastJson();
    QStringList keys = body.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"attendees", "attr1", "attr2", "bucket", "channalname", "content",
                                 "duration", "filename", "filepath", "id", "recordTime", "title"}));
    EXPECT_EQ(body.value("id").toString(), QStringLiteral("srv-5"));
    EXPECT_EQ(body.value("recordTime").toString(),
              QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(body.value("attr1").toString(), QStringLiteral("https://bucket.test/a.wav"));
    EXPECT_EQ(body.value("bucket").toString(), QString());
    EXPECT_EQ(body.value("title").toString(), QStringLiteral("New"));
    EXPECT_EQ(body.value("attendees").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(body.value("filename").toString(), QStringLiteral("/rec/a.wav"));
    EXPECT_EQ(body.value("channalname").toString(), QStringLiteral("1"));
    EXPECT_EQ(body.value("attr2").toString(), QStringLiteral("9"));
}

// A title or transcript that ends in an unpaired high surrogate is stored and posted with U+FFFD
// in its place. The stored content therefore parses again as valid JSON.
TEST_F(RecordQueriesTest, EditedTextWithALoneSurrogateReadsBackAsValidText) {
    HttpFixture backend;
    insertRow(1700000000, QStringLiteral("old text"));
    // The page's JSON as the bridge parses it: Qt accepts an unpaired escape.
    const QJsonObject page =
        QJsonDocument::fromJson(
            R"({"timestamp":"1700000000","title":"t\ud83d","content":"[{\"text\":\"hi\ud83d\"}]"})")
            .object();
    ASSERT_FALSE(page.isEmpty());
    ASSERT_TRUE(page.value("title").toString().endsWith(QChar(0xD83D)));

    EXPECT_EQ(call("record/updateRecord", page.toVariantMap()).code, 0);
    const RecordDataVO after = row(1700000000);
    EXPECT_EQ(after.title, QStringLiteral("t\uFFFD"));
    EXPECT_EQ(after.content, QStringLiteral("[{\"text\":\"hi\uFFFD\"}]"));
    QJsonParseError error{};
    QJsonDocument::fromJson(after.content.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);

    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_EQ(backend.lastJson().value("title").toString(), QStringLiteral("t\uFFFD"));
}

// An edit for a timestamp with no local row fails with the no-local-record message. No row is
// created and no request is sent.
TEST_F(RecordQueriesTest, EditOfAnUnknownRecordSendsNothing) {
    HttpFixture backend;
    const RestfulResult result = call("record/updateRecord", ts(42, {{"title", "x"}}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("没有本地记录"));
    // A predicate that never holds turns this into a fixed 200 ms wait, which leaves time for any
    // stray request to arrive before the count is checked.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(backend.server.requests.isEmpty());
    EXPECT_EQ(QxDbClient::instance()->countRecords(0, QString()), 0);
}

// Purging a row with a server code sends a DELETE to the backend whose path ends in that code.
// Purging a row without one sends nothing. Both rows leave the database, and the shared audio file
// stays on disk.
TEST_F(RecordQueriesTest, PurgeRemovesTheRowKeepsTheFileAndDeletesAtTheBackendOnlyWithACode) {
    HttpFixture backend;
    QTemporaryDir dir;
    const QString wav = dir.path() + QStringLiteral("/m.wav");
    QFile(wav).open(QIODevice::WriteOnly);
    insertRow(10, QString(), 2, 0, wav, QStringLiteral("srv-77"));
    insertRow(11, QString(), 2, 0, wav);

    // From a query worker, as the bridge runs it.
    RestfulResult result;
    onWorker([&] { result = call("record/purgeRecord", ts(10)); });
    EXPECT_EQ(result.message, QStringLiteral("操作成功"));
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_EQ(backend.last().method, QByteArray("DELETE"));
    EXPECT_EQ(backend.last().path(), QByteArray("/api/api-product/irecordShare/srv-77"));
    // An id of 0 from the fixture's `row` lookup shows that the row is gone.
    EXPECT_EQ(row(10).id, 0);

    EXPECT_EQ(call("record/purgeRecord", ts(11)).code, 0);
    EXPECT_EQ(row(11).id, 0);
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(backend.server.requests.size(), 1);
    EXPECT_TRUE(QFile::exists(wav));
}

// The row at 20 is inserted with no file argument and 21 does not exist. Both are refused with the
// no-local-record message before any request is made.
TEST_F(RecordQueriesTest, ReUploadNeedsALocalFile) {
    HttpFixture backend;
    insertRow(20);
    for (qint64 stamp : {qint64(20), qint64(21)}) {
        const RestfulResult result = call("record/retryUploadRecord", ts(stamp));
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, QStringLiteral("没有本地记录"));
    }
    EXPECT_TRUE(backend.server.requests.isEmpty());
}

// The backend never answers. With the save timeout cut to 300 ms, the re-upload gives up and
// reports failure. The missing wave file is logged, yet the record is still posted once. Nothing
// is uploaded, and the row gets no server code.
TEST_F(RecordQueriesTest, ReUploadOfASilentBackendFailsAfterTheAbort) {
    HttpFixture backend;
    ScriptedReply silent;
    silent.silent = true;
    backend.server.setHandler([silent](const testhttp::RecordedRequest&) { return silent; });
    Handle_Record::setSaveTimeoutMs(300);
    insertRow(30, QStringLiteral("c"), 2, 0, QStringLiteral("/nowhere/x.wav"));
    RestfulResult result;
    onWorker([&] { result = call("record/retryUploadRecord", ts(30)); });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("请求失败"));
    EXPECT_EQ(backend.server.requests.size(), 1);
    EXPECT_FALSE(logLines("上传云端时, Wave文件不存在 : ").isEmpty());
    EXPECT_TRUE(uploadKeys().isEmpty());
    EXPECT_EQ(row(30).code, QString());
}

// A full re-upload. The wave file is uploaded under its base name (100 bytes), the record is
// posted with the token and a JSON body, and the returned id goes back to the page with the
// timestamp. The id and the address built from the upload are stored on the row.
TEST_F(RecordQueriesTest, ReUploadStoresTheIdAndTheNewAddress) {
    makeDevice(new BaseSetting);
    HttpFixture backend;
    backend.server.queueReply(ScriptedReply::text(R"({"resp_code":"0","datas":{"id":"srv-9"}})"));
    QTemporaryDir dir;
    const QString wav = dir.path() + QStringLiteral("/001A_20261112.wav");
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'w'));
    }
    insertRow(40, QStringLiteral("words"), 2, 0, wav);

    RestfulResult result;
    onWorker([&] { result = call("record/retryUploadRecord", ts(40)); });
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("操作成功"));
    EXPECT_EQ(data(result), (QJsonObject{{"id", "srv-9"}, {"timestamp", 40}}));
    EXPECT_EQ(uploadKeys(), QStringList{"001A_20261112.wav"});
    EXPECT_EQ(uploadedBytes, 100);

    ASSERT_EQ(backend.server.requests.size(), 1);
    EXPECT_EQ(backend.last().header("Authorization"), kToken.toUtf8());
    EXPECT_EQ(backend.last().header("content-type"), QByteArray("application/json"));
    const QJsonObject body = backend.lastJson();
    // The posted body holds exactly these five keys. Here `attr1` is the uploaded address made
    // from the bucket address and the file's base name.
    EXPECT_EQ(body, (QJsonObject{{"recordTime", ""},
                                 {"duration", "3"},
                                 {"content", "words"},
                                 {"filepath", wav},
                                 {"attr1", "https://bucket.test/001A_20261112.wav"}}));
    const RecordDataVO after = row(40);
    EXPECT_EQ(after.code, QStringLiteral("srv-9"));
    EXPECT_EQ(after.ossPath, QStringLiteral("https://bucket.test/001A_20261112.wav"));
}

// An id that is a JSON number instead of text counts as a failed request.
TEST_F(RecordQueriesTest, ReUploadWithAnIdThatIsNoTextFails) {
    HttpFixture backend;
    backend.server.queueReply(ScriptedReply::text(R"({"datas":{"id":9}})"));
    insertRow(41, QString(), 2, 0, QStringLiteral("/nowhere/y.wav"));
    RestfulResult result;
    onWorker([&] { result = call("record/retryUploadRecord", ts(41)); });
    EXPECT_EQ(result.message, QStringLiteral("请求失败"));
}

// Status "0" starts and "2" stops. Each sends one call with action 22 to the dispatcher, and the
// start flags depend on whether the subtitle translation UI is disabled. The log prints the flags
// in binary, right-aligned in ten places: 0x251 is 593, printed as 1001010001.
TEST_F(RecordQueriesTest, MeetingStartAndStopReachTheDispatcher) {
    const struct {
        const char* status;
        bool transDisabled;
        int flags;
        const char* msg;
        const char* logged;
    } cases[] = {
        {"0", true, 0x251, "start chat", "1001010001"},
        {"0", false, 0x271, "start chat", "1001110001"},
        {"2", false, 0x202, "stop chat", "1000000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        testsupport::LogCapture::instance().clear();
        auto* s = new BaseSetting;
        s->double_subtitle_ui_trans_disable = c.transDisabled;
        s->double_subtitle_ui_disable = true;
        makeDevice(s);
        const RestfulResult result = call("record/changeMeetingStatus", {{"status", c.status}});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("操作成功"));
        ASSERT_EQ(dispatcher->calls.size(), 1);
        EXPECT_EQ(dispatcher->calls[0].action, 22);
        EXPECT_EQ(dispatcher->calls[0].flags, c.flags);
        EXPECT_EQ(dispatcher->calls[0].msg, QString::fromUtf8(c.msg));
        const QStringList lines = logLines(QStringLiteral(", flags -   ") + c.logged);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(c.status[0] == '0' ? "start chating" : "stop chating"));
        // Detaches the device and drops the context so the next case builds a fresh device and
        // dispatcher.
        RunEnv::setCurrentDevice(nullptr);
        context.reset();
    }
    // The same formatting on a small value: 5 is 101 in binary, padded to ten characters.
    EXPECT_EQ(Handle_Record::flagsText(5), QStringLiteral("       101"));
}

// With no device, statuses 0, 2 and 3 all report success and have no effect. With a device and a
// speaker function, 3 and 4 are stored on the meeting helper. Status 5 is logged once as an
// invalid value and leaves the helper at 4, and none of these reach the dispatcher.
TEST_F(RecordQueriesTest, SummaryStatesOtherValuesAndNoDevice) {
    // Without a device nothing happens, and the page still hears success.
    for (const char* status : {"0", "2", "3"})
        EXPECT_EQ(call("record/changeMeetingStatus", {{"status", status}}).message,
                  QStringLiteral("操作成功"));

    makeDevice(new BaseSetting);
    SpeakerFuncImpl meeting{AsynWorkNodePointer(), AsynWorkNodePointer()};
    context->speakerFunc = &meeting;
    for (const char* status : {"3", "4"}) {
        EXPECT_EQ(call("record/changeMeetingStatus", {{"status", status}}).code, 0);
        EXPECT_EQ(meeting.meetingHelper()->status, QString::fromLatin1(status).toInt());
    }
    EXPECT_EQ(call("record/changeMeetingStatus", {{"status", "5"}}).message,
              QStringLiteral("操作成功"));
    EXPECT_EQ(meeting.meetingHelper()->status, 4);
    EXPECT_TRUE(dispatcher->calls.isEmpty());
    EXPECT_EQ(logLines(QStringLiteral("无效的参数值：")).size(), 1);
    context->speakerFunc = nullptr;
}

// The microphone list uses each name as both id and name. "RawData" is added at the end only when
// the device is made with its second argument true.
TEST_F(RecordQueriesTest, MicrophonesEndWithRawDataForARawDataDevice) {
    DeviceServices::instance().audioInputDeviceNames = [] { return QStringList{"Mic A", "Mic B"}; };
    auto names = [&] {
        QStringList out;
        for (const QJsonValue& d : data(call("record/getMicDevices")).value("devices").toArray()) {
            EXPECT_EQ(d.toObject().value("id"), d.toObject().value("name"));
            out << d.toObject().value("name").toString();
        }
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"Mic A", "Mic B"}));
    makeDevice(new BaseSetting, false);
    EXPECT_EQ(names(), (QStringList{"Mic A", "Mic B"}));
    RunEnv::setCurrentDevice(nullptr);
    context.reset();
    makeDevice(new BaseSetting, true);
    EXPECT_EQ(names(), (QStringList{"Mic A", "Mic B", "RawData"}));
}

} // namespace
