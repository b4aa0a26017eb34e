// WaitEffectsDone and the frame waits run for real: the plain frame step
// over the co-task scheduler's yield (a recorded double that counts the
// frames and runs a test's per-frame work), overlay 10's effect records with
// no effect running (every handle free, so that a wait for one ends at
// once), the running test and the settle step of overlay 10 (not
// translated) answering by their contracts, the effect flag byte clear and
// the shown level 1 at 256, so that the wait has no ramp to make
// (UseIdleEffects: all of this but the frame step).
#pragma once

#include <functional>

#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"
#include "game/overlays/ov29/layout.h"

namespace ov29waits {
using fen::u32;

template <class Self>
class WithEffectWaits {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kWaitFrameFlags = 0x0229F200, kWaitFxSystemVar = 0x0229F210, kWaitEffectFlag = 0x0229F214,
                         kWaitLevelRecord = 0x0229F220, kWaitShownVar = 0x0229F230, kWaitShownLevels = 0x0229F240,
                         kWaitFxSystem = 0x0229B000;
    static constexpr u32 kRunning = Ov10EffectsRunning_routine.address, kSettle = Ov10EffectsSettle_routine.address,
                         kYield = CoTaskYield_routine.address;

    void UseEffectWaits() {
        self().Fill(kWaitFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) self().Plant32(pool, kWaitFrameFlags);
        self().Ov29Fake(kYield, [this](u32*) {
            frames++;
            if (onFrame) onFrame();
        });
        UseIdleEffects();
    }
    // Overlay 10's side alone, for fixtures that keep their own frame step.
    void UseIdleEffects() {
        self().PlantOverlaySignature(10);
        self().Plant32(0x022BE9E4, kWaitFxSystemVar);
        self().Plant32(0x022BF960, kWaitFxSystemVar);
        self().Plant32(kWaitFxSystemVar, kWaitFxSystem);
        for (u32 i = 0; i < ov10::kFxRecords; i++) {
            self().Plant32(kWaitFxSystem + ov10::kFxRecordBytes * i + ov10::kFxHandle, 0xFFFFFFFE);
            self().Put8(kWaitFxSystem + ov10::kFxRecordBytes * i + ov10::kFxNoWait, 0);
        }
        // Ov10EffectsRunning(group 0 or 1, kind 0 or 1): nothing runs.
        self().Ov29Fake(kRunning, [](u32* r) {
            EXPECT_LE(r[0], 1u) << "an effect group";
            EXPECT_LE(r[1], 1u) << "a kind";
            return 0u;
        });
        // Ov10EffectsSettle(): its result is not used.
        self().Ov29Double(kSettle);
        self().Plant32(0x022E3A3C, kWaitEffectFlag);
        self().Put8(kWaitEffectFlag, 0);
        for (u32 pool : {0x022ED0D0u, 0x022ED0F0u}) self().Plant32(pool, kWaitLevelRecord);
        self().Fill(kWaitLevelRecord, 8, 0);
        for (u32 pool : {0x022DE5ECu, 0x022DE604u}) self().Plant32(pool, kWaitShownVar);
        self().Plant32(kWaitShownVar, kWaitShownLevels);
        self().Fill(kWaitShownLevels, 16, 0);
        self().Put16(kWaitShownLevels + 4, 256);
    }
    // The groups WaitEffectsDone waited for since the last ForgetCalls: the
    // group asked of the running test first in each wait.
    std::vector<u32> WaitedGroups() {
        std::vector<u32> out;
        for (const auto& c : self().CallsTo(kRunning))
            if (c.r1 == 0) out.push_back(c.r0);
        return out;
    }

    u32 frames = 0;
    std::function<void()> onFrame;
};

} // namespace ov29waits
