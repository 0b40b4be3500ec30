// Folders and regular files, as POSIX systems offer them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/os/os.h"

namespace plat::os {

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

int OpenRegularFile(const std::string& path, size_t maxBytes, LoadError* error, size_t* size)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    *error = fd < 0 ? (errno == ENOENT || errno == ENOTDIR ? LoadError::NotFound
                       : errno == ENXIO ? LoadError::NotRegular
                       : errno == EMFILE || errno == ENFILE ? LoadError::NoDescriptors
                       : LoadError::Unreadable)
           : fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? LoadError::NotRegular
           : static_cast<uint64_t>(st.st_size) > maxBytes ? LoadError::TooLarge
           : LoadError::None;
    if (*error == LoadError::None) {
        *size = static_cast<size_t>(st.st_size);
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

int64_t ReadAt(int file, void* into, size_t length, uint64_t offset)
{
    return pread(file, into, length, off_t(offset));
}

void CloseFile(int file)
{
    close(file);
}

LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes)
{
    LoadError error;
    size_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, &error, &size);
    if (fd < 0) return error;
    bytes.data.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes.data) error = LoadError::NoMemory;
    // A regular file never blocks; a file cut short while we read it just
    // decodes as damaged.
    size_t have = 0;
    while (error == LoadError::None && have < size) {
        const ssize_t n = read(fd, bytes.data.get() + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = LoadError::Unreadable;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    // Files of /proc report no size; one that cannot be read says so here.
    uint8_t probe;
    if (error == LoadError::None && size == 0 && read(fd, &probe, 1) < 0) error = LoadError::Unreadable;
    close(fd);
    bytes.size = have;
    return error;
}

}  // namespace plat::os
