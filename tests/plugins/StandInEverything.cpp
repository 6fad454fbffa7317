/*
 * A search signals its start and an empty finish at once, then succeeds.
 */
#include "StandInEverything.h"

StandInEverything::StandInEverything() = default;

bool StandInEverything::startSearch(const QString&) {
    emit searchStarted();
    emit searchFinishedEx({});
    return true;
}
