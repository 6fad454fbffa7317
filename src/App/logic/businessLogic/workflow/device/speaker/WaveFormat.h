#pragma once

#include <QMetaType>

/// The loopback mix format as the capture worker reports it to the converting side.
struct WaveFormat {
    int channels = 0;
    int sampleRate = 0; ///< Hz
};

Q_DECLARE_METATYPE(WaveFormat)
