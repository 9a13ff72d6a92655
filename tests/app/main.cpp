#include "support/offscreen_main.h"

// Window tests share one QApplication on the offscreen platform.
int main(int argc, char** argv) { return testing_support::runOffscreenTests(argc, argv); }
