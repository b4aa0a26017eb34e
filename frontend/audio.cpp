// Audio output over SDL's queued audio.
#include "frontend/audio.h"

#include <algorithm>
#include <cstdio>

bool OpenAudioOutput(AudioOutput& audio, Tessarin::SPU& spu) {
    audio.samples = std::make_unique<Tessarin::s16[]>(size_t(2) * kAudioPassFrames);

    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr;
    // No format changes allowed: SDL converts internally when the hardware differs.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &audio.obtained, 0);
    if (audio.device == 0) {
        std::fprintf(stderr, "Audio device could not be opened, running without sound: %s\n", SDL_GetError());
        return false;
    }
    spu.SetOutputRate(double(audio.obtained.freq));
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

void PumpAudioOutput(AudioOutput& audio, Tessarin::SPU& spu, bool fastForward) {
    if (audio.device == 0) return;
    int n = std::min(spu.OutputAvailable(), kAudioPassFrames);
    n = spu.ReadOutput(audio.samples.get(), n);
    if (n <= 0 || fastForward) return;
    // A quarter second of 16-bit stereo is the obtained rate in bytes; beyond
    // that the pass's frames are dropped so latency stays bounded.
    if (SDL_GetQueuedAudioSize(audio.device) < Tessarin::u32(audio.obtained.freq))
        SDL_QueueAudio(audio.device, audio.samples.get(), Tessarin::u32(n) * 4);
}

void CloseAudioOutput(AudioOutput& audio) {
    if (audio.device != 0) SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
    audio.samples.reset();
}
