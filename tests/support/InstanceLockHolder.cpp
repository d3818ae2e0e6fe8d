// A stand-in for a running Quellon in the two-process tests: takes the instance lock of the
// folder given, says "held" (or why not) on its standard output and waits until it is killed.
#include <unistd.h>

#include <cstdio>

#include "InstanceLock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  InstanceLock lock;
  const InstanceLock::State state = lock.Acquire(argv[1]);
  std::puts(state == InstanceLock::State::Held          ? "held"
            : state == InstanceLock::State::HeldByOther ? "busy"
                                                        : "unavailable");
  std::fflush(stdout);
  if (state != InstanceLock::State::Held) return 1;
  for (;;) ::pause();
}
