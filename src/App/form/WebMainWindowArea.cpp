// The area the program works in, checked again while a device page is open, and what a changed
// area changes: the language bindings, the device's recognition language, the proxy and the
// device page's language choice.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/client/MainClient.h"
#include "logic/client/ServiceSettings.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "util/PageScripts.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

void WebMainWindow::checkUserArea() {
    static int lastGetAreaVal = RunEnv::area;
    qDebug() << "lastGetAreaVal = " << lastGetAreaVal;
    // Its own base, no bearer header: the application-server setting does not move it.
    static MainClient* const areaClient = [] {
        auto* client = new MainClient;
        client->baseUrl = ServiceSettings::areaApiBase();
        client->authorize = 0;
        return client;
    }();
    if (areaClient->baseUrl.isEmpty())
        return;
    QPointer<WebMainWindow> window(this);
    areaClient->getClientIpAddress()->success([window](const HttpRequest::Response& reply) {
        const QString location = reply.msg;
        QLOG_DEBUG() << "initialize address : " << location;
        // An empty answer says nothing about where the user is: the area stays, so a failed
        // lookup cannot switch the bindings and clear the recognition language.
        if (location.isEmpty()) {
            QLOG_DEBUG() << "The area check got no location; the area stays" << RunEnv::area;
            return;
        }
        RunEnv::location = location;
        RunEnv::area = Languages::areaOfLocation(location);
        if (RunEnv::area == lastGetAreaVal)
            return;
        QLOG_DEBUG() << "Timer slot ,lastGetAreaVal:" << lastGetAreaVal
                     << " , get new RunEnv::area : " << RunEnv::area;
        lastGetAreaVal = RunEnv::area;
        if (window)
            window->updateAreaLanguage();
    });
}

void WebMainWindow::updateAreaLanguage() {
    const AppConfig& config = Configurations::get()->appConfig;
    if (config.refreshAreaLanguage > 0) {
        if (config.userArea != 0 && m_areaTimer->isActive())
            m_areaTimer->stop();
        else if (config.userArea == 0 && !m_areaTimer->isActive())
            m_areaTimer->start();
    }

    Languages* languages = RunEnv::languages();
    languages->selectDeviceEdition(RunEnv::edition, true);

    if (DeviceContext* device = RunEnv::currentDevice)
        languages->repairRecognitionLanguage(device->setting);

    RunEnv::setProxy();

    if (RunEnv::deviceView)
        QMetaObject::invokeMethod(RunEnv::deviceView, "runJs",
                                  Q_ARG(QString, PageScripts::updateAsrLang()));
}
