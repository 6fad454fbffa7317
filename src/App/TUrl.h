#pragma once

#include <QObject>

/// Translation context of the addresses the program shows, so a translation can replace them.
class TUrl : public QObject {
    Q_OBJECT
};
