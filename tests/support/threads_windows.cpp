/*
 * Counts this process's threads by name, walking a snapshot and comparing each thread's
 * description, as UTF-8, with the prefix. A result of -1 means the names or the snapshot could not
 * be had, as distinct from no match.
 */
#include "tests/support/threads.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace testthreads {

namespace {

// GetThreadDescription came with Windows 10 (1607); SDL names its threads
// through SetThreadDescription where it exists.
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

std::string Utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // n includes the closing NUL: 1 is an empty text, 0 a failure.
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int CountNamed(const char* prefix)
{
    // Looked up at run time, so the program still loads where the function is absent.
    const auto describe = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!describe) return -1;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, whatever process id is passed.
        if (entry.th32OwnerProcessID != self) continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        PWSTR name = nullptr;
        if (SUCCEEDED(describe(thread, &name)) && name) {
            if (Utf8(name).rfind(prefix, 0) == 0) ++count;
            LocalFree(name);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace testthreads
