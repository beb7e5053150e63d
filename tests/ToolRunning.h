// Running built programs and shell tools from tests, in a temporary directory of their own.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "TempDir.h"

namespace quorvi::testing_tools {

struct CommandRun {
  int status = -1;     // the exit status, or -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};

inline std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `words` (each quoted) after `prefix` (taken as shell text, for environment settings).
inline CommandRun RunCommand(const std::vector<std::string>& words, const std::string& prefix = {}) {
  std::string command = prefix;
  for (const std::string& word : words) command += " " + ShellQuote(word);
  command += " 2>&1";
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// True when the shell finds `program`.
inline bool HaveProgram(const std::string& program) {
  return RunCommand({program}, "command -v").status == 0;
}

// The names in `directory`, sorted; none when it is missing.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorvi::testing_tools
