// Launches and ends the contenders of the footprint benchmark.
#include "process_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "proc_stats.h"

namespace footprint {

pid_t launch(const std::vector<std::string> &argv, const std::string &output_path) {
  std::vector<char *> args;
  // The pointers refer into the caller's strings, and the list is built before fork so that the
  // child only opens, duplicates and execs; execvp needs non-const char pointers and a
  // null-terminated list.
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Exit status 126 marks a failure to open /dev/null or the output file, and 127 a failed exec.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    close(in);
    close(out);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void end_tree(pid_t root) {
  for (pid_t pid : process_tree(root)) kill(pid, SIGKILL);
  // Descendants that were reparented to this process are collected by reap_children.
  waitpid(root, nullptr, 0);
  reap_children();
}

void reap_children() {
  // Stops at 0 (children left, none ended yet) or -1 (no children).
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace footprint
