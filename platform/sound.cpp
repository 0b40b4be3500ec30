// Sounds through SDL_mixer. Music is streamed from its file, which keeps an
// MP3 to a few kilobytes of memory instead of its whole decoded length.
#include <SDL.h>
#include <SDL_mixer.h>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

struct Sound {
    Mix_Music* music;  // streamed; the mixer plays one at a time
    Mix_Chunk* chunk;  // fallback for files the music decoders refuse
    int channel;       // chunk's channel while it may be playing, else -1
};
std::vector<Sound> sounds;
Handle playingMusic = NoHandle;
bool pausedBySuspend = false;

Sound* FindSound(Handle handle) {
    if (!rt.audio || handle < 0 || handle >= static_cast<Handle>(sounds.size())) return nullptr;
    return &sounds[static_cast<size_t>(handle)];
}

bool ChunkPlaying(const Sound& s) {
    return s.channel >= 0 && Mix_Playing(s.channel) && Mix_GetChunk(s.channel) == s.chunk;
}

}  // namespace

namespace detail {

// No audio device is not an error: the game simply runs silent.
void InitSound() {
    rt.audio = false;
    QuietStderr quiet;  // ALSA reports a missing sound card on stderr
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rt.audio = true;
}

void ShutdownSound() {
    if (rt.audio) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    for (Sound& s : sounds) {
        if (s.music) Mix_FreeMusic(s.music);
        if (s.chunk) Mix_FreeChunk(s.chunk);
    }
    std::vector<Sound>().swap(sounds);
    playingMusic = NoHandle;
    pausedBySuspend = false;
    if (rt.audio) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    rt.audio = false;
}

void PauseSound() {
    if (!rt.audio || pausedBySuspend) return;
    Mix_PauseMusic();
    Mix_Pause(-1);
    pausedBySuspend = true;
}

void ResumeSound() {
    if (!rt.audio || !pausedBySuspend) return;
    Mix_ResumeMusic();
    Mix_Resume(-1);
    pausedBySuspend = false;
}

}  // namespace detail

Handle LoadSound(const char* path, int /*buffers*/) {
    if (!rt.audio || !path) return NoHandle;
    Sound s{nullptr, nullptr, -1};
    {
        QuietStderr quiet;
        s.music = Mix_LoadMUS(path);
        if (!s.music) s.chunk = Mix_LoadWAV(path);
    }
    if (!s.music && !s.chunk) return NoHandle;
    sounds.push_back(s);
    return static_cast<Handle>(sounds.size() - 1);
}

void PlaySound(Handle sound) {
    Sound* s = FindSound(sound);
    if (!s) return;
    if (s->music) {
        if (Mix_PlayMusic(s->music, 0) == 0) playingMusic = sound;
    } else {
        if (ChunkPlaying(*s)) Mix_HaltChannel(s->channel);
        s->channel = Mix_PlayChannel(-1, s->chunk, 0);
    }
}

int IsSoundPlaying(Handle sound) {
    const Sound* s = FindSound(sound);
    if (!s) return -1;
    if (s->music) return playingMusic == sound && Mix_PlayingMusic() ? 1 : 0;
    return ChunkPlaying(*s) ? 1 : 0;
}

void StopSound(Handle sound) {
    Sound* s = FindSound(sound);
    if (!s) return;
    if (s->music) {
        if (playingMusic == sound && Mix_PlayingMusic()) Mix_HaltMusic();
        playingMusic = NoHandle;
    } else if (ChunkPlaying(*s)) {
        Mix_HaltChannel(s->channel);
        s->channel = -1;
    }
}

}  // namespace plat
