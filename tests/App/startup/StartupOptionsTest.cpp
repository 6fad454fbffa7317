/*
 * A table test for StartupOptions::parse: each row gives a command line and the values, hidden
 * flag and road it must produce. The rows show that option names are read in capitals as well as
 * in lower case and that an option takes the next argument as its value. An option with nothing
 * after it is left empty. vid, pid and model together choose the pull with a window, while vid and
 * pid alone run normally. A mode of "pack-NoUI" chooses the headless pull. The rows also show that
 * "-h" given as the value of -mode still hides the start, and that --after-pid with its value sets
 * nothing.
 */
#include "startup/StartupOptions.h"

#include <gtest/gtest.h>

namespace {

using Road = StartupOptions::Road;

// name becomes the generated test's suffix; every other field is compared with the parse result of
// arguments.
struct OptionsCase {
    const char* name;
    QStringList arguments;
    QString vid, pid, model, usagePage, mode, tenantName;
    bool hidden;
    Road road;
};

class StartupOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(StartupOptionsTable, ReadsValuesHiddenFlagAndRoad) {
    const OptionsCase& c = GetParam();
    const StartupOptions options = StartupOptions::parse(c.arguments);
    EXPECT_EQ(options.vid, c.vid);
    EXPECT_EQ(options.pid, c.pid);
    EXPECT_EQ(options.model, c.model);
    EXPECT_EQ(options.usagePage, c.usagePage);
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.tenantName, c.tenantName);
    EXPECT_EQ(options.hidden, c.hidden);
    EXPECT_EQ(options.road(), c.road);
}

// The first argument stands for the program path and is never read as an option.
const QString kProgram = QStringLiteral("/opt/pelorin/Tavrel");

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartupOptionsTable,
    ::testing::Values(
        OptionsCase{"NothingGiven", {kProgram}, {}, {}, {}, {}, {}, {}, false, Road::Normal},
        OptionsCase{
            "CapitalsStartThePullWithAWindow",
            {kProgram, "-VID", "248a", "-PID", "8266", "-MODEL", "Q3", "-usagepage", "ff00"},
            "248a",
            "8266",
            "Q3",
            "ff00",
            {},
            {},
            false,
            Road::ResourcePullWindow},
        OptionsCase{"VidAndPidWithoutModelRunNormally",
                    {kProgram, "-vid", "248a", "-pid", "8266"},
                    "248a",
                    "8266",
                    {},
                    {},
                    {},
                    {},
                    false,
                    Road::Normal},
        OptionsCase{"NoUiInAnyCaseIsHeadless",
                    {kProgram, "-vid", "1", "-pid", "2", "-model", "N4", "-mode", "pack-NoUI",
                     "-tenantName", "acme"},
                    "1",
                    "2",
                    "N4",
                    {},
                    "pack-NoUI",
                    "acme",
                    false,
                    Road::ResourcePullHeadless},
        OptionsCase{"OptionAsLastArgumentIsEmpty",
                    {kProgram, "-vid", "1", "-pid", "2", "-model"},
                    "1",
                    "2",
                    {},
                    {},
                    {},
                    {},
                    false,
                    Road::Normal},
        OptionsCase{"ModeValueHIsTheModeAndHides",
                    {kProgram, "-mode", "-h"},
                    {},
                    {},
                    {},
                    {},
                    "-h",
                    {},
                    true,
                    Road::Normal},
        OptionsCase{
            "HiddenFlagInCapitals", {kProgram, "-H"}, {}, {}, {}, {}, {}, {}, true, Road::Normal},
        OptionsCase{"RestartArgumentsAreIgnored",
                    {kProgram, "--after-pid", "4242"},
                    {},
                    {},
                    {},
                    {},
                    {},
                    {},
                    false,
                    Road::Normal}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

} // namespace
