#pragma once

#include "OtaDeviceModel.h"

#include "logic/common/OtaSession.h"

#include <QByteArray>

#include <cstring>
#include <vector>

namespace otatest {

/// The 65-byte output report `UsbOtaThread::send` makes of a command: report id 0, the
/// command bytes, zeros.
inline QByteArray outputReport(const uint8_t* bytes, int count) {
    QByteArray report(65, '\0');
    std::memcpy(report.data() + 1, bytes, size_t(count));
    return report;
}

/// Runs a session against the device model on a simulated clock (1 ms a tick), the way the
/// update's timer would, and records what the user of the session sees.
struct SessionRun {
    std::vector<int> progress;
    OtaSession::Tick end = OtaSession::Tick::None;
    qint64 endMs = 0;
    std::vector<OtaSession::Reply> replies;

    void run(OtaSession& session, OtaDeviceModel& device, const QByteArray& image,
             qint64 limitMs = 3600 * 1000) {
        session.start(image, 0);
        for (qint64 now = 0; now < limitMs; ++now) {
            const OtaSession::Tick tick = session.tick(now);
            if (tick == OtaSession::Tick::Send) {
                const int count = session.build(session.command());
                if (session.command() == cmd_write_data)
                    progress.push_back(session.dataProgress());
                const QByteArray answer = device.handle(outputReport(session.packetBytes(), count));
                if (!answer.isEmpty())
                    replies.push_back(
                        session.reply(reinterpret_cast<const uint8_t*>(answer.constData()), 64));
            } else if (tick == OtaSession::Tick::Reset) {
                const int count = session.build(cmd_reset_device);
                device.handle(outputReport(session.packetBytes(), count));
                session.stop(OtaSession::StatusSuccess);
                end = tick;
                endMs = now;
                return;
            } else if (tick == OtaSession::Tick::Fail) {
                session.stop(OtaSession::StatusFailed);
                end = tick;
                endMs = now;
                return;
            }
        }
    }
};

} // namespace otatest
