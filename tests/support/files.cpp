/*
 * Helpers for tests that touch the disk, stderr or the environment. StderrCapture points fd 2 at a
 * temporary file, and its destructor calls Finish, so stderr comes back even when a test leaves
 * early. SavedEnvironment works by scope too: its constructor reads the variables and its
 * destructor writes them back.
 */
#include "tests/support/files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace testfiles {

std::string MakeTempDir(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return {};
    std::random_device seed;
    std::mt19937_64 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        // sizeof counts the closing NUL, so the - 1 keeps the index within the 36 letters and
        // digits.
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
        const fs::path dir = base / name;
        if (!fs::create_directory(dir, ec)) continue;   // taken, or not writable
        fs::permissions(dir, fs::perms::owner_all, ec);
        return dir.string();
    }
    return {};
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may hand out a null pointer.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that the file is closed even after a short write; fclose also reports
    // errors from the last flush.
    return std::fclose(f) == 0 && ok;
}

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    if (file_) dup2(fileno(file_), 2);
}

StderrCapture::~StderrCapture()
{
    Finish();
}

std::string StderrCapture::Finish()
{
    std::string text;
    // saved_ is -1 after the first call, so the destructor's call after an explicit Finish changes
    // nothing.
    if (saved_ < 0) return text;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    if (!file_) return text;
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* v = std::getenv(name);
        // Only the name's pointer is kept, so it must outlive this object, as a literal does. The
        // flag tells an unset variable from an empty one.
        saved_.push_back({name, v ? v : "", v != nullptr});
    }
}

SavedEnvironment::~SavedEnvironment()
{
    for (const Saved& s : saved_) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace testfiles
