#pragma once

#include "device/ContextContainer.h"

#include <QObject>

/// Word-pick translation: translates the text the user highlights in any window for the
/// device that switched it on. The capture and its dialog are not part of this program yet:
/// start keeps the device and logs the gap; stop switches capture off and unloads the library.
class GetwordTranslateImpl : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// The single object, made on first use on the GUI thread.
    static GetwordTranslateImpl* instance();

public slots:
    void start(DeviceContext* newContext);
    /// Switches highlight capture off and unloads the word-capture library.
    void stop();

private:
    GetwordTranslateImpl() = default;
};
