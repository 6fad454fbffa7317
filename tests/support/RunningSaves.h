#pragma once

#include "TestSupport.h"

#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/SaveThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace testsupport {

/// For a fixture's tear-down, on the GUI thread, once the case's meetings and recordings have
/// ended: runs the event loop (the saves post and hear their answers through it) until no
/// meeting save and no recording save runs, so that what a case's save still does, its
/// toasts, log lines and rows, cannot land in the next case, and the services it calls are
/// restored only after it. A save that outlives the suite's wait fails the case that left it;
/// a case that holds a save on purpose releases it before it ends.
inline void expectNoRunningSave() {
    const bool ended = waitUntil(
        [] { return SaveThread::running().isEmpty() && AudioRecordSave::running() == 0; });
    EXPECT_TRUE(ended) << SaveThread::running().size() << " meeting save(s) and "
                       << AudioRecordSave::running()
                       << " recording save(s) still run at the end of the case";
    // What an ended save queued for this thread: its row's release, its deletion.
    QCoreApplication::processEvents();
}

} // namespace testsupport
