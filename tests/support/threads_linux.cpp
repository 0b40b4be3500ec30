/*
 * Counts this process's threads by the names under /proc, which Linux cuts to 15 characters, so a
 * longer prefix matches nothing.
 */
#include "tests/support/threads.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testthreads {

int CountNamed(const char* prefix)
{
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

}  // namespace testthreads
