#pragma once

namespace app {

// Starts Quorvel on the executable's directory and runs it until the main window closes.
int runApplication(int argc, char** argv);

}  // namespace app
