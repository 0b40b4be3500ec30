// Whole files as bytes, and what a piece of code prints on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace testfiles {

// A new empty folder of the caller's alone under the temporary folder
// (TMPDIR, or the temp folder Windows names), called prefix-XXXXXX; empty
// when none could be made.
std::string MakeTempDir(const std::string& prefix);

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// False on any I/O error.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Everything written to fd 2 from construction until Finish(), which puts
// stderr back and returns the text.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string Finish();

private:
    FILE* file_ = nullptr;
    int saved_ = -1;
};

// The named environment variables as they were at construction, put back
// (or unset again) when it goes, so a fixture may change them freely.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// Runs fn with stderr captured; returns what it printed.
template <typename F>
std::string CaptureStderr(F fn)
{
    StderrCapture capture;
    fn();
    return capture.Finish();
}

}  // namespace testfiles
