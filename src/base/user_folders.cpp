/*
 * Builds per-user folder paths from the environment as plain text: nothing here creates a folder
 * or tests whether one exists.
 */
#include "base/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace base {

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace

std::string xdgHomeFolder(const char* variable, std::string_view belowHome) {
  std::string folder;
  if (const char* value = std::getenv(variable); value && value[0] == '/') folder = value;
  if (folder.empty()) folder = homeFolder() + std::string(belowHome);
  // Normalising works on the text alone, so symbolic links stay unresolved; a HOME of /home/u/
  // first gives /home/u//.config, and the doubled slash goes here.
  std::string clean = (std::filesystem::path(folder) / "quorvel").lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

std::string perUserSettingsFolder() { return xdgHomeFolder("XDG_CONFIG_HOME", "/.config"); }

}  // namespace base
