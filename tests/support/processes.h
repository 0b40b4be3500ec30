// Another copy of the game for the one-copy tests.
#pragma once

#include <sys/types.h>

#include <functional>

namespace testproc {

// Runs init() in a child process that then holds what it took (the one-copy
// lock) until killed. Returns its process id, or -1 when init failed there.
pid_t StartHoldingCopy(const std::function<int()>& init);

// Starts a first copy with first(), then runs second() here: it must fail,
// saying on stderr which process holds the lock. shutdown() undoes the
// refused start before the first copy is killed and reaped, so the caller
// can start again. Reports through GoogleTest; wrap in
// ASSERT_NO_FATAL_FAILURE to stop the test when the first copy cannot start.
void ExpectSecondCopyRefused(const std::function<int()>& first, const std::function<int()>& second,
                             const std::function<void()>& shutdown);

}  // namespace testproc
