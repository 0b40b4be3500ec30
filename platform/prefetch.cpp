// Start-up on two cores. A game loads its pictures one after another before
// its first frame, and decoding them is most of its start-up time; so when
// the first PNG of a folder is asked for, a worker decodes the folder's other
// PNGs meanwhile, from the far end of the listing, and each later load takes
// the worker's result instead of decoding again. Loads stay synchronous: a
// load whose file the worker is still decoding waits for it. The worker is
// joined and its leftovers freed at the first Flip, so the frame loop runs
// on one thread with no memory held for it.
#include <dirent.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal.h"

namespace plat::detail {
namespace {

constexpr size_t MaxFiles = 64;
constexpr size_t MaxHeldBytes = size_t{64} << 20;   // decoded, not yet taken

enum class State { Pending, Decoding, Ready, Skipped };

struct Entry {
    std::string path;
    State state = State::Pending;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

std::mutex mutex;
std::condition_variable decoded;
std::vector<Entry> entries;
std::thread worker;
bool started = false;    // this run's prefetch was begun (once per run)
bool finished = false;   // and is over: joined and freed
size_t heldBytes = 0;

bool EndsWithPng(const char* name)
{
    const size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".png") == 0;
}

void Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        auto next = std::find_if(entries.begin(), entries.end(),
                                 [](const Entry& e) { return e.state == State::Pending; });
        if (next == entries.end()) return;
        next->state = State::Decoding;
        const std::string path = next->path;
        const size_t index = size_t(next - entries.begin());
        lock.unlock();
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        const bool ok = DecodePng(path.c_str(), pixels, &w, &h);
        lock.lock();
        Entry& e = entries[index];
        const size_t bytes = pixels.size() * sizeof(uint32_t);
        if (ok && heldBytes + bytes <= MaxHeldBytes) {
            e.pixels = std::move(pixels);
            e.width = w;
            e.height = h;
            e.state = State::Ready;
            heldBytes += bytes;
        } else {
            e.state = State::Skipped;   // the load decodes it itself, and fails alike
        }
        decoded.notify_all();
    }
}

}  // namespace

void PrefetchFolderOf(const char* path)
{
    if (started || !path) return;
    started = true;
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash ? std::string(path, size_t(slash - path) + 1) : std::string();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
        if (d->d_type != DT_REG && d->d_type != DT_UNKNOWN) continue;
        if (!EndsWithPng(d->d_name)) continue;
        std::string full = folder + d->d_name;
        if (full != path) names.push_back(std::move(full));
    }
    closedir(dir);
    if (names.empty()) return;
    // The far end first: the game works through the folder from its own
    // first file, so the two meet somewhere in the middle.
    std::sort(names.rbegin(), names.rend());
    if (names.size() > MaxFiles) names.resize(MaxFiles);
    entries.resize(names.size());
    for (size_t i = 0; i < names.size(); i++) entries[i].path = std::move(names[i]);
    worker = std::thread(Work);
}

bool TakePrefetched(const char* path, std::vector<uint32_t>& pixels, int* width, int* height)
{
    if (!started || finished || !path) return false;
    std::unique_lock<std::mutex> lock(mutex);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.path == path; });
    if (it == entries.end()) return false;
    const size_t index = size_t(it - entries.begin());
    if (it->state == State::Pending) {
        it->state = State::Skipped;   // ours now: decoding it here is quicker than waiting
        return false;
    }
    decoded.wait(lock, [&] { return entries[index].state != State::Decoding; });
    Entry& e = entries[index];
    if (e.state != State::Ready) return false;
    heldBytes -= e.pixels.size() * sizeof(uint32_t);
    pixels = std::move(e.pixels);
    *width = e.width;
    *height = e.height;
    e.state = State::Skipped;
    return true;
}

void FinishPrefetch()
{
    if (!started || finished) return;
    finished = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Entry& e : entries)
            if (e.state == State::Pending) e.state = State::Skipped;
    }
    if (worker.joinable()) worker.join();
    std::vector<Entry>().swap(entries);
    heldBytes = 0;
}

void ResetPrefetch()
{
    FinishPrefetch();
    started = finished = false;
}

}  // namespace plat::detail
