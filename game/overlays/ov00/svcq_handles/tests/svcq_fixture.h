// Layer Q's global records behind their literal words on a console with
// overlay 0 loaded: a work area with its context, the handle set and its
// globals, the block globals, the item table, the peer manager's peer-list
// globals, and the glue's allocator and release hook as recording doubles.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcqtest {
using namespace ov00;

class SvcqTest : public fentest::GameTest {
protected:
    static constexpr u32 kWork = 0x02100000, kContext = kWork + kSvcWorkAreaContext,
                         kHolder = kWork + kSvcWorkAreaHolder, kRequest = kWork + kSvcWorkAreaRequest,
                         kSet = kWork + kSvcWorkAreaHandleSet;
    static constexpr u32 kSvcqGlobals = 0x02110000, kRequestGlobals = 0x02110010, kHandleSetGlobals = 0x02110020,
                         kBlockGlobals = 0x02110040, kPeerSocketGlobals = 0x02110080,
                         kPeerBufferGlobals = 0x021100A0, kHookRecord = 0x021100F0, kItemTable = 0x02111000;
    // The glue's release hook and allocator (game data), as doubles.
    static constexpr u32 kReleaseHook = 0x02130000, kAllocator = 0x02130010;
    // Blocks the allocator hands out, each behind the glue's 32-byte header.
    static constexpr u32 kArena = 0x02140000;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSvcqGlobalsPool, kSvcqGlobals);
        Plant32(kSvcqRequestGlobalsPool, kRequestGlobals);
        for (u32 pool : {kSvcqHandleSetGlobalsPool, kSvcqHandleSetGlobalsStepPool, kSvcqHandleSetGlobalsWalkPool})
            Plant32(pool, kHandleSetGlobals);
        for (u32 pool : {kSvcBlockGlobalsPool, kSvcBlockGlobalsTeardownPool, kSvcBlockGlobalsArrayFreePool,
                         kSvcBlockGlobalsWalkSetPool, kSvcBlockGlobalsWalkClearPool})
            Plant32(pool, kBlockGlobals);
        for (u32 pool : {kSvcqPeerSocketGlobalsShutdownPool, kSvcqPeerSocketGlobalsOpenPool,
                         kSvcqPeerSocketGlobalsReceivePool})
            Plant32(pool, kPeerSocketGlobals);
        for (u32 pool : {kSvcqPeerBufferGlobalsShutdownPool, kSvcqPeerBufferGlobalsReceivePool})
            Plant32(pool, kPeerBufferGlobals);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Plant32(kSysgHookRecordPool, kHookRecord);
        Plant32(kHookRecord, kReleaseHook);
        Plant32(kSysgAllocTargetPool, kAllocator);
        Spy(kReleaseHook);
        Fake(kAllocator, [this](u32* r) { return Allocate(r[1]); });
        Plant32(kSvcqGlobals + kSvcqGlobalsWorkArea, kWork);
        Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsSet, kSet);
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, 0xFFFFFFFF);
    }

    // A block of `size` bytes as the glue's allocator gives it (0 once
    // `allocFails` is set): header word 4 holds the size.
    u32 Allocate(u32 size) {
        if (allocFails) return 0;
        const u32 header = nextBlock;
        nextBlock += kSysgBlockHeaderBytes + ((size + 31) & ~31u);
        Plant32(header + kSysgHeaderSize, size);
        return header + kSysgBlockHeaderBytes;
    }
    // The blocks handed to the release hook, by payload address; each call
    // is checked against the hook's contract (kind, header, whole size).
    std::vector<u32> Released(u32 kind) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kReleaseHook)) {
            EXPECT_EQ(c.r2, Peek32(c.r1 + kSysgHeaderSize) + kSysgBlockHeaderBytes) << "whole block size";
            if (c.r0 == kind) out.push_back(c.r1 + kSysgBlockHeaderBytes);
        }
        return out;
    }
    u32 Byte(u32 a) { return nds->ARM9Read8(a); }
    u32 Half(u32 a) { return nds->ARM9Read16(a); }

    bool allocFails = false;
    u32 nextBlock = kArena;
};

} // namespace svcqtest
