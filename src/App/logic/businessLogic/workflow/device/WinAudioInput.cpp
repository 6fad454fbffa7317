/*
 * Records from a Qt audio input and writes the captured bytes to a sink device in blocks of a
 * fixed size. start opens the input lazily and connects its readyRead to onCaptured, which appends
 * to m_block and writes every whole block. stop drains what is left, writes the final partial
 * block and emits StoppedState. The wave fields are derived from the format once, at construction.
 */
#include "logic/businessLogic/workflow/device/WinAudioInput.h"

#include <QAudioInput>
#include <QDebug>
#include <QIODevice>

#include <iostream>

WinAudioInput::WinAudioInput(const QAudioFormat& format, QObject* parent)
    : QObject(parent), m_format(format) {
    qRegisterMetaType<QAudio::State>("QAudio::State");
    m_wave.channels = format.channelCount();
    m_wave.samplesPerSec = format.sampleRate();
    m_wave.bitsPerSample = format.sampleSize();
    // Example: 16-bit stereo at 48000 Hz gives a blockAlign of 4 and 192000 bytes per second.
    m_wave.blockAlign = format.sampleSize() * format.channelCount() / 8;
    m_wave.avgBytesPerSec = m_wave.blockAlign * format.sampleRate();
}

WinAudioInput::~WinAudioInput() {
    stop();
    m_block.clear();
    close();
}

void WinAudioInput::setBufferSize(int bytes) {
    if (bytes > 0)
        m_bufferSize = bytes;
}

void WinAudioInput::setDevice(const QAudioDeviceInfo& device) {
    m_device = device;
    m_deviceSet = true;
}

bool WinAudioInput::open() {
    // Without setDevice the system default input is used; a null device makes the open fail.
    const QAudioDeviceInfo device = m_deviceSet ? m_device : QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull())
        return false;
    m_input = std::make_unique<QAudioInput>(device, m_format);
    return true;
}

void WinAudioInput::close() {
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    m_capture = nullptr;
}

void WinAudioInput::start(QIODevice* sink) {
    m_sink = sink;
    // The sink is kept even when the open fails, and a second start while recording only replaces
    // the sink.
    if (!m_input && !open()) {
        qDebug() << "waveInOpen failed!.";
        return;
    }
    if (m_capture)
        return; // already recording
    // The block size is fixed at start, so setBufferSize takes effect from the next start.
    m_blockSize = m_bufferSize;
    m_block.clear();
    m_block.reserve(m_blockSize);
    QIODevice* capture = m_input->start();
    if (!capture || m_input->error() != QAudio::NoError) {
        std::cerr << "Failed to start audio recording." << std::endl;
        m_input->stop();
        m_block.clear();
        return;
    }
    m_capture = capture;
    connect(m_capture, &QIODevice::readyRead, this, &WinAudioInput::onCaptured);
    m_state = QAudio::ActiveState;
    emit stateChanged(m_state);
}

void WinAudioInput::onCaptured() {
    if (!m_capture)
        return;
    m_block.append(m_capture->readAll());
    writeBlocks(false);
}

void WinAudioInput::writeBlocks(bool all) {
    int at = 0;
    // Example: with a block size of 3200 and 7000 bytes held, two writes of 3200 are made and 600
    // bytes are kept. The size check keeps a zero size from looping forever.
    while (m_block.size() - at >= m_blockSize && m_blockSize > 0) {
        processAudioData(m_block.constData() + at, m_blockSize);
        at += m_blockSize;
    }
    if (all && m_block.size() > at) {
        processAudioData(m_block.constData() + at, m_block.size() - at);
        at = m_block.size();
    }
    m_block.remove(0, at);
}

void WinAudioInput::stop() {
    if (m_input && m_capture) {
        // The last bytes are read before the signal is disconnected, and are written below as one
        // short block.
        m_block.append(m_capture->readAll());
        disconnect(m_capture, nullptr, this, nullptr);
        m_capture = nullptr;
        m_input->stop();
        // As a device stopped mid-buffer returns what it holds, the begun block is written.
        writeBlocks(true);
    }
    m_state = QAudio::StoppedState;
    emit stateChanged(m_state);
}

qint64 WinAudioInput::processAudioData(const char* data, int length) {
    qDebug() << "process AudioData ...";
    if (!m_sink)
        return -1;
    return m_sink->write(data, length);
}
