// Audio output: the sound unit's output ring played through SDL's queued
// audio (48,000 Hz, signed 16-bit stereo, no callback). The main loop moves
// whatever the ring holds into SDL's queue once per pass; SDL's own thread
// plays it.
#pragma once

#include <memory>

#include <SDL.h>

#include "core/spu.h"

// Frames one pass can move; also the size of the staging buffer.
constexpr int kAudioPassFrames = 24000;

struct AudioOutput {
    SDL_AudioDeviceID device = 0; // 0: no device, the program runs silently
    SDL_AudioSpec obtained{};
    std::unique_ptr<Tessarin::s16[]> samples; // kAudioPassFrames stereo frames
};

// Opens the default playback device and points the sound unit's resampler at
// its rate. SDL's audio subsystem must be initialised. Returns false (and
// leaves the device 0) when no device could be opened.
bool OpenAudioOutput(AudioOutput& audio, Tessarin::SPU& spu);

// One main-loop pass: drains the ring and queues the frames, unless
// fast-forward is on or a quarter second is already queued, in which case
// they are dropped.
void PumpAudioOutput(AudioOutput& audio, Tessarin::SPU& spu, bool fastForward);

// Closes the device (SDL_Quit would too) and frees the staging buffer.
void CloseAudioOutput(AudioOutput& audio);
