/*
 * Tests DataHandler<KeywordVO>, a list of records held in memory and saved as a JSON array to the
 * file set by setFilePath. Changes made through add, addAll, modify, removeById and removeByField
 * are checked in items() and in what a fresh handler loads. A change whose save fails must leave
 * the list unchanged. keywordExists, findById and findByField are checked for case and for the
 * excluded record. One test runs eight writer threads against one reader to show that snapshots
 * never hold duplicate ids.
 */
#include "orm/data/DataHandler.h"
#include "orm/vo/KeywordVO.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using testsupport::LogCapture;

namespace {

using Keywords = DataHandler<KeywordVO>;

class DataHandlerTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder and file path, a UTF-8 codec, and an empty log so
    // that warning counts start at zero.
    void SetUp() override {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("keywords.json"));
        list.setFilePath(path);
        LogCapture::instance().clear();
    }

    // Returns empty bytes when the file can't be opened, so a missing file reads the same as an
    // empty one.
    QByteArray fileText() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString path;
    Keywords list;
};

TEST_F(DataHandlerTest, SavedRecordsLoadBackWithTheirTexts) {
    // KeywordVO's first argument is the keyword type (0, 2 and 1 here), not the id, and add
    // assigns the ids. The texts hold Chinese, %, and spaces.
    const KeywordVO records[] = {
        {0, QStringLiteral("记事本"), QStringLiteral("/usr/bin/记事本 --new"),
         QStringLiteral("程序")},
        {2, QStringLiteral("100% sure"), QStringLiteral("https://x.test/?q=a%20b"),
         QStringLiteral("网站")},
        {1, QStringLiteral("  two  blanks  "), QStringLiteral("/home/u/My Files"),
         QStringLiteral("")},
    };
    for (const KeywordVO& record : records)
        ASSERT_TRUE(list.add(record));

    const QByteArray text = fileText();
    EXPECT_TRUE(text.startsWith('[') && text.endsWith(']')) << text.constData();
    // "100% sure" is absent from the raw file, because % and the space are percent-encoded there.
    EXPECT_FALSE(text.contains("100% sure")) << "fields are stored percent-encoded";
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array.at(0).toObject().value(QStringLiteral("entityType")).toString(),
              QStringLiteral("Base"));

    Keywords again;
    again.setFilePath(path);
    again.load();
    const QVector<KeywordVO> loaded = again.items();
    const QVector<KeywordVO> saved = list.items();
    ASSERT_EQ(loaded.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Ids are compared with the saved list and the other fields with the input records.
        EXPECT_EQ(loaded.at(i).id, saved.at(i).id);
        EXPECT_EQ(loaded.at(i).keywordType, records[i].keywordType);
        EXPECT_EQ(loaded.at(i).keyword, records[i].keyword);
        EXPECT_EQ(loaded.at(i).content, records[i].content);
        EXPECT_EQ(loaded.at(i).keywordTypeDesc, records[i].keywordTypeDesc);
    }
}

TEST_F(DataHandlerTest, RecordsMadeTogetherGetIdsOfTheirOwn) {
    // Three adds and one addAll of three default records give six ids, rising in list order and
    // all different.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(list.add(KeywordVO(0, QString::number(i), QString(), QString())));
    ASSERT_TRUE(list.addAll({KeywordVO(), KeywordVO(), KeywordVO()}));
    QSet<qint64> ids;
    qint64 previous = 0;
    for (const KeywordVO& record : list.items()) {
        EXPECT_GT(record.id, previous) << "ids grow in list order";
        previous = record.id;
        ids.insert(record.id);
    }
    EXPECT_EQ(ids.size(), 6);
    // The first id is at least the current seconds since the epoch minus 60.
    EXPECT_GE(list.items().first().id, QDateTime::currentSecsSinceEpoch() - 60);
}

TEST_F(DataHandlerTest, ConcurrentAddsAndEditsLoseAndDuplicateNothing) {
    constexpr int kWriters = 8;
    constexpr int kPerWriter = 25;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    // The reader takes snapshots nonstop while the writers run. A snapshot with a repeated id
    // counts as a bad read.
    std::thread reader([&] {
        while (!done) {
            const QVector<KeywordVO> seen = list.items();
            QSet<qint64> ids;
            for (const KeywordVO& record : seen)
                ids.insert(record.id);
            if (ids.size() != seen.size())
                ++badReads;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // Each writer adds 25 uniquely named records and edits each one right after adding it. The
        // modify callback returns true when it changed something and false when it found nothing.
        writers.emplace_back([this, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                const QString name = QStringLiteral("w%1-%2").arg(w).arg(i);
                list.add(KeywordVO(0, name, QString(), QString()));
                // Rewrite the record just added: its content names it as edited.
                list.modify([&](QVector<KeywordVO>& items) {
                    for (KeywordVO& item : items) {
                        if (item.keyword == name) {
                            item.content = QStringLiteral("edited");
                            return true;
                        }
                    }
                    return false;
                });
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    Keywords fromFile;
    fromFile.setFilePath(path);
    fromFile.load();
    // Both in memory and after a reload there are 200 records, with unique ids and names, all
    // edited. No add or edit was lost.
    for (const QVector<KeywordVO>& records : {list.items(), fromFile.items()}) {
        ASSERT_EQ(records.size(), kWriters * kPerWriter);
        QSet<qint64> ids;
        QSet<QString> names;
        for (const KeywordVO& record : records) {
            ids.insert(record.id);
            names.insert(record.keyword);
            EXPECT_EQ(record.content, QStringLiteral("edited")) << qPrintable(record.keyword);
        }
        EXPECT_EQ(ids.size(), records.size());
        EXPECT_EQ(names.size(), records.size());
    }
}

TEST_F(DataHandlerTest, AFailedSaveLeavesTheListAsItWas) {
    ASSERT_TRUE(list.add(KeywordVO(0, QStringLiteral("kept"), QString(), QString())));
    const QVector<KeywordVO> before = list.items();
    // A folder where the file should be cannot be replaced, not even by the superuser.
    ASSERT_TRUE(QFile::remove(path));
    // A folder at the file's path makes every save fail.
    ASSERT_TRUE(QDir().mkpath(path));

    // All four changes return false and items are unchanged, so a change is kept only when its
    // save succeeds.
    EXPECT_FALSE(list.add(KeywordVO(0, QStringLiteral("new"), QString(), QString())));
    EXPECT_FALSE(list.addAll({KeywordVO(), KeywordVO()}));
    EXPECT_FALSE(list.removeById(before.first().id));
    EXPECT_FALSE(list.removeByField(QStringLiteral("keyword"), QStringLiteral("kept")));
    const QVector<KeywordVO> after = list.items();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().id, before.first().id);
    EXPECT_EQ(after.first().keyword, QStringLiteral("kept"));
}

TEST_F(DataHandlerTest, RemovalsOfUnknownRecordsWarnAndLeaveTheFileAlone) {
    ASSERT_TRUE(list.add(KeywordVO(0, QStringLiteral("a"), QString(), QString())));
    ASSERT_TRUE(list.add(KeywordVO(0, QStringLiteral("b"), QString(), QString())));
    ASSERT_TRUE(list.add(KeywordVO(0, QStringLiteral("a"), QString(), QString())));
    const QByteArray text = fileText();
    // The file is now read-only. A save would fail, so the true results below show that a removal
    // matching nothing does not save.
    ASSERT_TRUE(QFile(path).setPermissions(QFileDevice::ReadOwner));

    // removeByField matches exactly, so "A" misses "a". An unknown id also returns true, and each
    // miss logs a warning.
    EXPECT_TRUE(list.removeByField(QStringLiteral("keyword"), QStringLiteral("A")));
    EXPECT_TRUE(list.removeById(12345));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(fileText(), text);
    const QStringList warnings = LogCapture::instance().matching(
        QStringLiteral("orm/data/DataHandler"), QsLogging::WarnLevel);
    // There are two warnings from the DataHandler source, the keyword miss first and then the id
    // miss.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.at(0).contains(QStringLiteral("指令词未找到，删除失败 - keyword :A")));
    EXPECT_TRUE(warnings.at(1).contains(QStringLiteral("指令词未找到，删除失败 - id : 12345")));

    ASSERT_TRUE(QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // With write access back, removing "a" drops both "a" records.
    EXPECT_TRUE(list.removeByField(QStringLiteral("keyword"), QStringLiteral("a")));
    ASSERT_EQ(list.size(), 1) << "every record of the value goes";
    EXPECT_EQ(list.items().first().keyword, QStringLiteral("b"));
}

TEST_F(DataHandlerTest, RemovalByAFieldKeepsTheOtherRecordsInOrder) {
    const char* const words[] = {"a", "b", "a", "c", "a", "d"};
    QVector<KeywordVO> records;
    // Records 1 and 5, "b" and "d", get keyword type 1, and the others get 0.
    for (int i = 0; i < 6; ++i)
        records.append(
            KeywordVO(i == 1 || i == 5 ? 1 : 0, QString::fromUtf8(words[i]), QString(), QString()));
    ASSERT_TRUE(list.addAll(records));

    const auto keywords = [this] {
        QStringList out;
        for (const KeywordVO& record : list.items())
            out << record.keyword;
        return out;
    };
    EXPECT_TRUE(list.removeByField(QStringLiteral("keyword"), QStringLiteral("a")));
    // After the "a" records are removed, b, c and d keep their original order.
    EXPECT_EQ(keywords(), QStringList({"b", "c", "d"}));
    // An int field compares by value; "b" and "d" were made with type 1.
    EXPECT_TRUE(list.removeByField(QStringLiteral("keywordType"), 1));
    EXPECT_EQ(keywords(), QStringList({"c"}));
    // A field the record does not have matches nothing.
    EXPECT_TRUE(list.removeByField(QStringLiteral("noSuchField"), QStringLiteral("c")));
    EXPECT_EQ(keywords(), QStringList({"c"}));

    // The reload shows that the removals were saved.
    Keywords again;
    again.setFilePath(path);
    again.load();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.items().first().keyword, QStringLiteral("c"));
}

TEST_F(DataHandlerTest, KeywordExistsIgnoresCaseAndTheExcludedRecord) {
    ASSERT_TRUE(list.add(KeywordVO(0, QStringLiteral("Notes"), QString(), QString())));
    const qint64 id = list.items().first().id;
    struct Case {
        const char* keyword;
        qint64 excluded;
        bool exists;
    } const cases[] = {
        {"Notes", 0, true},   {"notes", 0, true}, {"NOTES", -1, true},
        {"Notes ", 0, false}, {"Note", 0, false}, {"notes", id, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.keywordExists(QString::fromUtf8(c.keyword), c.excluded), c.exists)
            << c.keyword << " excluding " << c.excluded;
    }
    EXPECT_TRUE(list.findById(id).has_value());
    EXPECT_FALSE(list.findById(id + 1).has_value());
    // findByField matches case-sensitively, unlike keywordExists.
    EXPECT_EQ(list.findByField(QStringLiteral("keyword"), QStringLiteral("Notes"))->id, id);
    EXPECT_FALSE(list.findByField(QStringLiteral("keyword"), QStringLiteral("notes")));
}

} // namespace
