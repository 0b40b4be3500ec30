// The music, decoded by libmpg123 from its file in memory inside SDL's
// audio callback: it costs its file (about 1 MB), not its decoded length.
// The decoder gives the stream's own rate and SDL converts it to the
// device's: libmpg123's own resampler works out a track's length in one
// step per frame its header claims, 18 s for a 665-byte file.
#include <SDL.h>
#include <mpg123.h>

#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/os/os.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

constexpr int Rate = 44100;   // the device's
constexpr int Channels = 2;
constexpr Uint16 CallbackFrames = 2048;
constexpr size_t FrameBytes = Channels * sizeof(int16_t);
// One MPEG-1 layer III frame: the most one decoder read returns.
constexpr size_t DecodeBytes = 1152 * FrameBytes;
// SDL 2's converter loses its place after a buffer whose output is not
// whole frames, a click each time (a tone 37-43 dB clean, not 55-74), so
// it is given whole periods of the two rates (32 kHz: 320 frames give
// 441), and the rest waits for the next read.
constexpr size_t MaxPeriodBytes = 320 * FrameBytes;
// Ten minutes at 320 kbit/s.
constexpr size_t MaxMp3Bytes = size_t{24} << 20;

struct Sound {
    std::string coming;   // the file, while it is on its way (a browser streams it)
    Bytes file;
    size_t at = 0;   // where the decoder reads next
    mpg123_handle* decoder = nullptr;
    long rate = 0;   // the stream's, which the decoder keeps
    size_t period = 0;   // bytes in which both rates have whole frames
    SDL_AudioStream* converter = nullptr;   // from that rate to the device's
    ~Sound()
    {
        mpg123_delete(decoder);
        SDL_FreeAudioStream(converter);
    }
};

// `playing` and the decoders are shared with the audio thread: change them
// only under DeviceLock (or with the device closed).
struct Audio {
    std::vector<std::unique_ptr<Sound>> sounds;
    Handle current = NoHandle;   // the one that plays, while `playing`
    bool playing = false;
    bool decoding = false;       // its decoder has more; else its converter drains
    // The callback's, between decoder and converter: a part period waits here.
    Uint8 decoded[MaxPeriodBytes + DecodeBytes];
    size_t pending = 0;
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

// One read of the decoder into the converter; false once there is no more:
// its end, an error, a stall, or a change of rate (a converter is made for
// one rate, and making another here would allocate on the audio thread).
bool Decode(Sound& s, int& idle)
{
    size_t got = 0;
    const int rc = mpg123_read(s.decoder, audio.decoded + audio.pending, DecodeBytes, &got);
    audio.pending += got;
    const size_t whole = audio.pending - audio.pending % s.period;
    if (whole > 0) {
        if (SDL_AudioStreamPut(s.converter, audio.decoded, int(whole)) != 0) return false;
        audio.pending -= whole;
        std::memmove(audio.decoded, audio.decoded + whole, audio.pending);
    }
    if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(s.decoder, &rate, &channels, &encoding) != MPG123_OK || rate != s.rate)
            return false;
    } else if (rc != MPG123_OK) {
        return false;
    }
    return got > 0 || ++idle <= 4;
}

void SDLCALL FillAudio(void*, Uint8* stream, int len)
{
    int have = 0;
    int idle = 0;   // reads that gave nothing: a stalled decoder must not hang the callback
    while (audio.playing && have < len) {
        Sound& s = *audio.sounds[size_t(audio.current)];
        const int got = SDL_AudioStreamGet(s.converter, stream + have, len - have);
        if (got > 0) {
            have += got;
        } else if (got < 0 || !audio.decoding) {
            audio.playing = false;
        } else if (!Decode(s, idle)) {
            // The last part period, and what the converter holds back for
            // its filter, still play.
            audio.decoding = false;
            if (audio.pending > 0) SDL_AudioStreamPut(s.converter, audio.decoded, int(audio.pending));
            audio.pending = 0;
            SDL_AudioStreamFlush(s.converter);
        }
    }
    // Muted, the music is still decoded, so it goes on from where it has got to.
    if (audio.muted) have = 0;
    std::memset(stream + have, 0, size_t(len - have));
}

bool OpenDevice()
{
    SDL_AudioSpec want{};
    want.freq = Rate;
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
// Every rate is allowed, so the decoder never resamples.
LoadError OpenDecoder(Sound& s)
{
    s.decoder = mpg123_new(nullptr, nullptr);
    if (!s.decoder) return LoadError::NoMemory;
    const long flags = MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2;
    bool ok = mpg123_param(s.decoder, MPG123_ADD_FLAGS, flags, 0) == MPG123_OK &&
              mpg123_format_none(s.decoder) == MPG123_OK;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; ok && i < count; ++i)
        ok = mpg123_format(s.decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    int channels = 0, encoding = 0;
    ok = ok && mpg123_replace_reader_handle(s.decoder, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
         mpg123_open_handle(s.decoder, &s) == MPG123_OK &&
         mpg123_getformat(s.decoder, &s.rate, &channels, &encoding) == MPG123_OK &&
         s.rate > 0 && channels == Channels && encoding == MPG123_ENC_SIGNED_16;
    if (!ok) return LoadError::NotMp3;
    s.period = size_t(s.rate / std::gcd(s.rate, long{Rate})) * FrameBytes;
    if (s.period > MaxPeriodBytes) return LoadError::NotMp3;   // no MPEG rate is
    s.converter = SDL_NewAudioStream(AUDIO_S16SYS, Channels, int(s.rate), AUDIO_S16SYS, Channels, Rate);
    return s.converter ? LoadError::None : LoadError::NoMemory;
}

// Read and opened once its file is in; a file that then fails is reported
// and stays silent, as one that failed at start does.
bool TakeArrived(Sound& s)
{
    if (s.coming.empty() || os::FileStillComing(s.coming)) return false;
    const std::string path = std::move(s.coming);
    s.coming.clear();
    auto forget = [&] {
        mpg123_delete(s.decoder);
        SDL_FreeAudioStream(s.converter);
        s.decoder = nullptr;
        s.converter = nullptr;
        s.at = 0;
    };
    auto load = [&](const std::string& full, size_t) {
        forget();
        LoadError error = os::ReadRegularFile(full, MaxMp3Bytes, s.file);
        return error == LoadError::None ? OpenDecoder(s) : error;
    };
    DeviceLock lock;
    if (LoadFromAssetFolders(path, 0, load)) return true;
    forget();
    return false;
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
        LoadError error = os::ReadRegularFile(full, MaxMp3Bytes, sound->file);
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
    if (!os::FileStillComing(path)) {
        LoadFromAssetFolders(path, 0, load);
        return handle;
    }
    std::unique_ptr<Sound> sound(new (std::nothrow) Sound);
    if (!sound) return NoHandle;
    sound->coming = path;
    DeviceLock lock;
    try {
        audio.sounds.push_back(std::move(sound));
    } catch (const std::bad_alloc&) {
        return NoHandle;
    }
    return static_cast<Handle>(audio.sounds.size() - 1);
}

void PlaySound(Handle sound)
{
    Sound* s = Find(sound);
    if (!s || (!s->decoder && !TakeArrived(*s))) return;
    DeviceLock lock;
    // From memory, so the seek costs nothing worth leaving the lock for.
    audio.playing = mpg123_seek(s->decoder, 0, SEEK_SET) >= 0;
    audio.decoding = audio.playing;
    audio.pending = 0;
    SDL_AudioStreamClear(s->converter);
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
