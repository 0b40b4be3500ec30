// Another copy of the game for the one-copy tests.
#pragma once

#include <sys/types.h>

namespace testproc {

// Runs init() in a child process that then holds what it took (the one-copy
// lock) until killed. Returns its process id, or -1 when init failed there.
pid_t StartHoldingCopy(int (*init)());

}  // namespace testproc
