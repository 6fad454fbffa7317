#pragma once

/// Gives the code below the widgets and pages what the start owns: its notices go to the toast
/// and the message box (on the requesting thread, as a direct call would), the forwarded error
/// statements become statistics error events, the REST service allows the program's own page
/// origins, and the request layer reads the UI language and the bearer token from the settings
/// record. Once, before anything else runs.
void installLowerLayerSinks();
