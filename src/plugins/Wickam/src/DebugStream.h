#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

/// Writes the tester dialog's log lines into its log box.
class DebugStream : public QObject {
    Q_OBJECT
public:
    explicit DebugStream(QPlainTextEdit* box);
    DebugStream& operator<<(const QString& text);

private:
    QPlainTextEdit* m_box;
};
