// Another copy of the game for the one-copy tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testproc {

// Runs init() in a child process that then holds what it took (the one-copy
// lock) until killed. Returns its process id, or -1 when init failed there.
pid_t StartHoldingCopy(const std::function<int()>& init);

// What fn() did in a child process. A refused start runs there, so that
// one which ends its process cannot end the test binary early with status
// 0, which ctest would count as a pass.
struct ChildRun {
    bool returned = false;   // fn() came back and the child exited cleanly
    int result = 0;
    std::string printed;   // on stderr
    std::string ended;     // how the child ended, for failure messages
};
// A child still busy after timeoutSeconds is killed and counts as not
// returned.
ChildRun RunInChild(const std::function<int()>& fn, int timeoutSeconds = 30);

// Starts a first copy with first(), then runs second() in a child: it must
// come back failed, saying on stderr which process holds the lock. The first
// copy is then killed and reaped, so the caller can start again. Reports
// through GoogleTest; wrap in ASSERT_NO_FATAL_FAILURE to stop the test when
// the first copy cannot start.
void ExpectSecondCopyRefused(const std::function<int()>& first, const std::function<int()>& second);

}  // namespace testproc
