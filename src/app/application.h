#pragma once

#include <string>

namespace app {

class Dialogs;
class FrmMain;
struct ProgramDirChoice;

// Starts Quorvel on the executable's directory and runs it until the main window closes; the
// command line is read with readCommandLine (command_line.h).
int runApplication(int argc, char** argv);

// The main window's start on the chosen program directory: what the choice has to tell the user
// (ProgramDirChoice::notice) is shown first, once, in a message box, then the window loads,
// opening `quoteFile` (from the command line) instead of 999999.txt when one is given; with
// `scanWindow` (--scan-window) the market scan window opens once the event loop runs, as its menu
// command does.
void startMainWindow(FrmMain& window, Dialogs& dialogs, const ProgramDirChoice& programDir,
                     const std::string& quoteFile = {}, bool scanWindow = false);

}  // namespace app
