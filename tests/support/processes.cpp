/*
 * Runs callbacks in forked children and hears from them over pipes. StartHoldingCopy waits for a
 * one-byte verdict and leaves its child alive; RunInChild collects the child's result and stderr
 * text until end of file or the deadline, then reaps it. ExpectSecondCopyRefused joins the two,
 * keeping the holder alive while the second copy runs.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which are the
        // parent's to run and flush.
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
    // While the parent held a write end, the read below would not see end of file from a child
    // that died early, and would wait forever.
    close(ready[1]);
    char ok = '0';
    const bool heard = child > 0 && read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    if (heard && ok == '1') return child;
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return -1;
}

ChildRun RunInChild(const std::function<int()>& fn, int timeoutSeconds)
{
    ChildRun run;
    int out[2];
    // Close-on-exec keeps a program started by fn from holding the write end open and delaying end
    // of file.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (child == 0) {
        close(out[0]);
        int result = 0;
        const std::string printed = testfiles::CaptureStderr([&] { result = fn(); });
        // The message is the raw bytes of the result, then the stderr text. Both ends are the same
        // program, so the layout agrees.
        std::string message(sizeof result, '\0');
        std::memcpy(message.data(), &result, sizeof result);
        message += printed;
        // A pipe may take only part of the message per write.
        for (size_t done = 0; done < message.size();) {
            const ssize_t n = write(out[1], message.data() + done, message.size() - done);
            if (n <= 0) _exit(2);
            done += size_t(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string message;
    // One deadline for the whole run: output that trickles in does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        // Zero means either that the deadline had passed before the poll or that the poll timed
        // out.
        if (ready == 0) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        message.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ended inside fn sent nothing, so there is no result to copy.
    const bool told = message.size() >= sizeof run.result;
    run.returned = !killed && told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (killed)
        run.ended = "was still busy after " + std::to_string(timeoutSeconds) + " s";
    else if (WIFSIGNALED(status))
        run.ended = "was killed by signal " + std::to_string(WTERMSIG(status));
    else
        run.ended = "exited with status " + std::to_string(WEXITSTATUS(status)) +
                    (told ? "" : " before its start returned");
    if (told) {
        std::memcpy(&run.result, message.data(), sizeof run.result);
        run.printed = message.substr(sizeof run.result);
    }
    return run;
}

void ExpectSecondCopyRefused(const std::function<int()>& first, const std::function<int()>& second)
{
    const pid_t holder = StartHoldingCopy(first);
    ASSERT_GT(holder, 0);
    const ChildRun run = RunInChild(second);
    EXPECT_TRUE(run.returned) << "the refused copy " << run.ended;
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.printed, "palvo-puzzle: another copy is already running: process " +
                               std::to_string(holder) + "\n");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

}  // namespace testproc
