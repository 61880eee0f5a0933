// Starting the helper program under its limits, and ending it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin_app::emf_detail {

struct HelperLimits {
  unsigned long address_space = 1ul << 30;  // bytes
  unsigned long cpu_seconds = 120;
};

struct HelperProcess {
  pid_t pid = -1;
  int fd = -1;  // the helper's standard input and output, one stream socket
};

enum class StartError {
  unavailable,  // the program cannot be run: missing, not executable, not a program
  failed,       // the system could not start a process now
};

struct Started {
  HelperProcess process;
  bool ok = false;
  StartError error = StartError::failed;
};

// Starts `program` with no arguments: standard input and output are one end
// of a stream socket whose other end is returned, standard error is
// /dev/null, no other descriptor stays open, signals are at their defaults
// and unblocked, the address space, CPU time and core size are limited, and
// the environment holds only `environment`. Reports a program that cannot
// be executed as `unavailable`, after reaping the child.
Started start_helper(const std::filesystem::path& program, const std::vector<std::string>& environment,
                     const HelperLimits& limits);

// Whether the process has ended; one that has is reaped.
bool has_ended(pid_t pid);

// Waits for the process to end and reaps it, killing it first unless
// `graceful`; a graceful stop kills too when the process has not ended
// within `grace`.
void reap_helper(pid_t pid, bool graceful, int grace_ms = 500);

}  // namespace tavrin_app::emf_detail
