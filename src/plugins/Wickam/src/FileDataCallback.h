#pragma once

#include <QByteArray>

/// Receives each chunk a file recorder reads.
class FileDataCallback {
public:
    virtual ~FileDataCallback() = default;
    virtual void onData(QByteArray& data) = 0;
};
