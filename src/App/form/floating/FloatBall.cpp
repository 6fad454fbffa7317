/*
 * Runs the floating meeting bar and passes each step of a meeting to the main window. buildForm
 * builds the styled bar, and Qt's connectSlotsByName wires the on_pb slots to the buttons by
 * object name. startMeeting resets the FloatBallRecord and starts a one-second timer that redraws
 * the elapsed time and blinks the dot. Each later event (text, stop, saved file) sets the record's
 * status and sends its JSON to the main window's onMeetingVoice, which is looked up by name at run
 * time. A TextWidget owned here collects the meeting text.
 */
#include "form/floating/FloatBall.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "form/CurrentScreen.h"
#include "form/floating/RecordLabel.h"
#include "form/floating/TextWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// %1 takes the background colour; the selector matches only the child named "widget", so renaming
// that child drops the rounded dark background.
const char* const kBarStyle =
    "QWidget#widget{background-color: %1;color: #ffffff;border-radius:8px;}"
    "QPushButton{border:none;}QLabel{color:#FFFFFF;}";
/// Key released, device microphone.
constexpr int kStopFlags = 0x202;
/// Models from this one on stop the meeting from the program; older ones from their voice key.
constexpr int kFirstProgramStopModel = 2000;

QPushButton* imageButton(QWidget* parent, const char* name, const char* image) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(20, 20);
    button->setText(QString());
    // border-image stretches the picture over the whole button, so no text or icon is set.
    button->setStyleSheet(QStringLiteral("border-image: url(%1);").arg(QLatin1String(image)));
    return button;
}

} // namespace

FloatBall::FloatBall(QWidget* parent)
    : QWidget(parent), m_textWidget(std::make_unique<TextWidget>()) {
    buildForm();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_lblDuration->setVisible(true);
    m_pbSubtitle->setVisible(true);
    m_textWidget->hide();
    connect(&m_timer, &QTimer::timeout, this, &FloatBall::onTimer);
}

FloatBall::~FloatBall() = default;

void FloatBall::buildForm() {
    setObjectName(QStringLiteral("FloatBall"));
    resize(247, 42);
    setWindowTitle(QCoreApplication::translate("FloatBall", "Form"));

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setStyleSheet(QString::fromLatin1(kBarStyle).arg(QStringLiteral("rgba(0,0,0,0.6)")));
    horizontalLayout->addWidget(m_widget);

    auto* horizontalLayout3 = new QHBoxLayout(m_widget);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout3->setSpacing(0);
    horizontalLayout3->setContentsMargins(10, 10, 10, 10);
    auto* widget2 = new QWidget(m_widget);
    widget2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout3->addWidget(widget2);

    auto* horizontalLayout2 = new QHBoxLayout(widget2);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(0);
    horizontalLayout2->setContentsMargins(0, 0, 0, 0);
    m_lblRecording = new RecordLabel(widget2);
    m_lblRecording->setObjectName(QStringLiteral("lblRecording"));
    m_lblRecording->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_lblRecording->setMinimumSize(20, 20);
    m_lblRecording->setStatusOn(1);
    m_lblRecording->setText(QString());
    horizontalLayout2->addWidget(m_lblRecording);

    auto* expandWidget = new QHBoxLayout();
    expandWidget->setObjectName(QStringLiteral("expandWidget"));
    expandWidget->setSpacing(5);
    m_lblDuration = new QLabel(widget2);
    m_lblDuration->setObjectName(QStringLiteral("lblDuration"));
    m_lblDuration->setMinimumSize(130, 20);
    m_lblDuration->setAlignment(Qt::AlignCenter);
    m_lblDuration->setText(QCoreApplication::translate("FloatBall", "时长"));
    expandWidget->addWidget(m_lblDuration);
    // The object names must stay "pbSubtitle", "pbScale" and "pbPower", because connectSlotsByName
    // below finds the on_<name>_clicked slots through them.
    m_pbSubtitle = imageButton(widget2, "pbSubtitle", ":/resource/image/meeting/text.png");
    m_pbScale = imageButton(widget2, "pbScale", ":/resource/image/meeting/scale.png");
    m_pbPower = imageButton(widget2, "pbPower", ":/resource/image/meeting/power.png");
    expandWidget->addWidget(m_pbSubtitle);
    expandWidget->addWidget(m_pbScale);
    expandWidget->addWidget(m_pbPower);
    horizontalLayout2->addLayout(expandWidget);

    // Must follow the creation of every button, since only children that exist at this point are
    // connected.
    QMetaObject::connectSlotsByName(this);
}

void FloatBall::paintEvent(QPaintEvent*) {}

QString FloatBall::elapsedText(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - h * 3600) / 60;
    // Example: 3725 seconds gives h 1, m 2, s 5, so "01:02:05"; 90000 seconds gives "25:00:00".
    const qint64 s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

bool FloatBall::callMainWindow(const char* method) {
    QObject* window = AppHelper::instance()->mainWindow();
    if (!window)
        return false;
    // DirectConnection runs the slot at once in the caller's thread; invokeMethod returns false
    // when the window has no invokable method of that name.
    return QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
}

void FloatBall::sendToPage(int kind) {
    QObject* window = AppHelper::instance()->mainWindow();
    // The kind travels beside the record JSON; every caller first sets the record's status to the
    // same number.
    const bool sent =
        window && QMetaObject::invokeMethod(window, "onMeetingVoice", Qt::DirectConnection,
                                            Q_ARG(int, kind), Q_ARG(QString, m_record.toJson()));
    if (!sent)
        QLOG_DEBUG() << "the main window has no meeting page call; meeting event" << kind
                     << "not passed on";
}

void FloatBall::place() {
    const QRect area = cursorScreenArea();
    // From the area's top: a panel at the top or a monitor below keeps the ball on its screen.
    const int x = area.right() - (width() - 1) - 40;
    const int y = area.top() + (area.bottom() - area.top() + 1) / 2 - height();
    move(x, y);
}

void FloatBall::startMeeting(qlonglong timestamp, QString title) {
    // A hidden main window is shown, and a minimised one is restored and activated.
    if (auto* window = qobject_cast<QWidget*>(AppHelper::instance()->mainWindow())) {
        if (window->isHidden()) {
            window->show();
        } else if (window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->activateWindow();
        }
    }
    QLOG_DEBUG() << "FloatBall::startMeeting:" << timestamp;
    QLOG_DEBUG() << "onStartMeeting:" << timestamp;
    m_textWidget->setTitle(title);
    // Must be in seconds on the clock of DeviceServices::currentMSecs, because onTimer subtracts
    // it from currentMSecs()/1000.
    m_startTimestamp = timestamp;
    place();
    m_timer.setInterval(1000);
    m_timer.start();
    // Clears the previous meeting's file path, id, content and duration before the new title and
    // time are set.
    m_record.reset();
    m_record.timestamp = timestamp;
    m_record.title = title;
    m_record.status = 0;
    sendToPage(0);
}

// Restarts only the timing; the record, the title and the page are left as they are.
void FloatBall::onStartMeeting(qlonglong timestamp) {
    QLOG_DEBUG() << "onStartMeeting:" << timestamp;
    m_startTimestamp = timestamp;
    place();
    m_timer.setInterval(1000);
    m_timer.start();
}

void FloatBall::onMeetingText(QString text) {
    // The page keeps the meeting's text itself: the record carries only the latest.
    m_record.content = text;
    m_record.status = 1;
    sendToPage(1);
    m_textWidget->appendText(text);
}

void FloatBall::stopMeeting() {
    m_record.status = 2;
    QLOG_DEBUG() << "FloatBall::stopMeeting " << m_record.toJson();
    sendToPage(2);
    m_timer.stop();
    m_textWidget->setText(QString());
    m_textWidget->hide();
    hide();
}

void FloatBall::loadMeetingRecord(QString filePath, QString codeID, int duration) {
    QLOG_DEBUG() << "FloatBall::loadMeetingRecord filePath:" << filePath;
    m_record.filePath = filePath;
    m_record.id = codeID;
    m_record.duration = duration;
    // The title and timestamp from startMeeting stay in the record, so the saved message carries
    // them along with the file.
    m_record.status = 3;
    sendToPage(3);
}

void FloatBall::onTimer() {
    const qint64 now = DeviceServices::instance().currentMSecs() / 1000;
    m_lblDuration->setText(QStringLiteral("录音中: %1").arg(elapsedText(now - m_startTimestamp)));
    // Flipping on each one-second tick blinks the dot, one second on and one second off.
    m_lblRecording->setStatusOn(m_lblRecording->statusOn() == 1 ? 0 : 1);
}

void FloatBall::onClicked() {
    // A function-level static: one flag shared by every FloatBall. It starts at true, so the first
    // call keeps the already visible items and the second hides them.
    static bool show = true;
    m_lblDuration->setVisible(show);
    m_pbSubtitle->setVisible(show);
    show = !show;
}

void FloatBall::on_pbSubtitle_clicked() {
    DeviceContext* device = RunEnv::currentDevice;
    if (!device || !device->setting)
        return;
    BaseSetting* setting = device->setting;
    if (device->speakerFunc) {
        // A set disable flag means the subtitle is off, so the click turns it on, and the other
        // way round; the flag flips even when there is no speaker function.
        if (setting->double_subtitle_ui_disable)
            device->speakerFunc->showSubtitle();
        else
            device->speakerFunc->hideSubtitle();
    }
    setting->double_subtitle_ui_disable = !setting->double_subtitle_ui_disable;
}

void FloatBall::on_pbScale_clicked() {
    if (!callMainWindow("showWin"))
        QLOG_DEBUG() << "the main window has no showWin";
}

void FloatBall::on_pbPower_clicked() {
    if (DeviceContext* device = RunEnv::currentDevice) {
        const bool deviceMicrophone = device->setting && SpeakerFuncImpl::isDeviceMicrophone(
                                                             device->setting->audio_input_device);
        const int model =
            device->device ? device->device->modelCode() : DeviceHardwareInfo::NoModelRead;
        // Only this case returns without stopping the meeting and without bringing the main window
        // back.
        if (deviceMicrophone && model < kFirstProgramStopModel) {
            DeviceServices::instance().showToast(
                0,
                LangHelper::getUIString(QStringLiteral("i18n_clickvoicebtn_close_record"),
                                        QStringLiteral("请单击鼠标语音键关闭录音!")),
                2000);
            return;
        }
        QLOG_DEBUG() << "stop chating"
                     << ", flags -  "
                     << qUtf8Printable(
                            QStringLiteral("%1").arg(kStopFlags, 10, 2, QLatin1Char(' ')));
        if (FunctionImpl* dispatcher = device->functionImpl)
            dispatcher->invokeFunction(HM_Chat, PelorinFunctionFlags(kStopFlags),
                                       QStringLiteral("stop chat"));
        else
            QLOG_WARN() << "the current device has no function dispatcher: the meeting is not "
                           "stopped from the float ball";
    }
    // Runs even when there is no current device, so the power button brings the main window back
    // unless the early return above was taken.
    on_pbScale_clicked();
}
