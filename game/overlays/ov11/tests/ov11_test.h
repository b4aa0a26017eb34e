// The fixture of overlay 11's script machine: GameTest with overlay 11 loaded
// (its signature words planted), pool words that name globals in a test area,
// and script contexts, frames and owner kinds built in guest memory.
#pragma once

#include <map>

#include "game/overlays/ov11/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov11test {
using namespace ov11;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::Convention, fentest::MemoryWatch,
    fentest::ZerosAt;
using CallRow = fentest::CallRow;
using ArgList = fentest::ArgList;

// Whether `address` lies in the test thread's stack (its top 32 KiB): a callee's argument that points into
// some caller frame whose exact place the test does not fix.
struct StackTopOf : fentest::GameTest {
    static constexpr u32 kTop = kStackTop; // the fixture keeps it to its tests
};
inline bool InStack(u32 address) { return address >= StackTopOf::kTop - 0x8000 && address < StackTopOf::kTop; }

class Ov11Test : public fentest::GameTest {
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
        const OverlaySignatureRow& row = kOverlaySignatures[11];
        for (int i = 0; i < row.count; i++)
            Plant32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    }

    // No store of the call to a field of either frame of context `ctx` is narrower than the field: a small
    // state or count over a small one shows no other way (a wider one, a frame copy, spoils a neighbour the
    // changes show).
    static void ExpectFrameWidths(MemoryWatch& watch, u32 ctx = kCtx) {
        static const std::map<u32, u32> widths = {{kFrStartMode, 2},
                                                  {kFrState, 2},
                                                  {kFrStartHalfArg, 2},
                                                  {kFrStartByteArg, 1},
                                                  {kFrCodeBase, 4},
                                                  {kFrScriptStart, 4},
                                                  {kFrPc, 4},
                                                  {kFrDataBase, 4},
                                                  {kFrSavedCodeBase, 4},
                                                  {kFrSavedScriptStart, 4},
                                                  {kFrReturnPc, 4},
                                                  {kFrSavedDataBase, 4},
                                                  {kFrInsnAddr, 4},
                                                  {kFrOperandAddr, 4},
                                                  {kFrOperandCount, 2},
                                                  {kFrWaitId, 2},
                                                  {kFrOwnerHalfArg, 2},
                                                  {kFrOwnerByteArg, 1},
                                                  {kFrMoveActive, 2},
                                                  {kFrWaitFrames, 2},
                                                  {kFrPassFlag, 2},
                                                  {kFrMoveSpeed, 4}};
        watch.ExpectFieldWidths(
            [ctx](u32 a) {
                for (u32 frame : {ctx + kCtxFrame, ctx + kCtxSavedFrame}) {
                    if (a < frame || a >= frame + kFrSize) continue;
                    const auto it = widths.find(a - frame);
                    if (it != widths.end()) return it->second;
                }
                return 0u;
            },
            true);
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

    // The bytes a frame reset leaves in the frame at `fr` (the fields it
    // keeps are not listed).
    static std::vector<ChangedBytes> FrameResetBytes(u32 fr) {
        return {At16(fr + kFrStartMode, 0xFFFF), At16(fr + kFrState, 0),         At16(fr + kFrStartHalfArg, 0xFFFF),
                At8(fr + kFrStartByteArg, 0xFF), ZerosAt(fr + kFrCodeBase, 12),  ZerosAt(fr + kFrSavedScriptStart, 8),
                At32(fr + kFrInsnAddr, 0),       At16(fr + kFrWaitId, 0xFFFF),   At16(fr + kFrOwnerHalfArg, 0),
                At8(fr + kFrOwnerByteArg, 0xFF), ZerosAt(fr + kFrMoveActive, 6), ZerosAt(fr + kFrMoveSpeed, 4),
                ZerosAt(fr + kFrLocals, 16)};
    }
    // What a start (or a halt) leaves in the running frame at `fr` besides
    // its reset: the mode, the state, the start arguments and the script.
    static std::vector<ChangedBytes> StartedFrameBytes(u32 fr, u32 mode, u32 state, u32 half, u32 byte, u32 code,
                                                       u32 pc, u32 data) {
        return {At16(fr + kFrStartMode, mode),
                At16(fr + kFrState, state),
                At16(fr + kFrStartHalfArg, half),
                At8(fr + kFrStartByteArg, byte),
                At32(fr + kFrCodeBase, code),
                At32(fr + kFrScriptStart, pc),
                At32(fr + kFrPc, pc),
                At32(fr + kFrDataBase, data),
                ZerosAt(fr + kFrSavedCodeBase, 16)};
    }
    // Lists joined into one (the rows of a diff).
    static std::vector<ChangedBytes> Join(std::initializer_list<std::vector<ChangedBytes>> parts) {
        std::vector<ChangedBytes> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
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
    void Ov11Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(11, address, std::move(action)); }

    // Puts the console's poison back over [address, address + n): a record
    // an earlier call or planting filled, read as nothing planted again.
    void Poison(u32 address, u32 n) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(address + i, fentest::PoisonByte(address + i));
    }

    // Forgets the calls the doubles saw; the doubles stay.
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

private:
    u32 nextGlobal_ = 0;
};

} // namespace ov11test
