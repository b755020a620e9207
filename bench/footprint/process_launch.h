// Starting the benchmark's contenders as child processes and ending them
// with all their descendants.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace footprint {

// Starts argv[0] (looked up in PATH) with standard input from /dev/null and
// standard output and error appended to output_path.
pid_t launch(const std::vector<std::string> &argv, const std::string &output_path);

// Kills the process and its descendants and waits for the process.
void end_tree(pid_t root);

// Waits for every ended child, also the orphans this process inherits as the
// namespace's first process.
void reap_children();

}  // namespace footprint
