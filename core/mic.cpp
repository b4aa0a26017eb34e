// Microphone input ring and its users.
#include "core/mic.h"

#include <algorithm>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

void clearRing(MicInput& mic) {
    std::memset(mic.ring, 0, sizeof(mic.ring));
    mic.writePos = 0;
    mic.readPos = 0;
    mic.available = 0;
}

void dropAllUsers(MicInput& mic) {
    if (!mic.activeUsers) return;
    mic.activeUsers = 0;
    mic.autoStopMask = 0;
    std::fill(std::begin(mic.idleTimers), std::end(mic.idleTimers), 0u);
    PlatformMicStop(mic.nds.userData);
}

} // namespace

void MicStart(MicInput& mic, u32 user) {
    if (user >= kMicUserCount) return;
    u8 bit = u8(1u << user);
    // The touch controller starts a conversion for every sample it wants, so
    // only its use times out; the DSi paths stay on until stopped.
    if (user == kMicUserTsc)
        mic.autoStopMask |= bit;
    else
        mic.autoStopMask &= u8(~bit);
    mic.idleTimers[user] = 0;

    if (mic.activeUsers & bit) return;
    if (!mic.activeUsers) {
        clearRing(mic);
        PlatformMicStart(mic.nds.userData);
    }
    mic.activeUsers |= bit;
}

void MicResetUser(MicInput& mic, u32 user) {
    if (user >= kMicUserCount) return;
    u8 bit = u8(1u << user);
    if (!(mic.activeUsers & bit)) return;
    mic.autoStopMask |= bit;
    mic.idleTimers[user] = 0;
}

void MicStop(MicInput& mic, u32 user) {
    if (user >= kMicUserCount) return;
    u8 bit = u8(1u << user);
    if (!(mic.activeUsers & bit) || !(mic.autoStopMask & bit)) return;
    mic.activeUsers &= u8(~bit);
    mic.autoStopMask &= u8(~bit);
    mic.idleTimers[user] = 0;
    if (!mic.activeUsers) PlatformMicStop(mic.nds.userData);
}

s16 MicCurrentSample(const MicInput& mic) { return mic.activeUsers ? mic.currentSample : 0; }

void MicRefill(MicInput& mic) {
    // Up to two deliveries: to the ring's end, then from its start.
    u32 wanted = 1536;
    while (wanted) {
        u32 chunk = std::min(wanted, kMicRingSize - mic.writePos);
        int delivered = PlatformMicReadInput(&mic.ring[mic.writePos], int(chunk), mic.nds.userData);
        if (delivered <= 0) break;
        u32 count = std::min(u32(delivered), chunk);
        mic.available += count;
        mic.writePos = (mic.writePos + count) % kMicRingSize;
        wanted -= count;
        if (count < chunk) break;
    }
}

void MicAdvance(MicInput& mic, u32 cycles) {
    if (!mic.activeUsers) {
        mic.accumulator = 0;
        return;
    }

    mic.accumulator += cycles;
    while (mic.accumulator >= kMicSamplePeriod) {
        mic.accumulator -= kMicSamplePeriod;
        if (mic.available <= 511) MicRefill(mic);
        if (mic.available) {
            mic.currentSample = mic.ring[mic.readPos];
            mic.readPos = (mic.readPos + 1) % kMicRingSize;
            mic.available--;
        }
    }

    for (u32 user = 0; user < kMicUserCount; user++) {
        u8 bit = u8(1u << user);
        mic.idleTimers[user] += cycles;
        if (mic.idleTimers[user] > kMicIdleLimit && (mic.activeUsers & bit) && (mic.autoStopMask & bit)) {
            mic.activeUsers &= u8(~bit);
            mic.autoStopMask &= u8(~bit);
            mic.idleTimers[user] = 0;
            if (!mic.activeUsers) PlatformMicStop(mic.nds.userData);
        }
    }
}

void MicReset(MicInput& mic) {
    dropAllUsers(mic);
    mic.accumulator = 0;
    mic.currentSample = 0;
    mic.autoStopMask = 0;
    std::fill(std::begin(mic.idleTimers), std::end(mic.idleTimers), 0u);
    clearRing(mic);
}

void MicStopAll(MicInput& mic) { dropAllUsers(mic); }

void MicDoSavestate(MicInput& mic, Savestate* state) {
    SavestateSection(state, "MIC.");
    state->Var(mic.activeUsers);
    state->Var(mic.accumulator);
    state->Var(mic.currentSample);
    state->Var(mic.autoStopMask);
    SavestateBytes(state, mic.idleTimers, sizeof(mic.idleTimers));

    if (!state->saving) {
        clearRing(mic);
        if (mic.activeUsers)
            PlatformMicStart(mic.nds.userData);
        else
            PlatformMicStop(mic.nds.userData);
    }
}

} // namespace Tessarin
