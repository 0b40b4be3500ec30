// Sounds: MP3s decoded by libmpg123 straight from their files inside SDL's
// audio callback, so a song costs one decoder's state instead of its whole
// decoded length. Every sound is decoded to the device's one format (mpg123
// resamples other rates and doubles mono), and the playing ones are summed.
#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

constexpr long Rate = 44100;
constexpr int Channels = 2;
constexpr Uint16 CallbackFrames = 2048;

// Decoders and flags are shared with the audio thread: change them only
// under DeviceLock (or with the device closed).
struct Sound {
    mpg123_handle* decoder;
    bool playing;
};
std::vector<Sound> sounds;
std::vector<int16_t> scratch;  // one sound's share of a callback
SDL_AudioDeviceID device = 0;
bool subsystem = false;
bool suspended = false;

class DeviceLock {
public:
    DeviceLock() { if (device) SDL_LockAudioDevice(device); }
    ~DeviceLock() { if (device) SDL_UnlockAudioDevice(device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

Sound* FindSound(Handle handle) {
    if (!rt.audio || handle < 0 || handle >= static_cast<Handle>(sounds.size())) return nullptr;
    return &sounds[static_cast<size_t>(handle)];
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
        if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT))
            s.playing = false;
        else if (got == 0 && ++idle > 4)
            s.playing = false;
    }
    // mpg123 hands out whole samples, but never let a stray byte through.
    have -= have % sizeof(int16_t);
    std::memset(dst + have, 0, want - have);
}

void SDLCALL FillAudio(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    size_t left = static_cast<size_t>(len) / sizeof(int16_t);
    std::memset(stream, 0, static_cast<size_t>(len));
    while (left > 0 && !scratch.empty()) {
        const size_t n = std::min(left, scratch.size());
        for (Sound& s : sounds) {
            if (!s.playing) continue;
            Decode(s, scratch.data(), n);
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<int16_t>(std::clamp(out[i] + scratch[i], -32768, 32767));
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
    QuietStderr quiet;  // ALSA reports a missing sound card on stderr
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) return false;
    // Devices open paused, so the callback cannot yet see the buffer change.
    scratch.assign(have.size / sizeof(int16_t), 0);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void CloseDevice() {
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
}

// Opens the file and decodes up to its first frame, so that a file with no
// MP3 in it fails here and not in the middle of a game.
mpg123_handle* OpenDecoder(const char* path) {
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return nullptr;
    long rate = 0;
    int channels = 0, encoding = 0;
    const bool ok = mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0) == MPG123_OK &&
                    mpg123_format_none(mh) == MPG123_OK &&
                    mpg123_format(mh, Rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                    mpg123_open(mh, path) == MPG123_OK &&
                    mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK &&
                    rate == Rate && channels == Channels && encoding == MPG123_ENC_SIGNED_16;
    if (!ok) {
        mpg123_delete(mh);  // also closes the file
        return nullptr;
    }
    return mh;
}

}  // namespace

namespace detail {

// No audio device is not an error: the game simply runs silent.
void InitSound() {
    rt.audio = false;
    suspended = false;
    if (mpg123_init() != MPG123_OK) return;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    }
    if (!OpenDevice()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    subsystem = true;
    rt.audio = true;
}

void ShutdownSound() {
    CloseDevice();
    for (Sound& s : sounds) mpg123_delete(s.decoder);
    std::vector<Sound>().swap(sounds);
    std::vector<int16_t>().swap(scratch);
    suspended = false;
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem = false;
    rt.audio = false;
}

// A paused SDL 2 device still wakes its thread for every buffer, so while the
// window is away the device is closed; the decoders keep their places.
void PauseSound() {
    if (!rt.audio || suspended) return;
    CloseDevice();
    suspended = true;
}

void ResumeSound() {
    if (!suspended) return;
    suspended = false;
    if (OpenDevice()) return;
    // The device is gone for good: from now on the game runs as if it had
    // started without one, and stops asking about its music.
    for (Sound& s : sounds) s.playing = false;
    rt.audio = false;
}

}  // namespace detail

Handle LoadSound(const char* path, int /*buffers*/) {
    if (!rt.audio || !path) return NoHandle;
    mpg123_handle* mh = OpenDecoder(path);
    if (!mh) return NoHandle;
    DeviceLock lock;  // the callback walks the list
    sounds.push_back(Sound{mh, false});
    return static_cast<Handle>(sounds.size() - 1);
}

void PlaySound(Handle sound) {
    Sound* s = FindSound(sound);
    if (!s) return;
    DeviceLock lock;
    s->playing = mpg123_seek(s->decoder, 0, SEEK_SET) >= 0;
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
