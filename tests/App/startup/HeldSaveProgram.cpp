// Tavrel's own start, with two saves running once its event loop turns, as a quit may find
// them: a recording whose upload waits for an object store that does not answer, and a meeting
// whose raw mix file is a pipe that nobody reads, so that its write never returns (as a write
// to a network folder that hangs). The test ends it the way a session's end does, by SIGTERM.
//
// Arguments: the program's own, then "--held-clock <msecs since the epoch>", the time the
// saves name their files after.
#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "startup/LowerLayerSinks.h"
#include "startup/StartupSequence.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

qint64 heldClock(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--held-clock") == 0)
            return QByteArray(argv[i + 1]).toLongLong();
    return 0;
}

void launchHeldSaves(qint64 now) {
    DeviceServices& services = DeviceServices::instance();
    services.currentMSecs = [now] { return now; };
    services.macAddress = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(now);
    const QString stamp = time.toString(QStringLiteral("yyyyMMddhhmmss"));

    // The meeting's raw mix file: a pipe without a reader, whose opening for writing waits.
    const QString rawFolder =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata");
    AppHelper::mkpath(rawFolder);
    const QString raw = rawFolder + QLatin1Char('/') + stamp + QStringLiteral(".pcm");
    if (::mkfifo(QFile::encodeName(raw).constData(), 0600) != 0) {
        QLOG_ERROR() << "held saves: no pipe at" << raw;
        return;
    }
    SaveThread::Meeting meeting;
    meeting.micPcm = std::make_shared<PcmSpool>();
    meeting.micPcm->append(QByteArray(128000, '\x22'));
    meeting.micPcm->flush();
    meeting.startTime = now / 1000;
    SaveThread::launch(meeting);

    // A stopped recording of the stored user, as its stop hands it over.
    const QString records = Configurations::get()->appConfig.defaultRecordPath;
    const QString pcm = records + QStringLiteral("/temp.pcm.") + stamp;
    QFile file(pcm);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(40000, '\x11')) != 40000) {
        QLOG_ERROR() << "held saves: no PCM at" << pcm;
        return;
    }
    file.close();
    const QString wavName = QStringLiteral("001A2B3C4D5E %1.wav").arg(stamp);
    const QString month = time.toString(QStringLiteral("yyyy-MM"));
    AudioRecordSave::Job job;
    job.record.userid = 7;
    job.record.filename = wavName;
    job.record.filepath = QStringLiteral("/%1/%2").arg(month, wavName);
    job.record.channalname = QStringLiteral("1");
    job.record.attr2 = QStringLiteral("9");
    job.pcmPath = pcm;
    job.wavPath = records + QStringLiteral("/%1/%2").arg(month, wavName);
    job.loggedIn = true;
    AudioRecordSave::launch(job);
    QLOG_INFO() << "held saves: launched";
}

} // namespace

int main(int argc, char* argv[]) {
    StartupSequence::prepareProcess();
    installLowerLayerSinks();
    const qint64 now = heldClock(argc, argv);
    StartupSequence startup(argc, argv);
    // In the place of the device search, which finds nothing here.
    startup.replaceStep(QStringLiteral("device search retry"), [now] {
        QTimer::singleShot(0, qApp, [now] { launchHeldSaves(now); });
        return std::optional<int>();
    });
    return startup.run();
}
