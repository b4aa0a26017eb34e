// The peer library's fixture: overlay 2 loaded, the library core's blocks
// (state block, link flags, stage block, socket word, socket configuration,
// generator block) planted behind the literal words that name them, the
// memory forwarders pointed at the system's real byte copy and fill, and the
// application's allocation and free routines as a bump allocator over an
// arena that records what it hands out and gets back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace peertest {
using namespace ov02test;

// The end of a Thumb routine whose case code a test stands in for, as its
// epilogue runs it: `locals` bytes dropped, the low registers of `saved`
// popped in order, then the pushed return address when it pushed LR (else
// back to LR). The saved registers must come back as the caller had them.
struct Epilogue {
    u32 locals, saved;
    bool pushedLr;
};
inline void FinishAs(const Epilogue& e) {
    u32* r = recomp.regs;
    r[fen::SP] += e.locals;
    for (int i = 0; i < 8; i++)
        if (e.saved >> i & 1) r[i] = RecompRead32(r[fen::SP]), r[fen::SP] += 4;
    if (!e.pushedLr) return fen::ReturnToLr();
    const u32 pc = RecompRead32(r[fen::SP]);
    r[fen::SP] += 4;
    fen::ReturnTo(pc);
}

class PeerTest : public Ov2Test {
protected:
    static constexpr u32 kCore = 0x02120000, kLinkFlags = 0x02120100, kStage = 0x02120140, kBlock8 = 0x02120160,
                         kBlock28 = 0x02120180, kAllocWord = 0x021201C0, kFreeWord = 0x021201C4,
                         kSocketWord = 0x021201C8, kSockCfg = 0x02120200, kStartupBlock = 0x02120240,
                         kReady = 0x02120280, kRandom = 0x021202C0, kPhaseBlock = 0x021202F0;
    // The stage callback the application registers (a main-program row of the test).
    static constexpr u32 kStageFn = 0x02390020;
    static constexpr u32 kInitialPeer = 0x0A000001, kBufferBytes = 0x600;
    // The application's routines (main-program rows of the test) and their arena.
    static constexpr u32 kAllocFn = 0x02390000, kFreeFn = 0x02390010, kArenaStart = 0x02140000;

    void SetUp() override {
        Ov2Test::SetUp();
        Fill(kCore, 0x400, 0xA9);
        for (u32 pool : {kStepCorePool, kReleaseCorePool, kInitCorePool, kErrorSetCorePool, kErrorGetCorePool})
            Plant32(pool, kCore);
        Plant32(kInitBlock8Pool, kBlock8), Plant32(kInitBlock28Pool, kBlock28);
        Plant32(kInitLinkFlagsPool, kLinkFlags), Plant32(kInitPeerAddressPool, kInitialPeer);
        Plant32(kStageBlockPool, kStage);
        Plant32(kStepSettingsOffsetPool, kTlibReqScanTries), Plant32(kStepStatusOffsetPool, kTlibReqStatus);
        Plant32(kStepBufferBytesPool, kBufferBytes);
        Plant32(kStepNeededWordPoolA, kAllocWord), Plant32(kStepNeededWordPoolB, kFreeWord);
        Plant32(kTlibAllocWordPool, kAllocWord), Plant32(kTlibFreeWordPool, kFreeWord);
        Plant32(kAllocWord, kAllocFn), Plant32(kFreeWord, kFreeFn);
        Plant32(kStepSocketPool, kSocketWord), Plant32(kSocketWord, ~0u);
        Plant32(kSocketCfgPool, kSockCfg), Plant32(kSocketStartupBlockPool, kStartupBlock);
        Plant32(kSocketReadyPool, kReady);
        Plant32(kRandomBlockPool, kRandom);
        // The stage notifier's block: no stage callback unless a test registers one.
        Plant32(0x02330594, kPhaseBlock), Plant32(kPhaseBlock + 4, 0);
        Plant32(kMemCopyRoutinePool, SysByteCopy_routine.address);
        Plant32(kMemFillRoutinePool, SysByteFill_routine.address);
        // The runtime's 64-bit multiply hook, as its contract states it (the
        // test registry holds only game rows).
        Double(HookMul64_routine.address, [] {
            u32* r = recomp.regs;
            const fen::u64 p = (fen::u64{r[1]} << 32 | r[0]) * (fen::u64{r[3]} << 32 | r[2]);
            r[0] = static_cast<u32>(p), r[1] = static_cast<u32>(p >> 32);
            fen::ReturnToLr();
        });
        // The runtime's 32-bit division hooks: quotient r0, remainder r1.
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        Double(HookDivU32_routine.address, [] {
            fentest::UnsignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        next_ = kArenaStart;
        BumpAllocator();
    }
    // The application's routines as a bump allocator (a test that replaced
    // them takes them back with this).
    void BumpAllocator() {
        Fake(kAllocFn, [this](u32* r) {
            allocated.push_back(r[0]);
            const u32 block = next_;
            next_ += (r[0] + 31) & ~31u;
            live[block] = r[0];
            return block;
        });
        Fake(kFreeFn, [this](u32* r) {
            freed.push_back(r[0]);
            live.erase(r[0]);
        });
    }

    // Connection layer A's block and words and the leave queue, for the real
    // TlibLinkEndWait: layer A in `state` (7: joined); the manager's leave
    // (overlay 0, a double) accepts, and `linkEndMessage` arrives on the
    // queue as the link's end sends it.
    static constexpr u32 kConnA = 0x02120400, kLeaveQueue = 0x02120480, kLeaveQueueBuffer = 0x021204A0;
    static constexpr u32 kConnAState = 0x18, kLinkEnded = 14;
    void UseLinkEnd(u32 state = 7) {
        Fill(kConnA, 0x40, 0);
        for (u32 pool : {0x02330BE8u, 0x02330AB4u, 0x02330A5Cu, 0x023309D8u, 0x02330B38u}) Plant32(pool, kConnA);
        Plant32(0x02330BEC, 0x2300), Plant32(0x02330BF0, 0);
        Plant32(0x02330230, kLeaveQueue);
        Call(SysMessageQueueInit_routine, {kLeaveQueue, kLeaveQueueBuffer, 4});
        Plant32(kConnA + kConnAState, state);
        Fake(ConnMgrSendCmd19_routine.address, [this](u32*) {
            GuestCall(SysMessageSend_routine.address, {kLeaveQueue, linkEndMessage, 0});
            return 3u;
        });
    }
    u32 linkEndMessage = kLinkEnded;

    // Registers a stage callback that notes the stages it is handed.
    void UseStageCallback() {
        Plant32(kPhaseBlock + 4, kStageFn);
        Fake(kStageFn, [this](u32* r) { stagesReported.push_back(r[0]); });
    }

    // The bump area handed out since `from` (a call's work blocks) as the call left it.
    fentest::ChangedBytes WorkBlocksSince(u32 from) { return {from, Bytes(from, next_ - from)}; }

    std::vector<u32> stagesReported;
    std::vector<u32> allocated, freed; // sizes asked for, blocks given back
    std::map<u32, u32> live;           // blocks handed out and not yet freed
    u32 next_ = 0;
};

} // namespace peertest
