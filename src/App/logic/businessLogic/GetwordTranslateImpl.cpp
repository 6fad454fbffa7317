#include "logic/businessLogic/GetwordTranslateImpl.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "form/dialog/TranslationDialog.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/TranslationDialogEffect.h"
#include "logic/businessLogic/getword/GetWordApi.h"
#include "logic/businessLogic/getword/GetWordLoader.h"
#include "qui/Toast.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QGuiApplication>
#include <QScreen>

GetwordTranslateImpl* GetwordTranslateImpl::instance() {
    static GetwordTranslateImpl* impl = new GetwordTranslateImpl;
    return impl;
}

GetwordTranslateImpl::GetwordTranslateImpl()
    : m_effect(new TranslationDialogEffect), m_capture(new GetWordThread) {
    connect(m_effect.get(), &TranslationDialogEffect::stopSignal, this,
            &GetwordTranslateImpl::stopSlot);
}

GetwordTranslateImpl::~GetwordTranslateImpl() {
    stop();
    m_effect->requestStop();
    m_effect->wait();
    m_capture->wait();
    m_effect.reset();
    m_capture.reset();
}

void GetwordTranslateImpl::setLoader(Loader loader) {
    m_loader = std::move(loader);
}

int GetwordTranslateImpl::highlightReadyCallback(std::uint32_t point, std::uint32_t) {
    GetWordThread* capture = instance()->m_capture.get();
    // Ignored while a capture still runs: start does nothing on a running thread.
    if (!capture->isRunning()) {
        capture->ptMouseDragStartPos = point;
        capture->start();
    }
    return 0;
}

void GetwordTranslateImpl::start(DeviceContext* newContext) {
    ContextPin pin = RunEnv::pin(newContext);
    if (newContext && !pin) {
        QLOG_DEBUG() << "GetwordTranslate::start: the device is gone";
        return;
    }
    const int loaded = m_loader ? m_loader() : getWordLoad();
    if (!loaded) {
        // An incomplete library is not kept: word pick stays off with nothing loaded.
        if (getWordApi.module && !m_context) {
            m_capture->wait();
            getWordUnload();
        }
        QLOG_ERROR_STAT("Failed to load GetWord dll");
        Toast::instance()->show(
            2,
            LangHelper::getUIString(QStringLiteral("qdhcfysb"), QStringLiteral("启动划词翻译失败")),
            2000);
        return;
    }
    getWordApi.SetDelay(100);
    if (getWordApi.SetHighlightReadyCallback(&GetwordTranslateImpl::highlightReadyCallback))
        QLOG_DEBUG() << "SetHighlightReadyCallback success";
    else
        QLOG_DEBUG() << "SetHighlightReadyCallback fail";
    if (getWordApi.EnableHighlightCapture(1))
        QLOG_DEBUG() << "EnableHighlightCapture success";
    else
        QLOG_DEBUG() << "EnableHighlightCapture fail";
    setContext(newContext);
    m_pin = std::move(pin);
    // The dialog reads its device's settings, and only the bound device is pinned: a dialog
    // still showing another device's pick is put away and follows the new one.
    if (m_dialog && m_dialog->context() != newContext)
        releaseDialog(newContext);
}

void GetwordTranslateImpl::releaseDialog(DeviceContext* next) {
    m_dialog->hide();
    m_dialog->setContext(next);
}

void GetwordTranslateImpl::stopFor(DeviceContext* context) {
    if (!context)
        return;
    if (m_context == context)
        stop();
    else if (m_dialog && m_dialog->context() == context)
        releaseDialog(m_context);
}

void GetwordTranslateImpl::stop() {
    if (m_context) {
        QLOG_DEBUG() << "RemoveHighlightReadyCallback";
        if (getWordApi.EnableHighlightCapture)
            getWordApi.EnableHighlightCapture(0);
        if (getWordApi.RemoveHighlightReadyCallback)
            getWordApi.RemoveHighlightReadyCallback(&GetwordTranslateImpl::highlightReadyCallback);
        setContext(nullptr);
    }
    if (m_dialog && m_dialog->context()) {
        // The dialog reads the device's settings; it does not outlive the pin.
        releaseDialog(nullptr);
    }
    m_pin.reset();
    if (getWordApi.module) {
        // A capture still inside the library must end before the library goes.
        m_capture->wait();
        const int freed = getWordUnload();
        QLOG_DEBUG() << "FreeGetWordLib:" << freed;
        QLOG_DEBUG() << "GetwordTranslate::stop()";
    }
}

void GetwordTranslateImpl::stopSlot() {
    // The end of a fade that a new pick has restarted since: that pick's icon stays.
    if (m_effect->isFading())
        return;
    if (m_dialog)
        m_dialog->hide();
}

void GetwordTranslateImpl::cancelFade() {
    m_effect->cancel();
}

QPoint GetwordTranslateImpl::iconPosition(const QPoint& pick, const QList<QRect>& screens) {
    QRect area;
    for (const QRect& screen : screens) {
        if (screen.contains(pick)) {
            area = screen;
            break;
        }
    }
    if (area.isNull()) {
        // Not on any screen: the whole desktop's extent.
        for (const QRect& screen : screens)
            area = area.united(screen);
    }
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    const int x = pick.x() > right - 610 ? pick.x() - 610 : pick.x() + 10;
    const int y = pick.y() > bottom - 310 ? pick.y() - 310 : pick.y() + 10;
    return QPoint(x, y);
}

void GetwordTranslateImpl::onResult(int x, int y, QString text, QString translatedText) {
    if (!m_context) {
        // Word pick is off (a result that was under way when it stopped): nothing to show.
        QLOG_DEBUG() << "GetwordTranslate::onResult: word pick is not running, dropped";
        return;
    }
    if (m_pin.retired()) {
        QLOG_DEBUG() << "GetwordTranslate::onResult: the device is gone, word pick stops";
        stop();
        return;
    }
    if (!m_dialog) {
        m_dialog = new TranslationDialog(0, m_context, QStringLiteral("getword_tranFromLanguage"),
                                         QStringLiteral("getword_tranToLanguage"), nullptr);
        m_dialog->hide();
        m_effect->setTarget(m_dialog);
    } else if (m_dialog->context() != m_context) {
        // Word pick may run for another device now; the old one may be gone.
        m_dialog->setContext(m_context);
    }
    m_dialog->setIconHidden(false);
    m_dialog->setPanelHidden(true);
    if (m_dialog->isHidden())
        m_dialog->show();

    if (m_effect->isRunning()) {
        m_effect->requestStop();
        m_effect->wait();
    }
    m_dialog->setWindowOpacity(1.0);
    m_effect->begin();

    m_dialog->refreshI18n();
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    m_dialog->move(iconPosition(QPoint(x, y), screens));
    m_dialog->setText(text);
    m_dialog->appendTranslation(translatedText);
    QLOG_DEBUG() << "GetwordTranslate::onResult: text = " << text
                 << " , result = " << translatedText;
}
