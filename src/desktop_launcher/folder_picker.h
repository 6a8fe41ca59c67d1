// The folder picker child: a GTK folder chooser run as its own process.
#pragma once

namespace desktop_launcher {

// main() of `kestrelle-folder-picker PROMPT`. Shows a folder chooser titled
// PROMPT. A chosen folder: its path on standard output, status 0. Cancelled:
// "-128 cancelled" on standard error, status 1. Any other failure (no
// display, a wrong command line, a choice that is not a local folder): an
// error text on standard error, status 2.
int run_folder_picker(int argc, char** argv);

}  // namespace desktop_launcher
