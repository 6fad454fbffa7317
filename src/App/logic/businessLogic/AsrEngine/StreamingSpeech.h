#pragma once

#include <QString>

class IAsrEngine;
class QDialog;
class QWidget;

/// The streaming speech engine (gRPC) and its developer tester. They live in a module of their
/// own, libTavrelStreaming.so beside libTavrelCore.so, loaded when the first such engine or
/// tester is made: gRPC and the fifty-odd libraries it brings are not mapped and relocated at
/// every start for an engine few products use.
class StreamingSpeech {
public:
    virtual ~StreamingSpeech() = default;

    /// A new engine with the account's credentials, or null.
    virtual IAsrEngine* createEngine(const QString& appId, const QString& appSecret) = 0;
    /// The connection tester, a top-level dialog of its own.
    virtual QDialog* createTester(QWidget* parent) = 0;

    /// The module's offer, loading the module the first time; null, logged once, when it
    /// cannot be.
    static StreamingSpeech* instance();
    /// Whether the module is in the process (linked or loaded).
    static bool loaded();
    /// The module's registration when it is loaded.
    static void install(StreamingSpeech* speech);
    /// The module's file name.
    static const char* const ModuleName;
};
