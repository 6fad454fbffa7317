#pragma once

#include <QCoreApplication>
#include <QVariant>

namespace standin {

/// How many root objects of the named stand-in this process has made; tests read it to see
/// that a plug-in was loaded once.
inline int created(const char* name)
{
    return qApp ? qApp->property(name).toInt() : 0;
}

inline void noteCreated(const char* name)
{
    if (qApp)
        qApp->setProperty(name, created(name) + 1);
}

} // namespace standin
