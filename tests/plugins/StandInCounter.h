#pragma once

#include <QCoreApplication>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace standin {

/// How many root objects of the named stand-in this process has made; tests read it to see
/// that a plug-in was loaded once.
inline int created(const char* name) {
    return qApp ? qApp->property(name).toInt() : 0;
}

/// Member of each stand-in root object: counts its creation and, when PELORIN_STANDIN_LOG names
/// a file, appends "<name> destroyed" to it when the object goes (the plug-in is unloaded).
class Lifetime {
public:
    explicit Lifetime(const char* name) : m_name(name) {
        if (qApp)
            qApp->setProperty(name, created(name) + 1);
    }
    ~Lifetime() {
        const char* log = std::getenv("PELORIN_STANDIN_LOG");
        if (!log || !*log)
            return;
        if (std::FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s destroyed\n", m_name);
            std::fclose(file);
        }
    }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

private:
    const char* m_name;
};

} // namespace standin
