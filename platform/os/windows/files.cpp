// Folders and regular files through the UTF-16 API, so a folder of any
// name (ゲーム) can be read; names come in as UTF-8.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <new>

#include "platform/os/os.h"
#include "platform/os/windows/wide.h"

namespace plat::os {
namespace {

// Kernel handles are 32-bit values on 64-bit Windows too, by design.
int ToFile(HANDLE h) { return int(HandleToLong(h)); }
HANDLE FromFile(int file) { return LongToHandle(long(file)); }

}  // namespace

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(size_t(n - 1));
    return utf8;
}

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// %APPDATA%: roaming, as the player's own files go with them.
std::string PlayerDataHome()
{
    // %APPDATA% names the folder as the user's session sets it, as
    // XDG_DATA_HOME does on Linux; the known folder where it is unset.
    if (const wchar_t* set = _wgetenv(L"APPDATA"); set && set[0]) return Utf8(set);
    wchar_t* folder = nullptr;
    std::string home;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK)
        home = Utf8(folder);
    CoTaskMemFree(folder);
    return home;
}

// Installed or unpacked, every file is in place before the game starts.
bool FileStillComing(const std::string&)
{
    return false;
}

bool IsFolder(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// C:\..., C:/... and \\server\...; \... and C:... depend on the working drive
// or folder.
bool IsAbsolutePath(const std::string& path)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
    return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
           separator(path[2]);
}

// Only a file on a disk is read: a pipe, a console or a device (CON, COM1)
// could keep a read waiting.
int OpenRegularFile(const std::string& path, size_t maxBytes, LoadError* error, size_t* size)
{
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        *error = LoadError::NotFound;
        return -1;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = LoadError::NotRegular;
        return -1;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        *error = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ||
                         e == ERROR_BAD_NETPATH || e == ERROR_INVALID_DRIVE
                     ? LoadError::NotFound
                 : e == ERROR_TOO_MANY_OPEN_FILES ? LoadError::NoDescriptors
                 : LoadError::Unreadable;
        return -1;
    }
    LARGE_INTEGER length{};
    BY_HANDLE_FILE_INFORMATION info{};
    *error = GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(h, &length)
                 ? LoadError::NotRegular
             : uint64_t(length.QuadPart) > maxBytes ? LoadError::TooLarge
             : LoadError::None;
    if (*error != LoadError::None) {
        CloseHandle(h);
        return -1;
    }
    *size = size_t(length.QuadPart);
    return ToFile(h);
}

int64_t ReadAt(int file, void* into, size_t length, uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (length > 0x40000000) length = 0x40000000;
    if (!ReadFile(FromFile(file), into, DWORD(length), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

void CloseFile(int file)
{
    CloseHandle(FromFile(file));
}

LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes)
{
    LoadError error;
    size_t size = 0;
    const int file = OpenRegularFile(path, maxBytes, &error, &size);
    if (file < 0) return error;
    bytes.data.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes.data) error = LoadError::NoMemory;
    // A file cut short while we read it just decodes as damaged.
    size_t have = 0;
    while (error == LoadError::None && have < size) {
        const int64_t n = ReadAt(file, bytes.data.get() + have, size - have, have);
        if (n < 0) error = LoadError::Unreadable;
        if (n <= 0) break;
        have += size_t(n);
    }
    CloseFile(file);
    bytes.size = have;
    return error;
}

}  // namespace plat::os
