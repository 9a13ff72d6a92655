#pragma once

namespace app {

class Dialogs;
class FrmMain;
struct ProgramDirChoice;

// Starts Quorvel on the executable's directory and runs it until the main window closes.
int runApplication(int argc, char** argv);

// The main window's start on the chosen program directory: what the choice has to tell the user
// (ProgramDirChoice::notice) is shown first, once, in a message box, then the window loads.
void startMainWindow(FrmMain& window, Dialogs& dialogs, const ProgramDirChoice& programDir);

}  // namespace app
