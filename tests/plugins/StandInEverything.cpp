#include "StandInEverything.h"

#include "StandInCounter.h"

StandInEverything::StandInEverything() { standin::noteCreated("standin.Ambrel"); }

bool StandInEverything::startSearch(const QString&)
{
    emit searchStarted();
    emit searchFinishedEx({});
    return true;
}
