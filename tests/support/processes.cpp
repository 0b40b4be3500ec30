/*
 * Forks a child that runs a start-up function and then sleeps, so that a test meets a lock held by
 * another process. The child sends one byte through a pipe once start-up has ended, and the parent
 * waits for it before going on.
 */
#include "tests/support/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"

namespace testproc {

pid_t StartHoldingCopy(const std::function<int()>& init)
{
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const char ok = init() == 0 ? '1' : '0';
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
    // Once the parent's write end is closed, a child that dies early causes end of file instead of
    // an endless wait.
    close(ready[1]);
    char ok = '0';
    const bool heard = child > 0 && read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    if (heard && ok == '1') return child;
    if (child > 0) {
        kill(child, SIGKILL);
        // Reaping the killed child keeps it from lingering as a zombie.
        waitpid(child, nullptr, 0);
    }
    return -1;
}

void ExpectSecondCopyRefused(const std::function<int()>& first, const std::function<int()>& second,
                             const std::function<void()>& shutdown)
{
    const pid_t holder = StartHoldingCopy(first);
    ASSERT_GT(holder, 0);
    int result = 0;
    const std::string printed = testfiles::CaptureStderr([&] { result = second(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "palvo-puzzle: another copy is already running: process " +
                           std::to_string(holder) + "\n");
    shutdown();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

}  // namespace testproc
