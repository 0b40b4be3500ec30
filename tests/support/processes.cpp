#include "tests/support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testproc {

pid_t StartHoldingCopy(int (*init)())
{
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const char ok = init() == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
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

}  // namespace testproc
