/*
 * Tests StartupSequence with its steps swapped out through replaceStep. Each step returns an
 * optional exit code: an empty one lets the run go on, and the first one with a value ends the run
 * with that code. The step names come in two fixed lists: the ones before the guard, then the
 * guarded ones that start with the single-instance probe and the lock. An exception in a guarded
 * step ends the run with ExceptionExitCode and logs one fatal line. One case keeps the real
 * device-search-retry step to check who owns the object it creates, and a last case checks the
 * meta-type names.
 */
#include "startup/StartupSequence.h"

#include "CommException.h"
#include "startup/DeviceSearchRetry.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Every step is replaced by a recorder, so only the order and the guard run.
class StartupSteps : public ::testing::Test {
protected:
    // Every named step records its name and returns an empty optional, so a plain run goes through
    // every step in order.
    StartupSteps() : sequence(argc, argv) {
        for (const QStringList& names : {sequence.preGuardStepNames(), sequence.guardedStepNames()})
            for (const QString& name : names)
                sequence.replaceStep(name, [this, name] {
                    recorded << name;
                    return std::optional<int>();
                });
    }

    // argc, program and argv are declared before sequence, so they are already initialized when
    // the constructor's initializer list hands them to it.
    int argc = 1;
    char program[8] = "Tavrel";
    char* argv[2] = {program, nullptr};
    StartupSequence sequence;
    QStringList recorded;
};

TEST_F(StartupSteps, StepsStandInTheirFixedOrder) {
    EXPECT_EQ(sequence.preGuardStepNames(),
              QStringList({"application identity", "text codec", "settings and logging",
                           "command line", "resource pull", "speech environment", "URL scheme"}));
    // The probe and the lock first: a start that ends there touches nothing of the running
    // instance's (its first-run state, its browser cache).
    EXPECT_EQ(sequence.guardedStepNames(), QStringList({"single-instance probe",
                                                        "instance lock",
                                                        "first run",
                                                        "cache clearing",
                                                        "local update package",
                                                        "update check",
                                                        "local services",
                                                        "shared pages",
                                                        "UI language",
                                                        "browser configuration",
                                                        "browser context",
                                                        "language catalogue",
                                                        "local server",
                                                        "UI texts",
                                                        "device configuration",
                                                        "event filter",
                                                        "font",
                                                        "meta types",
                                                        "main window",
                                                        "activation",
                                                        "window visibility",
                                                        "monitor connections",
                                                        "device scan",
                                                        "device search retry",
                                                        "event loop"}));
}

TEST_F(StartupSteps, AllStepsRunInOrderAndTheLastOneGivesTheExitCode) {
    sequence.replaceStep(QStringLiteral("event loop"), [this] {
        recorded << QStringLiteral("event loop");
        return std::optional<int>(7);
    });
    // Only the last step returns a value, so every step runs and its 7 becomes the result of run.
    EXPECT_EQ(sequence.run(), 7);
    // The recorded order has to equal the two name lists joined, with the pre-guard list first.
    EXPECT_EQ(recorded, sequence.preGuardStepNames() + sequence.guardedStepNames());
    EXPECT_EQ(sequence.ranSteps(), recorded);
}

TEST(StartupDeviceSearch, TheRetryBelongsToTheApplicationUntilItEnds) {
    int argc = 1;
    char program[8] = "Tavrel";
    char* argv[2] = {program, nullptr};
    StartupSequence real(argc, argv);
    for (const QStringList& names : {real.preGuardStepNames(), real.guardedStepNames()})
        for (const QString& name : names)
            if (name != QLatin1String("device search retry"))
                real.replaceStep(name, [] { return std::optional<int>(); });
    // Only the device-search-retry step is real; all the others return an empty optional at once.
    real.run();
    const QList<DeviceSearchRetry*> retries =
        QCoreApplication::instance()->findChildren<DeviceSearchRetry*>(QString(),
                                                                       Qt::FindDirectChildrenOnly);
    // Exactly one DeviceSearchRetry is left as a direct child of the application instance after
    // the run.
    ASSERT_EQ(retries.size(), 1) << "the retry the start made has the application as its owner";
    QPointer<DeviceSearchRetry> retry = retries.first();
    // Deleting it here means the object does not stay behind under the application for later
    // tests.
    delete retry.data();
}

TEST_F(StartupSteps, AnExitCodeEndsTheStartAtItsStep) {
    sequence.replaceStep(QStringLiteral("single-instance probe"),
                         [] { return std::optional<int>(1); });
    // The probe's 1 becomes the run's result, and no step after it runs.
    EXPECT_EQ(sequence.run(), 1);
    EXPECT_EQ(sequence.ranSteps().last(), QStringLiteral("single-instance probe"));
    for (const char* later : {"instance lock", "first run", "cache clearing"})
        EXPECT_FALSE(sequence.ranSteps().contains(QLatin1String(later))) << later;
}

TEST_F(StartupSteps, AThrowingGuardedStepLogsAndEndsWithCodeTwo) {
    const struct {
        const char* name;
        std::function<void()> thrower;
    } cases[] = {{"CommException", [] { throw CommException(QStringLiteral("boom")); }},
                 {"std::exception", [] { throw std::runtime_error("boom"); }},
                 {"anything", [] { throw 42; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log capture and the recorded names are cleared in each round, so the counts and
        // checks cover only that thrown value.
        testsupport::LogCapture::instance().clear();
        recorded.clear();
        const auto thrower = c.thrower;
        sequence.replaceStep(QStringLiteral("UI language"), [thrower]() -> std::optional<int> {
            thrower();
            return std::nullopt;
        });
        // Every kind of thrown value ends the run with ExceptionExitCode and exactly one fatal log
        // line. Steps before the throwing one, such as the update check, have run; later ones,
        // such as browser configuration, have not.
        EXPECT_EQ(sequence.run(), StartupSequence::ExceptionExitCode);
        EXPECT_EQ(testsupport::LogCapture::instance()
                      .matching(QStringLiteral("Exception Happen!!"), QsLogging::FatalLevel)
                      .size(),
                  1);
        EXPECT_TRUE(recorded.contains(QStringLiteral("update check")));
        EXPECT_FALSE(recorded.contains(QStringLiteral("browser configuration")));
    }
}

} // namespace

namespace {

TEST(StartupMetaTypes, QueuedSignalTypesAreKnownByTheirNames) {
    // After registration, each name has to resolve through QMetaType::type, which looks types up
    // by their name. The vector type also needs a converter to a sequential iterable, so that a
    // QVariant holding it can be read as a sequence.
    StartupSequence::registerMetaTypes();
    for (const char* name :
         {"QVariantMap", "HidDeiveStatus", "Pelorin_Action_Type", "OperationType", "Operation_Type",
          "Pelorin_Function_Flags", "NotifyType", "AsrEngineState", "WinRtBleDevice",
          "DeviceContext*", "QVector<WinRtBleDevice>", "StatusCodeType"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    EXPECT_TRUE(QMetaType::hasRegisteredConverterFunction(
        QMetaType::type("QVector<WinRtBleDevice>"),
        qMetaTypeId<QtMetaTypePrivate::QSequentialIterableImpl>()));
}

} // namespace
