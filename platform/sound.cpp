// The music, decoded by libmpg123 from its file in memory inside SDL's
// audio callback: it costs its file (about 1 MB), not its decoded length.
#include <SDL.h>
#include <mpg123.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

constexpr long Rate = 44100;
constexpr int Channels = 2;
constexpr Uint16 CallbackFrames = 2048;
// Ten minutes at 320 kbit/s.
constexpr size_t MaxMp3Bytes = size_t{24} << 20;

struct Sound {
    Bytes file;
    size_t at = 0;   // where the decoder reads next
    mpg123_handle* decoder = nullptr;
    ~Sound() { mpg123_delete(decoder); }
};

// `playing` and the decoders are shared with the audio thread: change them
// only under DeviceLock (or with the device closed).
struct Audio {
    std::vector<std::unique_ptr<Sound>> sounds;
    Handle current = NoHandle;   // the one that plays, while `playing`
    bool playing = false;
    SDL_AudioDeviceID device = 0;
    bool ready = false;          // a device was opened: sounds load and play
    bool suspended = false;
    bool muted = false;
};
Audio audio;

class DeviceLock {
public:
    DeviceLock() { if (audio.device) SDL_LockAudioDevice(audio.device); }
    ~DeviceLock() { if (audio.device) SDL_UnlockAudioDevice(audio.device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

Sound* Find(Handle handle)
{
    if (!audio.ready || handle < 0 || handle >= static_cast<Handle>(audio.sounds.size()))
        return nullptr;
    return audio.sounds[size_t(handle)].get();
}

mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t bytes)
{
    Sound& s = *static_cast<Sound*>(handle);
    const size_t n = std::min(bytes, s.file.size - s.at);
    std::memcpy(buffer, s.file.data.get() + s.at, n);
    s.at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence)
{
    Sound& s = *static_cast<Sound*>(handle);
    const off_t base = whence == SEEK_CUR ? off_t(s.at) : whence == SEEK_END ? off_t(s.file.size) : 0;
    if (base + offset < 0 || base + offset > off_t(s.file.size)) return -1;
    s.at = size_t(base + offset);
    return off_t(s.at);
}

void SDLCALL FillAudio(void*, Uint8* stream, int len)
{
    size_t have = 0;
    const size_t want = static_cast<size_t>(len);
    int idle = 0;   // reads that gave nothing: a stalled decoder must not hang the callback
    while (audio.playing && have < want) {
        size_t got = 0;
        const int rc = mpg123_read(audio.sounds[size_t(audio.current)]->decoder, stream + have,
                                   want - have, &got);
        have += got;
        if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) ||
            (got == 0 && ++idle > 4))
            audio.playing = false;
    }
    // Muted, the music is still decoded, so it goes on from where it has got to.
    if (audio.muted) have = 0;
    std::memset(stream + have, 0, want - have);
}

bool OpenDevice()
{
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(Rate);
    want.format = AUDIO_S16SYS;
    want.channels = Channels;
    want.samples = CallbackFrames;
    want.callback = FillAudio;
    // No changes allowed: SDL converts to what the hardware takes.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audio.device) SDL_PauseAudioDevice(audio.device, 0);
    return audio.device != 0;
}

void CloseDevice()
{
    if (audio.device) SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
}

// Up to the first frame, so a file without MP3 fails at load. An ID3v2
// tag is skipped, not parsed: its size field alone could ask for 256 MB.
LoadError OpenDecoder(Sound& s)
{
    s.decoder = mpg123_new(nullptr, nullptr);
    if (!s.decoder) return LoadError::NoMemory;
    long rate = 0;
    int channels = 0, encoding = 0;
    const long flags = MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2;
    const bool ok = mpg123_param(s.decoder, MPG123_ADD_FLAGS, flags, 0) == MPG123_OK &&
                    mpg123_format_none(s.decoder) == MPG123_OK &&
                    mpg123_format(s.decoder, Rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                    mpg123_replace_reader_handle(s.decoder, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
                    mpg123_open_handle(s.decoder, &s) == MPG123_OK &&
                    mpg123_getformat(s.decoder, &rate, &channels, &encoding) == MPG123_OK &&
                    rate == Rate && channels == Channels && encoding == MPG123_ENC_SIGNED_16;
    return ok ? LoadError::None : LoadError::NotMp3;
}

}  // namespace

namespace detail {

void InitSound()
{
    audio = Audio{};
    if (mpg123_init() != MPG123_OK || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    audio.ready = OpenDevice();
    if (!audio.ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ShutdownSound()
{
    CloseDevice();   // the callback is over once this returns
    if (audio.ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio = Audio{};
}

// A paused SDL 2 device still wakes its thread for every buffer, so while the
// window is away the device is closed; the decoder keeps its place.
void PauseSound()
{
    if (!audio.ready || audio.suspended) return;
    CloseDevice();
    audio.suspended = true;
}

void ResumeSound()
{
    if (!audio.suspended) return;
    audio.suspended = false;
    if (OpenDevice()) return;
    // Gone for good: the game runs on as if started without one.
    audio.playing = false;
    audio.ready = false;
}

void ToggleMute()
{
    DeviceLock lock;
    audio.muted = !audio.muted;
}

}  // namespace detail

Handle LoadSound(const char* path, int /*buffers*/)
{
    if (!audio.ready || !path) return NoHandle;
    Handle handle = NoHandle;
    auto load = [&](const std::string& full, size_t) {
        std::unique_ptr<Sound> sound(new (std::nothrow) Sound);
        if (!sound) return LoadError::NoMemory;
        LoadError error = ReadRegularFile(full, MaxMp3Bytes, sound->file);
        if (error == LoadError::None) error = OpenDecoder(*sound);
        if (error != LoadError::None) return error;
        DeviceLock lock;   // the callback may be reading the list
        try {
            audio.sounds.push_back(std::move(sound));
        } catch (const std::bad_alloc&) {
            return LoadError::NoMemory;
        }
        handle = static_cast<Handle>(audio.sounds.size() - 1);
        return LoadError::None;
    };
    LoadFromAssetFolders(path, 0, load);
    return handle;
}

void PlaySound(Handle sound)
{
    Sound* s = Find(sound);
    if (!s) return;
    DeviceLock lock;
    // From memory, so the seek costs nothing worth leaving the lock for.
    audio.playing = mpg123_seek(s->decoder, 0, SEEK_SET) >= 0;
    audio.current = sound;
}

int IsSoundPlaying(Handle sound)
{
    if (!Find(sound)) return -1;
    DeviceLock lock;
    return audio.playing && audio.current == sound ? 1 : 0;
}

void StopSound(Handle sound)
{
    if (!Find(sound)) return;
    DeviceLock lock;
    if (audio.current == sound) audio.playing = false;
}

// Only the game's thread writes `muted` (the callback just reads it): no lock.
bool IsMusicMuted() { return audio.muted; }

}  // namespace plat
