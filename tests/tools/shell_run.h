// shell_run.h -- running a shell command and collecting what it printed.
#ifndef DRAVI_TESTS_TOOLS_SHELL_RUN_H
#define DRAVI_TESTS_TOOLS_SHELL_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ShellRun {
  int status;  // the exit status, -1 when the command did not exit
  std::string out, err;
};

// Runs command with its standard error sent to the file errPath.
inline ShellRun runShell(const std::string &command, const std::string &errPath) {
  ShellRun run{-1, "", ""};
  FILE *p = popen((command + " 2>" + errPath).c_str(), "r");
  if (p == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(errPath);
  std::stringstream s;
  s << e.rdbuf();
  run.err = s.str();
  return run;
}

// The lines of a text, without their newlines.
inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

#endif  // DRAVI_TESTS_TOOLS_SHELL_RUN_H
