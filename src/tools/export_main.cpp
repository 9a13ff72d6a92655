/*
 * Hands the arguments after the program name to runExport and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/export_command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tools::runExport(args, std::cout, std::cerr);
}
