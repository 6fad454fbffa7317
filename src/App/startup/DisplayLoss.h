#pragma once

/// The end of the X session under the running program (every logout from an X11 session, an X
/// server that dies). Qt's X11 platform then says "The X11 connection broke" and ends the
/// process with exit(1) from within the event loop: no quit runs. Its saying so is the last
/// moment the program has, on the GUI thread with the application object whole; the steps of
/// the quit that need no display run there (QuitSequence::saveWithoutDisplay), and the local
/// servers stop, before Qt ends the process.
namespace displayloss {

/// Watches Qt's messages for it, passing every message on to the handler in place before.
/// Once per process, after the application object exists.
void install();

} // namespace displayloss
