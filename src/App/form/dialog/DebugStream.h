#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

/// The streaming speech tester's log sink: every message goes into its view at the cursor,
/// each carrying its own line end where it has one.
class DebugStream : public QObject {
public:
    explicit DebugStream(QPlainTextEdit* view);

    void write(const QString& text);

private:
    QPlainTextEdit* m_view;
};
