/*
 * Sets up record tests: the record folder points at a temporary directory, the t_record table is
 * emptied, and the clock, machine id and toast callbacks and the storage uploader are swapped for
 * test versions, which TearDown puts back. makeDevice then builds a current device whose
 * dispatcher is a StandInDispatcher, so a test sets the PCM it hands out and reads the requests it
 * got. Toasts and upload keys are written under one mutex and read through takeToasts and
 * uploadKeys. onWorker runs code off the test thread while this thread's events keep being served.
 */
#pragma once

// A current device with a stand-in dispatcher, a temporary record folder and store, captured
// toasts and log lines, a fixed clock and machine id, and object storage that keeps what it is
// given.

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/client/QxDbClient.h"
#include "logic/common/OssCloudHelper.h"

#include <QDateTime>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace recordtest {

/// A dispatcher that keeps the requests it gets and hands out the PCM the test sets.
class StandInDispatcher : public FunctionImpl {
public:
    // One recorded invokeFunction request, with the action type and flags kept as plain ints.
    struct Call {
        int action;
        int flags;
        QString msg;
    };
    explicit StandInDispatcher(DeviceContext* context) : FunctionImpl(nullptr, context) {}
    void invokeFunction(PelorinActionType type, PelorinFunctionFlags flags,
                        const QString& msg) override {
        calls.append({int(type), int(flags), msg});
    }
    // Save code reads the PCM through this, so whatever a test puts in pcm is exactly what gets
    // saved.
    QByteArray recordedData() const override { return pcm; }

    QList<Call> calls;
    QByteArray pcm;
};

/// 2026-11-12 10:00:00 local time.
inline qint64 recordDayMs() {
    return QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
}

// The token makeDevice gives every device it builds.
inline const QString kToken = QStringLiteral("dev-token-8c1f");

class RecordFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        // Stops the test when the temporary directory could not be made, before any shared
        // configuration or service has been changed.
        ASSERT_TRUE(records.isValid());
        AppConfig& config = Configurations::get()->appConfig;
        savedRecordPath = config.defaultRecordPath;
        savedRawSave = config.enableRawFileSave;
        config.defaultRecordPath = records.path();
        QxDbClient::instance()->createTable();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));

        DeviceServices& services = DeviceServices::instance();
        // Takes a copy so TearDown can put back the three callbacks that are replaced below.
        saved = services;
        // The clock reads nowMs at each call, so a test moves time just by assigning to it.
        services.currentMSecs = [this] { return nowMs; };
        services.macAddress = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
        services.showToast = [this](int level, const QString& text, int) {
            QMutexLocker lock(&mutex);
            toasts << QStringLiteral("%1:%2").arg(level).arg(text);
        };
        // Keeps every key and the size of the last upload; while storageFails is set it returns an
        // empty string instead of a URL, which is how a failed upload reaches the code under test.
        OssCloudHelper::setUploader([this](const QString& key, const QByteArray& bytes) {
            QMutexLocker lock(&mutex);
            uploads << key;
            uploadedBytes = bytes.size();
            return storageFails ? QString() : QStringLiteral("https://bucket.test/") + key;
        });
    }

    void TearDown() override {
        // Clears the current device before freeing the context, so the run environment never
        // points at a freed context.
        RunEnv::setCurrentDevice(nullptr);
        context.reset();
        OssCloudHelper::setUploader({});
        DeviceServices& services = DeviceServices::instance();
        services.currentMSecs = saved.currentMSecs;
        services.macAddress = saved.macAddress;
        services.showToast = saved.showToast;
        AppConfig& config = Configurations::get()->appConfig;
        config.defaultRecordPath = savedRecordPath;
        config.enableRawFileSave = savedRawSave;
    }

    /// A current device with the settings record, a token and a stand-in dispatcher.
    void makeDevice(BaseSetting* settingRecord, bool rawdata = false) {
        context = std::make_unique<DeviceContext>();
        // The fixture owns the setting and the identification; the context only points to them.
        setting.reset(settingRecord);
        context->setting = setting.get();
        ident.rawdata = rawdata;
        context->deviceIdent = &ident;
        context->setToken(kToken);
        // Kept as a raw pointer so tests can set its pcm and read its calls directly.
        dispatcher = new StandInDispatcher(context.get());
        RunEnv::setCurrentDevice(context.get());
    }

    // Writes a row straight into the store with a duration of 3 and a title built from createTime,
    // and hands back what it wrote; a failed insert is reported but does not stop the test.
    static RecordDataVO insertRow(qint64 createTime, const QString& content = QString(),
                                  int status = 2, int deleteFlag = 0,
                                  const QString& filePath = QString(),
                                  const QString& code = QString()) {
        RecordDataVO row;
        row.createTime = createTime;
        row.content = content;
        row.status = status;
        row.deleteFlag = deleteFlag;
        row.filePath = filePath;
        row.code = code;
        row.duration = QStringLiteral("3");
        row.title = QStringLiteral("title %1").arg(createTime);
        EXPECT_TRUE(QxDbClient::instance()->insert(row));
        return row;
    }
    static RecordDataVO row(qint64 createTime) {
        RecordDataVO record;
        // Looks a row up by its createTime, the key record tests use to find what a save wrote.
        QxDbClient::instance()->fetchByCreateTime(record, createTime);
        return record;
    }

    /// Runs the work on a thread of its own while this thread's event loop keeps serving.
    static void onWorker(const std::function<void()>& work) {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        // Polls for up to 30 seconds so calls the worker queues to this thread can run; wait then
        // joins the thread before the QThread is destroyed.
        ASSERT_TRUE(testsupport::waitUntil([&] { return thread->isFinished(); }, 30000));
        thread->wait();
    }

    QStringList takeToasts() {
        QMutexLocker lock(&mutex);
        // Hands back the toasts so far and empties the list, so a later wait only sees toasts
        // raised after this call.
        const QStringList all = toasts;
        toasts.clear();
        return all;
    }
    QStringList uploadKeys() {
        QMutexLocker lock(&mutex);
        return uploads;
    }
    static QStringList logLines(const QString& text) {
        return testsupport::LogCapture::instance().matching(text);
    }
    static QString allLog() { return testsupport::LogCapture::instance().lines().join('\n'); }

    qint64 nowMs = recordDayMs();
    QTemporaryDir records;
    QString savedRecordPath;
    bool savedRawSave = false;
    DeviceServices saved = DeviceServices::instance();
    std::unique_ptr<BaseSetting> setting;
    DeviceIdentification ident;
    std::unique_ptr<DeviceContext> context;
    StandInDispatcher* dispatcher = nullptr;
    bool storageFails = false;
    // Guards the lists the toast and upload callbacks fill, since those callbacks may run while
    // the test thread reads them.
    QMutex mutex;
    QStringList toasts;
    QStringList uploads;
    int uploadedBytes = 0;
};

} // namespace recordtest
