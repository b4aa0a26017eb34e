// The fixture of overlay 11's script machine: GameTest with overlay 11 loaded
// (its signature words planted), pool words that name globals in a test area,
// and script contexts, frames and owner kinds built in guest memory.
#pragma once

#include "game/overlays/ov11/layout.h"
#include "game/overlays/ov11/tests/call_checks.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov11test {
using namespace ov11;

class Ov11Test : public WithCallChecks<fentest::GameTest> {
protected:
    // Test data lives here; tests keep their own records further up.
    static constexpr u32 kData = 0x02180000;
    static constexpr u32 kCtx = 0x02100000;       // a context
    static constexpr u32 kOwner = 0x02101000;     // its owner object
    static constexpr u32 kKind = 0x02101100;      // its owner kind record
    static constexpr u32 kCallbacks = 0x02300000; // callback doubles, 0x10 apart
    static constexpr u32 kGlobals = 0x02190000;   // the globals of planted pool words

    void SetUp() override {
        GameTest::SetUp();
        PoisonTestAreas();
        const OverlaySignatureRow& row = kOverlaySignatures[11];
        for (int i = 0; i < row.count; i++)
            Plant32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    }

    // A pool word holding the address of a fresh global in the test area; returns that address.
    u32 PlantPool(u32 pool) {
        const u32 global = kGlobals + 0x40 * nextGlobal_++;
        Plant32(pool, global);
        return global;
    }

    // Running (saved = false) or saved frame fields of the context at `ctx`.
    static u32 Fr(u32 ctx, bool saved = false) { return ctx + (saved ? kCtxSavedFrame : kCtxFrame); }
    s32 StateOf(u32 ctx, bool saved = false) { return static_cast<s16>(Peek16(Fr(ctx, saved) + kFrState)); }
    s32 ModeOf(u32 ctx, bool saved = false) { return static_cast<s16>(Peek16(Fr(ctx, saved) + kFrStartMode)); }
    void SetFrame(u32 ctx, bool saved, s32 mode, s32 state) {
        Put16(Fr(ctx, saved) + kFrStartMode, static_cast<u32>(mode));
        Put16(Fr(ctx, saved) + kFrState, static_cast<u32>(state));
    }

    // A context owned by kOwner of kind kKind, both frames reset, no callbacks.
    void MakeContext(u32 ctx = kCtx) {
        Fill(kKind, 0x50, 0);
        Call(ScriptContextInit_routine, {ctx});
        Plant32(ctx + kCtxOwnerKind, kKind);
        Plant32(ctx + kCtxOwner, kOwner);
    }

    // A recording double as the owner kind's callback at `slot`.
    u32 Callback(u32 slot, fentest::DoubleAction action = {}) {
        const u32 address = kCallbacks + slot * 0x10;
        Spy(address, std::move(action));
        Plant32(kKind + slot, address);
        return address;
    }

    // A recording double in place of a written overlay-11 routine (a test row
    // of overlay 11, so that it answers before the linked one).
    void Ov11Double(u32 address, fentest::DoubleAction action = {}) {
        RecompNative native = fentest::callLog.Recorder(address, std::move(action));
        ASSERT_NE(native, nullptr);
        AddRows({RegistryEntry{address, 0, 11, 0, 0, native}});
        recomp.directCallsViaRegistry = true;
    }

    // Forgets the calls the doubles saw; the doubles stay.
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

private:
    u32 nextGlobal_ = 0;
};

} // namespace ov11test
