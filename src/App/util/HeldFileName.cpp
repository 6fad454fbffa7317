#include "util/HeldFileName.h"

#include "QsLog.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {

/// The names held by saves of this run. Never destroyed: a save thread the quit abandoned may
/// still let its name go while the process's statics end.
struct HeldNames {
    QMutex lock;
    QSet<QString> paths;
};

HeldNames& heldNames() {
    static HeldNames* names = new HeldNames;
    return *names;
}

/// A dangling link counts: an exclusive create fails on it as on a file.
bool taken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

HeldFileName HeldFileName::take(const QString& folder, const QString& stem,
                                const QString& extension) {
    HeldNames& names = heldNames();
    QMutexLocker lock(&names.lock);
    const QString base = folder + QLatin1Char('/') + stem;
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        const QString path = suffix == 0
                                 ? base + extension
                                 : QStringLiteral("%1_%2%3").arg(base).arg(suffix).arg(extension);
        if (names.paths.contains(path) || taken(path))
            continue;
        names.paths.insert(path);
        return HeldFileName(path);
    }
    QLOG_ERROR() << "No free file name for" << base + extension << "up to the suffix" << kMaxSuffix;
    return HeldFileName();
}

HeldFileName::HeldFileName(HeldFileName&& other) noexcept
    : m_path(std::move(other.m_path)), m_held(other.m_held) {
    other.m_path.clear();
    other.m_held = false;
}

HeldFileName& HeldFileName::operator=(HeldFileName&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_held = other.m_held;
        other.m_path.clear();
        other.m_held = false;
    }
    return *this;
}

HeldFileName::~HeldFileName() {
    release();
}

QString HeldFileName::fileName() const {
    return QFileInfo(m_path).fileName();
}

void HeldFileName::release() {
    if (!m_held)
        return;
    m_held = false;
    HeldNames& names = heldNames();
    QMutexLocker lock(&names.lock);
    names.paths.remove(m_path);
}
