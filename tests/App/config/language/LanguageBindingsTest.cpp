/*
 * Checks that selectDeviceEdition finds an edition file under config/language when the requested
 * name differs from the file name only in letter case. initialize_finished is expected exactly
 * once when a single file matches. When no file matches, or when two files match ignoring case,
 * nothing is emitted and one "doesn't exist" line is logged. reset removes the whole folder and
 * clears the counter, so each case sees only its own file.
 */
#include "LanguagesFixture.h"

#include <QDir>

namespace {

/// An edition file written in one letter case and asked for in another.
class EditionFileCaseTest : public LanguagesFixture {
protected:
    static constexpr const char* item =
        R"([{"type":"ASR","language":"zh-CN","engine":"e20a97d3"}])";
    void SetUp() override {
        LanguagesFixture::SetUp();
        // Counts every emission, so a second emission in one case would show as 2.
        QObject::connect(&languages, &Languages::initialize_finished, [this] { ++finished; });
        reset();
    }
    void reset() {
        // Without removing the folder, a file written in an earlier case would still match later
        // names.
        QDir(AppHelper::instance()->GetAppDataPath() + "/config/language").removeRecursively();
        testsupport::LogCapture::instance().clear();
        finished = 0;
    }
    int finished = 0;
};

TEST_F(EditionFileCaseTest, OtherLetterCaseFindsTheOneMatchingFile) {
    struct Case {
        const char* written;
        const char* asked;
        int expectedFinished;
    };
    const Case cases[] = {
        {"main", "Main", 1},
        {"Main", "MAIN", 1},
        {"main", "main", 1},
        {"main", "mains", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " / " + c.asked);
        reset();
        writeEdition(QString::fromLatin1(c.written), item);
        languages.selectDeviceEdition(QString::fromLatin1(c.asked), true);
        EXPECT_EQ(finished, c.expectedFinished);
        EXPECT_EQ(logged(QStringLiteral("Language Setting File deosn't exist:")),
                  c.expectedFinished == 1 ? 0 : 1);
    }
}

// "main" and "MAIN" both match "Main" ignoring case. With two candidates, neither is chosen.
TEST_F(EditionFileCaseTest, TwoFilesDifferingOnlyInCaseChooseNeither) {
    writeEdition(QStringLiteral("main"), item);
    writeEdition(QStringLiteral("MAIN"), item);
    languages.selectDeviceEdition(QStringLiteral("Main"), true);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(logged(QStringLiteral("Language Setting File deosn't exist:")), 1);
}

} // namespace
