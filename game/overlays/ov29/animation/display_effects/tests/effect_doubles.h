// The effect routines' surroundings: overlay 10 loaded with its effect
// definition table (the real anchor lookup reads it) and its effect records
// (the real running test reads them), and a double of the effect-on-entity
// service that answers as its contract says and keeps the calls it saw.
#pragma once

#include <vector>

#include "game/tests/fixture/display_effects.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace effect_doubles {
using namespace ov29test;

// PlayEntityEffect's arguments: r0-r3 and its four stack words.
struct Played {
    u32 entity, id, wait, anchor, settle, force, direction, params;
    bool operator==(const Played&) const = default;
};

class EffectTest : public ModeStateTest {
public:
    static constexpr u32 kAnchorLookup = Ov10RecordByte25_routine.address;
    static constexpr u32 kPlay = PlayEntityEffect_routine.address;
    static constexpr u32 kHandle = 0x0000153A;
    static constexpr u32 kDefTablePool = 0x022BFEB0, kDefTable = 0x02160000, kDefIds = 0x800;

    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        PlantOverlaySignature(10);
        for (u32 pool : fxtest::kSystemPools) Plant32(pool, fxtest::kSystemVar);
        Plant32(fxtest::kSystemVar, fxtest::kSystem);
        for (u32 i = 0; i < 32; i++) Plant32(fxtest::RecAt(i) + 12, ~0u);
        // The definition table: a negative anchor byte per id, so that only
        // its low byte can match.
        Plant32(kDefTablePool, kDefTable);
        for (u32 id = 0; id < kDefIds; id++) Put8(kDefTable + 28 * id + 25, Anchor(id));
        Ov29Fake(kPlay, [this](u32* r) {
            played.push_back(
                {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)});
            return r[2] != 0 ? ~0u : kHandle; // a waited-for effect answers -1
        });
    }
    static u32 Anchor(u32 id) { return 0x80u | (id & 0x7F); }
    // An effect record of overlay 10 holding `handle`, running or ended.
    // It holds no resource of its own: its stop gives nothing back.
    void Running(u32 index, u32 handle, bool running = true) {
        Plant32(fxtest::RecAt(index) + 12, handle);
        Put8(fxtest::RecAt(index) + 96, running ? 0 : 1);
        Plant32(fxtest::RecAt(index) + 8, 0); // kind 0, not a file animation
        Put16(fxtest::RecAt(index) + 100, 0); // no resource handle
    }

    std::vector<Played> played;
};

} // namespace effect_doubles
