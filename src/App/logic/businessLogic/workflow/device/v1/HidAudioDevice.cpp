/*
 * Captures 16 kHz mono 16-bit PCM from the input that the context's device logic picks. An
 * AudioFile writes the audio to disk and re-emits each chunk as handleData. init builds the
 * QAudioInput and the file once. start names and opens the file and then starts the input into it.
 * stop stops the input before the file. Calling start before init only logs a warning.
 */
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"

#include "QsLog.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>

HidAudioDevice::HidAudioDevice(DeviceContext* context, QObject* parent) : IAudioDevice(parent) {
    setContext(context);
}

HidAudioDevice::~HidAudioDevice() {
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    m_file.reset();
}

QAudioFormat HidAudioDevice::captureFormat() {
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

void HidAudioDevice::init() {
    if (m_input)
        return;
    const QAudioFormat format = captureFormat();
    DeviceContext* ctx = context();
    const QAudioDeviceInfo device =
        ctx && ctx->logic ? ctx->logic->getAudioDevice() : QAudioDeviceInfo();
    // A null device (no context, no logic, or no input found) shows a toast but still builds an
    // input. An unsupported format only logs a warning, and the 16 kHz format is kept.
    if (device.isNull())
        DeviceServices::instance().showToast(2, TUI::tr("获取麦克风失败, 请检查麦克风是否连入!"),
                                             2000);
    else if (!device.isFormatSupported(format))
        QLOG_WARN() << "HidAudioDevice: the input" << device.deviceName()
                    << "does not support 16 kHz mono 16-bit PCM; it is used anyway";
    m_input = std::make_unique<QAudioInput>(device, format);
    m_input->setBufferSize(Configurations::get()->appConfig.bufferSize);
    m_input->setNotifyInterval(kNotifyIntervalMs);
    // With a direct connection, each state change is re-emitted as deviceStateChanged on whatever
    // thread the input signals from, with the state converted to an int.
    connect(
        m_input.get(), &QAudioInput::stateChanged, m_input.get(),
        [this](QAudio::State state) {
            QLOG_DEBUG() << "HidDevice AudioSource" << state;
            emit deviceStateChanged(QStringLiteral("HidAudioDevice"),
                                    QStringLiteral("QAudio::State"), QVariant(int(state)));
        },
        Qt::DirectConnection);
    m_file = std::make_unique<AudioFile>();
    // handleData is emitted from inside AudioFile::writeData, so the pointer it carries is valid
    // only while the emission lasts.
    m_file->setDataCallback(
        [this](const char* data, qint64 len) { emit handleData(data, qlonglong(len)); });
}

void HidAudioDevice::start(QString name) {
    if (!m_input || !m_file) {
        QLOG_WARN() << "HidAudioDevice: start before init";
        return;
    }
    m_file->setFileName(name);
    m_file->start();
    QLOG_INFO() << "开始录制...";
    m_input->start(m_file.get());
    // The state is checked right after start. An input that is not active is only logged, and the
    // file stays open.
    if (m_input->state() != QAudio::ActiveState)
        QLOG_WARN() << "音源没有打开，状态: " << m_input->state() << "; 可能是麦没有打开!!!";
}

void HidAudioDevice::stop() {
    if (m_input)
        m_input->stop();
    if (m_file)
        m_file->stop();
}

QString HidAudioDevice::filePath() {
    if (!m_file) {
        QLOG_WARN() << "获取pcm音频文件失败, 没有IO设备-audioFile";
        return QString();
    }
    return m_file->fileName();
}
