#pragma once

#include "config/BrowserConfig.h"
#include "startup/StartupOptions.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QApplication;
class SingleInstance;
class WebMainWindow;

/// The main program's start: the fixed, named steps from the crash handler to the event loop,
/// the three roads the command line picks, and the one guard around the normal run.
class StartupSequence {
public:
    /// A step's body; a value ends the start with that exit code.
    using StepBody = std::function<std::optional<int>()>;
    struct Step {
        QString name;
        StepBody body;
    };

    /// Exit code when an exception left a guarded step: a failed run must not look like success.
    static constexpr int ExceptionExitCode = 2;
    static constexpr int ResourcePullTimeoutMs = 30000;
    static constexpr int UpdateCheckDelayMs = 5000;
    static constexpr int DeviceScanDelayMs = 200;
    static constexpr int SearchRetryIntervalMs = 2000;
    static constexpr int SearchRetryLimit = 8;

    StartupSequence(int& argc, char** argv);
    ~StartupSequence();
    StartupSequence(const StartupSequence&) = delete;
    StartupSequence& operator=(const StartupSequence&) = delete;

    /// What must happen before the application object exists: the crash handler. (The browser
    /// engine, its GL context and the page folder's scheme come with the first page view.)
    /// Calling it again changes nothing.
    static void prepareProcess();
    /// Runs the whole start and the event loop; returns the program's exit code.
    int run();

    /// The steps before the guard (settings to URL scheme) and inside it (first run to event
    /// loop), in their order.
    QStringList preGuardStepNames() const;
    QStringList guardedStepNames() const;
    /// Replaces the body of a named step; false when there is no such step.
    bool replaceStep(const QString& name, const StepBody& body);
    /// The names of the steps that ran, in order.
    QStringList ranSteps() const { return m_ran; }
    const StartupOptions& options() const { return m_options; }

    /// The Qt meta-types that queued signals carry across threads. Every subsystem that adds
    /// such a type registers it here.
    static void registerMetaTypes();

private:
    std::optional<int> runSteps(std::vector<Step>& steps);
    /// The steps inside the guard; the exit code.
    int runGuarded();
    void buildSteps();
    void add(std::vector<Step>& list, const char* name, StepBody body);

    std::optional<int> initSettings();
    std::optional<int> readCommandLine();
    std::optional<int> resourcePull();
    std::optional<int> speechEnvironment();
    std::optional<int> urlScheme();
    std::optional<int> firstRun();
    std::optional<int> clearCache();
    std::optional<int> probeInstance();
    std::optional<int> lockInstance();
    static std::optional<int> localUpdatePackage();
    std::optional<int> browserConfiguration();
    std::optional<int> browserContext();
    std::optional<int> deviceConfiguration();
    std::optional<int> deviceScan();
    std::optional<int> deviceSearchRetry();

    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_ownApp;
    StartupOptions m_options;
    std::unique_ptr<SingleInstance> m_instance;
    BrowserConfig m_browser;
    std::unique_ptr<QFont> m_font;
    /// The quit sequence deletes the window itself; whatever is left goes with the sequence.
    QPointer<WebMainWindow> m_window;
    std::vector<Step> m_preGuard;
    std::vector<Step> m_guarded;
    QStringList m_ran;
};
