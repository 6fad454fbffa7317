#pragma once

/// Gives the code below the widgets and pages what the start owns: its notices go to the toast
/// and the message box (on the requesting thread, as a direct call would), the forwarded error
/// statements become statistics error events, and the REST service allows the program's own page
/// origins. Once, before anything else runs.
void installLowerLayerSinks();
