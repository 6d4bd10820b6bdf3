// Runs a program and writes what it cost: "user_seconds system_seconds peak_resident_KiB status"
// into the file named first, then the program and its arguments.
//
//   program_run REPORT PROGRAM [ARGUMENT...]
//
// The measuring process may be large (a benchmark with a sandbox and a whole application in it).
// Linux carries the peak resident size of a process's memory into a child it starts, up to the
// moment the child runs its program, so a program started from a large process "peaks" at least at
// that size. This small program is started instead, and starts the program from its own small
// memory, so the peak reported is the program's own. Standard input, output and error pass on.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: program_run REPORT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror("program_run: cannot start the program");
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  std::fprintf(report, "%ld.%06ld %ld.%06ld %ld %d\n", static_cast<long>(usage.ru_utime.tv_sec),
               static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
               static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  std::fclose(report);
  return 0;
}
