#pragma once

#include "WavHeader.h"

#include <QString>

/// Loudness of 16-bit PCM blocks and raw-PCM-to-WAV conversion. Stateless: safe from any thread.
class MediaHelper {
public:
    /// 20 × log10 of the mean absolute sample, truncated; 0 for silence or under two bytes.
    static int pcmLevelDb(const char* data, unsigned int size);
    /// Fills the computed header fields and writes header plus PCM data into a new file (a file
    /// of that name is never replaced); false on any failure.
    static bool pcmToWav(WavHeader& header, const QString& pcmPath, const QString& wavPath);
};
