#pragma once

#include <QString>

class IEngine;
class QObject;

/// The steps that the speed tester and the tester dialog share for one timed proxy attempt.
namespace ProxyAttempt {

/// A new engine (the caller owns it) from the first engine configuration, with the proxy
/// applied unless it is empty (a direct connection); nullptr when no engine has that type.
IEngine* createEngine(const QString& proxy);

/// Ends the attempt at once: the receiver hears nothing more from the engine, and a socket
/// engine drops its connection.
void abort(IEngine* engine, QObject* receiver);

} // namespace ProxyAttempt
