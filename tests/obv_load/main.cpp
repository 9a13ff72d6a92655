#include "support/offscreen_main.h"

// A program that links the main window but not the energy K-line window's library, as quorvel
// does; the library lies beside it.
int main(int argc, char** argv) { return testing_support::runOffscreenTests(argc, argv); }
