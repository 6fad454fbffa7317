#pragma once

#include <QString>

/// A name for a recording's new file that no other file takes. The name the recording is given
/// is used while it is free; when it is taken (a file or link of that name exists, or another
/// save of this run holds it) the same name gets "_1", "_2", ... before its extension. The name
/// stays this save's until the hold goes, so two saves of one second never write one file; the
/// save still creates its file exclusively, for a file that appears from outside meanwhile.
class HeldFileName {
public:
    HeldFileName() = default;
    /// Holds the first free one of folder/stem.extension, folder/stem_1.extension, ...; an
    /// empty hold (with the reason logged) when none is free within a bounded number of tries.
    /// `extension` includes its dot (".wav").
    static HeldFileName take(const QString& folder, const QString& stem, const QString& extension);

    HeldFileName(HeldFileName&& other) noexcept;
    HeldFileName& operator=(HeldFileName&& other) noexcept;
    HeldFileName(const HeldFileName&) = delete;
    HeldFileName& operator=(const HeldFileName&) = delete;
    ~HeldFileName();

    bool isNull() const { return m_path.isEmpty(); }
    /// The folder, "/" and the name.
    const QString& path() const { return m_path; }
    /// The name alone.
    QString fileName() const;
    /// Lets the name go (its file exists by now, or the save gave up); the path stays readable.
    void release();

    /// The most suffixes tried before giving up.
    static constexpr int kMaxSuffix = 999;

private:
    explicit HeldFileName(QString path) : m_path(std::move(path)), m_held(true) {}
    QString m_path;
    bool m_held = false;
};
