// Writes records into the store of its data root for ever, reporting each committed insert
// ("C <id> <createTime>") and update ("U <id>") on stdout, until it is killed.
#include "logic/client/QxDbClient.h"

#include <QCoreApplication>

#include <cstdio>

/// The content an update gives record i: long enough that a write spans several pages.
static QString updatedContent(qint64 i) {
    return QStringLiteral("updated %1 ").arg(i).repeated(400);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 base = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    QxDbClient* store = QxDbClient::instance();
    if (!store->createTable())
        return 2;
    std::printf("P %s\n", qPrintable(store->filePath()));
    std::fflush(stdout);
    for (qint64 i = 0; i < 200000; ++i) {
        RecordDataVO record;
        record.createTime = base + i;
        record.title = QStringLiteral("child %1").arg(i);
        record.content = QStringLiteral("inserted ").repeated(200);
        record.status = 1;
        if (!store->insert(record))
            return 3;
        std::printf("C %d %lld\n", record.id, static_cast<long long>(record.createTime));
        std::fflush(stdout);
        record.content = updatedContent(i);
        record.status = 2;
        if (!store->updateById(record))
            return 4;
        std::printf("U %d\n", record.id);
        std::fflush(stdout);
    }
    return 0;
}
