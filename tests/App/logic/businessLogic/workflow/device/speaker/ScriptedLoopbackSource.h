#pragma once

#include "logic/businessLogic/workflow/device/LoopbackSource.h"

#include <QThread>

#include <algorithm>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace speakertest {

/// What a scripted source plays, read by read.
struct Step {
    enum Kind { Float, Silent, Error, Stall } kind = Float;
    int frames = 480;
};

/// The script and what the source saw; shared between the test and the sources it makes.
struct Script {
    LoopbackSource::OpenResult openResult = opened(48000);
    std::vector<Step> steps;
    /// After the script: packets of `endlessFrames` every `endlessPauseMs`, else quiet.
    int endlessFrames = 0;
    int endlessPauseMs = 1;

    std::atomic<int> served{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

    static LoopbackSource::OpenResult opened(int rate, int channels = 2, bool isFloat = true) {
        LoopbackSource::OpenResult r;
        r.step = LoopbackSource::OpenStep::Opened;
        r.format.channels = channels;
        r.format.sampleRate = rate;
        r.format.bitsPerSample = 32;
        r.format.isFloat = isFloat;
        r.format.periodFrames = rate / 100;
        r.format.bufferFrames = rate;
        r.format.latencyUs = 10000;
        return r;
    }
    static LoopbackSource::OpenResult failedAt(LoopbackSource::OpenStep step, const QString& why) {
        LoopbackSource::OpenResult r;
        r.step = step;
        r.error = why;
        return r;
    }
    /// The sample value of the n-th frame a source plays: a ramp, so order and loss show.
    static float valueOf(long frame) { return float(frame % 1000) / 1000.0f; }
};

/// Plays a script of float packets (both channels `Script::valueOf` the frame number), silent
/// packets, a read error or a stall that uses up every read's time limit.
class ScriptedLoopbackSource : public LoopbackSource {
public:
    explicit ScriptedLoopbackSource(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    OpenResult open(const WaveFormat&) override {
        ++m_script->opens;
        return m_script->openResult;
    }
    ReadResult read(int timeoutMs, Packet* packet) override {
        Step step;
        if (m_next < m_script->steps.size()) {
            step = m_script->steps[m_next];
            if (step.kind != Step::Stall)
                ++m_next;
        } else if (m_script->endlessFrames > 0) {
            QThread::msleep(static_cast<unsigned long>(m_script->endlessPauseMs));
            step.frames = m_script->endlessFrames;
        } else {
            QThread::msleep(static_cast<unsigned long>(std::min(timeoutMs, 2)));
            return ReadResult::TimedOut;
        }
        switch (step.kind) {
        case Step::Stall:
            QThread::msleep(static_cast<unsigned long>(timeoutMs));
            return ReadResult::TimedOut;
        case Step::Error:
            packet->error = QStringLiteral("the playback device went away");
            return ReadResult::Failed;
        case Step::Silent:
            packet->silent = true;
            packet->frames = step.frames;
            m_frame += step.frames;
            break;
        case Step::Float:
            m_data.resize(static_cast<size_t>(2 * step.frames));
            for (int i = 0; i < step.frames; ++i, ++m_frame)
                m_data[2 * i] = m_data[2 * i + 1] = Script::valueOf(m_frame);
            packet->data = reinterpret_cast<const char*>(m_data.data());
            packet->frames = step.frames;
            break;
        }
        ++m_script->served;
        return ReadResult::Packet;
    }
    void close() override { ++m_script->closes; }

private:
    std::shared_ptr<Script> m_script;
    size_t m_next = 0;
    long m_frame = 0;
    std::vector<float> m_data;
};

} // namespace speakertest
