/*
 * Screenshot double: each capture counts itself, reads the scripted exit code and image on the GUI
 * thread, then emits finish with that code.
 */
#include "StandInScreenShot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QThread>

StandInScreenShot::StandInScreenShot() = default;

void StandInScreenShot::startScreenShot() {
    int code = 0;
    // The clipboard and the properties belong to the GUI thread; the capture runs on a worker.
    auto onGui = [&code] {
        qApp->setProperty("standin.Corvath.starts",
                          qApp->property("standin.Corvath.starts").toInt() + 1);
        code = qApp->property("standin.Corvath.exitCode").toInt();
        const QImage image = qApp->property("standin.Corvath.image").value<QImage>();
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
    };
    // A blocking queued call from the GUI thread itself would deadlock; from a worker it waits, so
    // code is set before the emit.
    if (QThread::currentThread() == qApp->thread())
        onGui();
    else
        QMetaObject::invokeMethod(qApp, onGui, Qt::BlockingQueuedConnection);
    emit finish(code);
}
