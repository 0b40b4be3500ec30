// The one-copy lock: a mutex named in the user's session, and beside it a
// small shared block where the holder says who it is and, once shown,
// which window is its.
#include <windows.h>
#include <SDL_syswm.h>

#include <atomic>
#include <memory>

#include "platform/os/os.h"

namespace plat::os {
namespace {

// Local\: one name per logon session, so another user's copy (fast user
// switching, a terminal server) is not in the way.
const wchar_t* const MutexName = L"Local\\palvo-puzzle-one-copy";
const wchar_t* const BlockName = L"Local\\palvo-puzzle-running-copy";

struct Block {
    std::atomic<int64_t> pid;
    std::atomic<uint64_t> window;   // the HWND
};
static_assert(std::atomic<int64_t>::is_always_lock_free);

struct LockState {
    HANDLE mutex = nullptr;
    DWORD owner = 0;          // the thread that owns the mutex
    HANDLE mapping = nullptr;
    Block* block = nullptr;
};
LockState lock;

// The holder's block, as it says; zero where there is none yet.
RunningCopy ReadBlock()
{
    RunningCopy copy;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, BlockName);
    if (!mapping) return copy;
    if (auto* block = static_cast<Block*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(Block)))) {
        copy.pid = block->pid.load();
        copy.window = block->window.load();
        UnmapViewOfFile(block);
    }
    CloseHandle(mapping);
    return copy;
}

std::unique_ptr<void, decltype(&CloseHandle)> Handle(HANDLE h)
{
    return {h, CloseHandle};
}

}  // namespace

// Owned, not merely made: a copy that is only on its way out after its
// refusal holds a handle to the name, and must not shut out the next. The
// system lets go of an ended owner's mutex (abandoned): a crash blocks
// nothing.
Lock TakeOneCopyLock(RunningCopy* other)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    if (!mutex) return Lock::NoPrivatePlace;   // another user's name in this session
    const DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        CloseHandle(mutex);
        *other = ReadBlock();
        return Lock::HeldElsewhere;
    }
    lock.mutex = mutex;
    lock.owner = GetCurrentThreadId();
    lock.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Block), BlockName);
    if (lock.mapping)
        lock.block = static_cast<Block*>(MapViewOfFile(lock.mapping, FILE_MAP_WRITE, 0, 0, sizeof(Block)));
    // Without it a second copy is still kept out; it just cannot say who
    // holds the lock.
    if (lock.block) {
        lock.block->window = 0;
        lock.block->pid = int64_t(GetCurrentProcessId());
    }
    return Lock::Held;
}

void NameWindowInLock(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!lock.block || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return;
    lock.block->window = reinterpret_cast<uintptr_t>(info.info.win.window);
}

void ReleaseOneCopyLock()
{
    if (lock.block) UnmapViewOfFile(lock.block);
    if (lock.mapping) CloseHandle(lock.mapping);
    if (lock.mutex) {
        if (GetCurrentThreadId() == lock.owner) ReleaseMutex(lock.mutex);
        CloseHandle(lock.mutex);
    }
    lock = LockState{};
}

// Only its owner can release a mutex; on any other thread the end of the
// process that follows lets go of it.
void LetGoOfLockAtOnce()
{
    if (lock.mutex && GetCurrentThreadId() == lock.owner) ReleaseMutex(lock.mutex);
}

bool OurLiveProcess(int64_t pid)
{
    if (pid <= 0 || pid > UINT32_MAX) return false;
    auto process = Handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    DWORD status = 0;
    if (!process.get() || !GetExitCodeProcess(process.get(), &status) || status != STILL_ACTIVE) return false;
    // The same user's: the block's text is anyone's in the session to write.
    auto userOf = [](HANDLE p, std::unique_ptr<char[]>& buffer) -> PSID {
        HANDLE token;
        if (!OpenProcessToken(p, TOKEN_QUERY, &token)) return nullptr;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        buffer.reset(new char[size ? size : 1]);
        const bool ok = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
        CloseHandle(token);
        return ok ? reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid : nullptr;
    };
    std::unique_ptr<char[]> theirs, ours;
    PSID them = userOf(process.get(), theirs), us = userOf(GetCurrentProcess(), ours);
    return them && us && EqualSid(them, us);
}

// Restored first: a minimised window brought to the front stays a button
// on the taskbar. The copy was just started by the player, so the system
// lets it choose the foreground window.
void RaiseRunningCopy(const RunningCopy& copy)
{
    HWND window = reinterpret_cast<HWND>(uintptr_t(copy.window));
    DWORD pid = 0;
    if (copy.pid <= 0 || !window || !IsWindow(window) || !GetWindowThreadProcessId(window, &pid) ||
        pid != DWORD(copy.pid))
        return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // Wine activates without a change of stacking; Windows does both.
    SetForegroundWindow(window);
    BringWindowToTop(window);
}

}  // namespace plat::os
