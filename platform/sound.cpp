// Sounds: MP3s decoded by libmpg123 straight from their files inside SDL's
// audio callback, so a song costs one decoder's state instead of its whole
// decoded length. Every sound is decoded to the device's one format (mpg123
// resamples other rates and doubles mono), and the playing ones are summed.
#include <SDL.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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
// Ten minutes at 320 kbit/s: far more music than a four-minute game plays.
constexpr size_t MaxMp3Bytes = size_t{24} << 20;

// Decoders and flags are shared with the audio thread: change them only
// under DeviceLock (or with the device closed).
struct Sound {
    mpg123_handle* decoder;
    int fd;
    bool playing;
    bool yielded;   // gave audio since it was last started
    bool mute;      // its last play gave nothing: a file overwritten since it
                    // loaded is not retried every frame
};

struct Audio {
    std::vector<Sound> sounds;
    std::vector<int16_t> scratch;  // one sound's share of a callback
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;
    bool suspended = false;
};
Audio audio;

class DeviceLock {
public:
    DeviceLock() { if (audio.device) SDL_LockAudioDevice(audio.device); }
    ~DeviceLock() { if (audio.device) SDL_UnlockAudioDevice(audio.device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

Sound* FindSound(Handle handle) {
    if (!rt.audio || handle < 0 || handle >= static_cast<Handle>(audio.sounds.size()))
        return nullptr;
    return &audio.sounds[static_cast<size_t>(handle)];
}

// Fills out with the sound's next samples, silence past its end; the end (or
// a decoder error) stops it.
void Decode(Sound& s, int16_t* out, size_t count) {
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    const size_t want = count * sizeof(int16_t);
    size_t have = 0;
    int idle = 0;  // reads that gave nothing: a stalled decoder must not hang the callback
    while (s.playing && have < want) {
        size_t got = 0;
        const int rc = mpg123_read(s.decoder, dst + have, want - have, &got);
        have += got;
        if (got > 0) s.yielded = true;
        if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT))
            s.playing = false;
        else if (got == 0 && ++idle > 4)
            s.playing = false;
    }
    if (!s.playing && !s.yielded) s.mute = true;
    // mpg123 hands out whole samples, but never let a stray byte through.
    have -= have % sizeof(int16_t);
    std::memset(dst + have, 0, want - have);
}

void SDLCALL FillAudio(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    size_t left = static_cast<size_t>(len) / sizeof(int16_t);
    std::memset(stream, 0, static_cast<size_t>(len));
    while (left > 0 && !audio.scratch.empty()) {
        const size_t n = std::min(left, audio.scratch.size());
        for (Sound& s : audio.sounds) {
            if (!s.playing) continue;
            Decode(s, audio.scratch.data(), n);
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<int16_t>(std::clamp(out[i] + audio.scratch[i], -32768, 32767));
        }
        out += n;
        left -= n;
    }
}

bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(Rate);
    want.format = AUDIO_S16SYS;
    want.channels = Channels;
    want.samples = CallbackFrames;
    want.callback = FillAudio;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the
    // callback always sees the decoders' format.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio.device) return false;
    // Devices open paused, so the callback cannot yet see the buffer change.
    try {
        audio.scratch.assign(have.size / sizeof(int16_t), 0);
    } catch (const std::bad_alloc&) {
        SDL_CloseAudioDevice(audio.device);
        audio.device = 0;
        return false;
    }
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

void CloseDevice() {
    if (audio.device) SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
}

// Opens the file and decodes up to its first frame, so that a file with no
// MP3 in it fails here and not in the middle of a game. An ID3v2 tag is
// skipped, not parsed: its size field alone could ask for 256 MB.
bool OpenDecoder(const std::string& path, Sound* sound, LoadError* error) {
    const int fd = OpenRegularFile(path, MaxMp3Bytes, error);
    if (fd < 0) return false;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) {
        close(fd);
        *error = LoadError::NoMemory;
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    const long flags = MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2;
    const bool ok = mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0) == MPG123_OK &&
                    mpg123_format_none(mh) == MPG123_OK &&
                    mpg123_format(mh, Rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                    mpg123_open_fd(mh, fd) == MPG123_OK &&
                    mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK &&
                    rate == Rate && channels == Channels && encoding == MPG123_ENC_SIGNED_16;
    if (!ok) {
        mpg123_delete(mh);
        close(fd);
        *error = LoadError::NotMp3;
        return false;
    }
    *sound = Sound{mh, fd, false, false, false};
    return true;
}

void FreeSound(Sound& s) {
    mpg123_delete(s.decoder);
    close(s.fd);
}

}  // namespace

namespace detail {

// No audio device is not an error: the game simply runs silent.
void InitSound() {
    audio = Audio{};
    rt.audio = false;
    if (mpg123_init() != MPG123_OK) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if (!OpenDevice()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    audio.subsystem = true;
    rt.audio = true;
}

void ShutdownSound() {
    CloseDevice();   // the callback is over once this returns
    for (Sound& s : audio.sounds) FreeSound(s);
    if (audio.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio = Audio{};
    rt.audio = false;
}

// A paused SDL 2 device still wakes its thread for every buffer, so while the
// window is away the device is closed; the decoders keep their places.
void PauseSound() {
    if (!rt.audio || audio.suspended) return;
    CloseDevice();
    audio.suspended = true;
}

void ResumeSound() {
    if (!audio.suspended) return;
    audio.suspended = false;
    if (OpenDevice()) return;
    // The device is gone for good: from now on the game runs as if it had
    // started without one, and stops asking about its music.
    for (Sound& s : audio.sounds) s.playing = false;
    rt.audio = false;
}

}  // namespace detail

Handle LoadSound(const char* path, int /*buffers*/) {
    if (!rt.audio || !path) return NoHandle;
    auto load = [](const std::string& full, LoadError* error) -> Handle {
        Sound sound;
        if (!OpenDecoder(full, &sound, error)) return NoHandle;
        DeviceLock lock;  // the callback walks the list
        try {
            audio.sounds.push_back(sound);
        } catch (const std::bad_alloc&) {
            FreeSound(sound);
            *error = LoadError::NoMemory;
            return NoHandle;
        }
        return static_cast<Handle>(audio.sounds.size() - 1);
    };
    return LoadFromAssetFolders(path, NoHandle, load);
}

void PlaySound(Handle sound) {
    Sound* s = FindSound(sound);
    if (!s || s->mute) return;
    {
        DeviceLock lock;
        s->playing = false;
    }
    // The callback leaves a stopped sound alone, so the seek, which reads
    // the file, runs without holding up the audio.
    if (mpg123_seek(s->decoder, 0, SEEK_SET) < 0) {
        s->mute = true;
        return;
    }
    DeviceLock lock;
    s->yielded = false;
    s->playing = true;
}

int IsSoundPlaying(Handle sound) {
    const Sound* s = FindSound(sound);
    if (!s) return -1;
    DeviceLock lock;
    return s->playing ? 1 : 0;
}

void StopSound(Handle sound) {
    Sound* s = FindSound(sound);
    if (!s) return;
    DeviceLock lock;
    s->playing = false;
}

}  // namespace plat
