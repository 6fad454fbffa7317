// A device unplugged while its recording's upload waits for an object store that does not
// answer, and a second device that arrives meanwhile: the recording is saved once, and the
// second device's page is the one the window shows.

#include "DevicePageFixture.h"
#include "support/HttpFixture.h"
#include "support/RunningSaves.h"

#include "device/BaseSetting.h"
#include "device/DeviceServices.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"
#include "logic/client/UserVO.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"

#include <QAudioDeviceInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

class RemovalSave : public pagetest::DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        ASSERT_TRUE(records.isValid());
        AppConfig& config = Configurations::get()->appConfig;
        savedRecordPath = config.defaultRecordPath;
        config.defaultRecordPath = records.path();
        backend.pointServicesAtServer();
        // The store takes the upload and never answers; the backend answers everything.
        backend.server.setHandler([](const testhttp::RecordedRequest& request) {
            if (request.method == "PUT") {
                testhttp::ScriptedReply silent;
                silent.silent = true;
                return silent;
            }
            return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
        });
        OssCloudHelper::setTimeoutMs(3000);
        AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/temp"));
        DeviceServices& services = DeviceServices::instance();
        saved = services;
        services.audioInputs = [] { return QList<QAudioDeviceInfo>(); };
        services.defaultAudioInput = [] { return QAudioDeviceInfo(); };
        ILoginBL* login = LoginBL::instance();
        delete login->user;
        login->user = new UserVO;
        login->user->id = 7;
    }

    void TearDown() override {
        DevicePageFixture::TearDown();
        // The window and its devices are gone; what they ended goes to its saves.
        testsupport::expectNoRunningSave();
        ILoginBL* login = LoginBL::instance();
        delete login->user;
        login->user = nullptr;
        OssCloudHelper::setTimeoutMs(15000);
        DeviceServices& services = DeviceServices::instance();
        services.audioInputs = saved.audioInputs;
        services.defaultAudioInput = saved.defaultAudioInput;
        Configurations::get()->appConfig.defaultRecordPath = savedRecordPath;
    }

    /// A registered device with a microphone and a settings record.
    DeviceContext* recordingContext(const QString& key, int model) {
        DeviceContext* context = addContext(key, model);
        settings.push_back(std::make_unique<BaseSetting>());
        context->setting = settings.back().get();
        context->setting->key = key;
        context->audioDevice = new HidAudioDevice(context);
        return context;
    }

    int posts(const QByteArray& path) const {
        int n = 0;
        for (const testhttp::RecordedRequest& request : backend.server.requests)
            n += request.path().endsWith(path);
        return n;
    }
    int puts() const {
        int n = 0;
        for (const testhttp::RecordedRequest& request : backend.server.requests)
            n += request.method == "PUT";
        return n;
    }
    bool showsNoDevicePage() const {
        for (int i = 0; i < window->webTabWidget()->count(); ++i) {
            if (const CefViewWidget* view = window->webViewAt(i))
                if (view->url().contains(QLatin1String("noDevice")))
                    return true;
        }
        return false;
    }

    testhttp::HttpFixture backend;
    QTemporaryDir records;
    QString savedRecordPath;
    DeviceServices saved = DeviceServices::instance();
    std::vector<std::unique_ptr<BaseSetting>> settings;
};

TEST_F(RemovalSave, ARemovalWhileTheUploadWaitsSavesOnceAndKeepsTheNextDevicesPage) {
    DeviceContext* first = recordingContext(QStringLiteral("first"), 1);
    DeviceContext* second = addContext(QStringLiteral("second"), 2);
    window->addDevice(first);
    ASSERT_EQ(RunEnv::currentDevice, first);
    ASSERT_NE(first->functionImpl, nullptr);

    first->functionImpl->invokeFunction(HM_AudioRecord, PelorinFunctionFlags(Flag_On),
                                        QStringLiteral("Start"));
    ASSERT_NE(first->functionImpl->audioRecordBL()->record(), nullptr);
    // Two seconds of speech, as the microphone pushes it.
    const QByteArray pcm(64000, '\x21');
    auto* microphone = static_cast<HidAudioDevice*>(first->audioDevice);
    for (int at = 0; at < pcm.size(); at += 1280)
        microphone->file()->writeData(pcm.constData() + at, 1280);

    // The second device's arrival is queued behind the removal, as the monitors queue it.
    QMetaObject::invokeMethod(
        window.get(), [this, second] { window->addDevice(second); }, Qt::QueuedConnection);
    window->removeDevice(first);

    EXPECT_TRUE(waitUntil([second] { return RunEnv::currentDevice == second; }, 20000));
    ASSERT_TRUE(waitUntil([this] { return puts() >= 1; }, 20000)) << "the upload went out";
    // The upload ends in its stall time; the record goes to the backend without a URL.
    ASSERT_TRUE(waitUntil([] { return AudioRecordSave::running() == 0; }, 60000));
    ASSERT_TRUE(waitUntil([this] { return posts("editiorSaveRecord") >= 1; }, 20000));
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(posts("editiorSaveRecord"), 1) << "one recording, one saved record";
    EXPECT_EQ(RunEnv::currentDevice, second);
    EXPECT_FALSE(showsNoDevicePage()) << "the removal left the second device's page alone";
}

} // namespace
