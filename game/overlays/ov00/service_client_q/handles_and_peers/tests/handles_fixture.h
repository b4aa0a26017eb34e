// Layer Q's global records behind their literal words on a console with
// overlay 0 loaded: a work area with its context, the handle set and its
// globals, the block globals, the item table, the peer manager's peer-list
// globals, the glue's allocator and release hook and the upper library's
// memory hooks as recording doubles.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcqhtest {
using namespace ov00;

class SvcqTest : public fentest::GameTest {
protected:
    static constexpr u32 kWork = 0x02100000, kContext = kWork + kSvcWorkAreaContext,
                         kHolder = kWork + kSvcWorkAreaSessionHolder, kRequest = kWork + kSvcWorkAreaRequest,
                         kSet = kWork + kSvcWorkAreaHandleSet;
    static constexpr u32 kSvcqGlobals = 0x02110000, kRequestGlobals = 0x02110010, kHandleSetGlobals = 0x02110020,
                         kBlockGlobals = 0x02110040, kPeerSocketGlobals = 0x02110080, kPeerBufferGlobals = 0x021100A0,
                         kHookRecord = 0x021100F0, kSvcGlobals = 0x02110800, kErrorRecord = 0x02110810,
                         kItemTable = 0x02111000;
    // The glue's release hook and allocator (game data), as doubles.
    static constexpr u32 kReleaseHook = 0x02130000, kAllocator = 0x02130010;
    // The upper library's hook table and its allocate (size), free (block)
    // and reallocate (block, size) hooks.
    static constexpr u32 kULibHooks = 0x02117F00, kULibAllocHook = 0x02130200, kULibFreeHook = 0x02130210,
                         kULibReallocHook = 0x02130220, kReadinessTest = 0x02130230;
    // Blocks the allocator hands out, each behind the glue's 32-byte header.
    static constexpr u32 kArena = 0x02140000;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSvcqGlobalsPoolStart, kSvcqGlobals);
        for (u32 pool : {kSvcqRequestGlobalsPoolInit, kSvcqRequestGlobalsPoolFail, kSvcqRequestGlobalsPoolIdle})
            Plant32(pool, kRequestGlobals);
        for (u32 pool : {kSvcqHandleSetGlobalsPoolInit, kSvcqHandleSetGlobalsStepPool, kSvcqHandleSetGlobalsWalkPool})
            Plant32(pool, kHandleSetGlobals);
        for (u32 pool : {kSvcBlockGlobalsPoolSetUp, kSvcBlockGlobalsPoolB, kSvcBlockGlobalsArrayFreePool,
                         kSvcBlockGlobalsWalkSetPool, kSvcBlockGlobalsWalkClearPool})
            Plant32(pool, kBlockGlobals);
        for (u32 pool :
             {kSvcqPeerSocketGlobalsShutdownPool, kSvcqPeerSocketGlobalsOpenPool, kSvcqPeerSocketGlobalsReceivePool})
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
        // The upper library's memory hooks (the game's allocator, game data),
        // behind the library's real allocation wrappers.
        Plant32(kULibHookTablePool, kULibHooks);
        Fill(kULibHooks, 24, 0);
        Plant32(kULibHooks + kUhtAlloc, kULibAllocHook);
        Plant32(kULibHooks + kUhtFree, kULibFreeHook);
        Plant32(kULibHooks + kUhtRealloc, kULibReallocHook);
        for (u32 hook : {kULibAllocHook, kULibFreeHook, kULibReallocHook}) Spy(hook);
        // The upper library's readiness test behind the real veneer's word (it
        // lies outside the program): (socket) -> nonzero while bytes wait.
        Plant32(kUpReqVeneerTargetPool, kReadinessTest);
        Plant32(kSvcqGlobals + kSvcqGlobalsWorkArea, kWork);
        Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kSet);
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, 0xFFFFFFFF);
        // The shared context word (none) and the error record (clear).
        for (u32 pool : {kSvcGlobalsPoolGet, kSvcGlobalsPoolSet, kSvcGlobalsPoolSetWord416})
            Plant32(pool, kSvcGlobals);
        SetContext(0);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolGet, kSvcqErrorRecordPoolClass,
                         kSvcqErrorRecordPoolClear, kSvcqErrorRecordPoolPending})
            Plant32(pool, kErrorRecord);
        SetError(0, 0);
    }

    void SetContext(u32 context) { Plant32(kSvcGlobals + kSvcGlobalsContext, context); }
    void SetError(u32 code, u32 detail) {
        Plant32(kErrorRecord + kSvcqErrorRecordCode, code), Plant32(kErrorRecord + kSvcqErrorRecordDetail, detail);
    }
    u32 ErrorCode() { return Peek32(kErrorRecord + kSvcqErrorRecordCode); }
    u32 ErrorDetail() { return Peek32(kErrorRecord + kSvcqErrorRecordDetail); }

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

// The handle set over the glue's real handle routines (the kind read through
// the driver's forwarder, whose pool word names the glue's kind routine), a
// text-protocol session object in the holder word with its entries in a real
// entry table (the session's own look-ups, walk and fixed copy), the session
// layer's error record and the held clock.
class SvcqHandlesTest : public SvcqTest {
protected:
    // The handle set's job fields are stored at their widths: a state of 2 or a pass count of 0 over
    // its neighbours shows in the stores only.
    static void ExpectSetWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word : {kSvcqHandleSetState, kSvcqHandleSetCycles, kSvcqHandleSetStampLo, kSvcqHandleSetStampHi,
                             kSvcqHandleSetForceReceive, kSvcqHandleSetResult})
                if (a == kSet + word) return 4;
            for (u32 byte : {kSvcqHandleSetNext, kSvcqHandleSetChanged, kSvcqHandleSetPhase, kSvcqHandleSetPasses})
                if (a == kSet + byte) return 1;
            return 0;
        });
    }
    static constexpr u32 kSession = 0x02160000, kHandles = 0x02161000, kCaller = 0x02161400, kEntries = 0x02162000,
                         kTexts = 0x02168000;
    static constexpr u32 kDrvCmdForwardATargetPool = 0x022DB25C;
    // The routines the caller installs and the completion routines of the
    // game's pool words, as doubles; two on 64 KiB bounds, so a halfword read of their word reads 0.
    static constexpr u32 kDone = 0x02130100, kEntryRoutine = 0x02160000, kDropRoutine = 0x02130120,
                         kChangeRoutine = 0x02170000, kRequestAResult = 0x02130140, kRequestCResult = 0x02130150,
                         kKeyFormatter = 0x02130160, kHandleDescriber = 0x02130170;
    static constexpr u32 kTickRate = 64; // one tick per millisecond
    // The completion routine's argument, past a halfword: it is handed on whole.
    static constexpr u32 kDoneArg = 0x00D000D0;
    static constexpr u32 kFlagMark = kShFlagKind3Mark, kFlagA = kShFlagA, kFlagB = kShFlagB, kFlagC = kShFlagC;

    // The set's links every routine of it follows: the holder, the handle
    // array, the completion routine and its argument.
    void PlantSetLinks() {
        Plant32(kSet + kSvcqHandleSetHolder, kHolder);
        Plant32(kSet + kSvcqHandleSetArray, kHandles);
        Plant32(kSet + kSvcqHandleSetDone, kDone);
        Plant32(kSet + kSvcqHandleSetDoneArg, kDoneArg);
    }
    // The set with every other field distinct (`seed` apart per test file).
    void PlantDistinctSet(u32 seed) {
        PlantDistinct(kSet, kSvcqHandleSetBytes, seed);
        PlantSetLinks();
    }

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(kShHighGetMaskPool, 0x7FF), Plant32(kShHighSetMaskPool, 0x7FF);
        Plant32(kShFlagsGetMaskPool, 0x3F), Plant32(kShFlagsSetMaskPool, 0x3F);
        Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
        Plant32(kDrvCmdForwardATargetPool, SysgHandleKind_routine.address);
        Plant32(kSysgForward7TargetPool, kKeyFormatter);
        Plant32(kSvcqForwardFPool, kHandleDescriber);
        Plant32(0x022E2C70, kRequestGlobals); // SvcqCallerRecordGet's word
        Plant32(kRequest + kSvcqRequestCallerRecord, kCaller);
        Plant32(0x022E402C, kTickRate);
        Plant32(0x022E3B38, kRequestCResult), Plant32(0x022E432C, kRequestAResult);
        Plant32(kHolder, kSession);
        Fill(kSession, 1536, 0);
        PlantSetLinks();
        for (u32 a : {kDone, kEntryRoutine, kDropRoutine, kChangeRoutine, kRequestAResult, kRequestCResult}) Spy(a);
        // The key text of a kind-1 handle: "key" and its low word.
        Fake(kKeyFormatter, [this](u32* r) {
            EXPECT_EQ(r[3], kCaller) << "the owner";
            EXPECT_EQ(r[1], Peek32(kCaller + kSirCode));
            PlantString(r[2], "key" + std::to_string(Peek32(r[0] + kShLow)));
        });
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now, r[1] = nowHigh;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Fake(DocSetStatusText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            statusTexts.push_back(r[1]);
        });
        PlantEntryTable();
        // The session dismisses an entry the walk does not know (its request
        // records released, the cancel message sent first): it leaves the table.
        Fake(DocEntryReleaseRequests_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            EXPECT_EQ(r[2], 1u) << "the cancel message first";
            // The entry's record goes, and so does the entry; the later
            // entries' serials close the gap (the release walk's shift).
            dismissed.push_back(r[1]);
            for (u32 e : entries) {
                if (Peek32(e + kDocEntryId) != r[1] || Peek32(e + kDocEntryDetailA) == 0) continue;
                const u32 serial = Peek32(Peek32(e + kDocEntryDetailA) + kDocDetailFirst);
                Plant32(Bucket(r[1]) + kUlaCount, 0);
                for (u32 other : entries) {
                    const u32 a = Peek32(other + kDocEntryDetailA);
                    if (other != e && a != 0 &&
                        static_cast<s32>(Peek32(a + kDocDetailFirst)) > static_cast<s32>(serial))
                        Plant32(a + kDocDetailFirst, Peek32(a + kDocDetailFirst) - 1);
                }
            }
            std::erase_if(entries, [&](u32 e) { return Peek32(e + kDocEntryId) == r[1]; });
            Plant32(kSession + kDocSessionCount, static_cast<u32>(entries.size()));
            return 0u;
        });
        // The session's text buffer (not translated): (holder, buffer, bytes, count) -> 0 appended.
        Fake(DocTextAppendBytes_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            EXPECT_EQ(r[1], kSession + kDocSessionOutput);
            const std::vector<u8> bytes = Bytes(r[2], r[3]);
            output += std::string(bytes.begin(), bytes.end());
            return 0u;
        });
        Fake(DocAppendFormat_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            EXPECT_EQ(r[1], kSession + kDocSessionOutput);
            output += std::to_string(r[2]);
        });
        Spy(DocComposeMessageA_routine.address, [this](u32* r) { r[0] = composeResult; });
        Spy(DocComposeMessageC_routine.address, [this](u32* r) { r[0] = composeResult; });
    }

    // Handle i of the caller's array: kind and flags in F, the low word.
    static u32 H(u32 i) { return kHandles + kSysgHandleBytes * i; }
    void Handle(u32 i, u32 flags, u32 low) {
        Plant32(H(i), flags << kShFlagShift), Plant32(H(i) + kShLow, low), Plant32(H(i) + kShExtra, 0);
    }
    void Handles(std::initializer_list<std::pair<u32, u32>> handles) {
        u32 i = 0;
        for (auto [flags, low] : handles) Handle(i++, flags, low);
        Plant32(kSet + kSvcqHandleSetCount, i);
    }
    u32 F(u32 i) { return Peek32(H(i)) >> kShFlagShift; }
    u32 Low(u32 i) { return Peek32(H(i) + kShLow); }

    // The session's entry table: one bucket of one entry for each id modulo
    // kBucketCount, hashed, compared and walked by the session's own routines.
    static constexpr u32 kTable = 0x02166000, kBucketWords = 0x02166040, kBuckets = 0x02166200, kBucketCount = 64;
    static u32 Bucket(u32 id) { return kBuckets + 32 * (id % kBucketCount); }
    void PlantEntryTable() {
        Plant32(kSession + kDocSessionHash, kTable);
        Fill(kTable, kULibHashBytes, 0);
        Plant32(kTable + kUlhBuckets, kBucketWords);
        Plant32(kTable + kUlhBucketCount, kBucketCount);
        Plant32(kTable + kUlhHash, DocEntryHash_routine.address);
        Plant32(kTable + kUlhCompare, DocEntryCompare_routine.address);
        for (u32 i = 0; i < kBucketCount; i++) {
            Plant32(kBucketWords + 4 * i, Bucket(i));
            Fill(Bucket(i), kULibArrayBytes, 0);
            Plant32(Bucket(i) + kUlaCapacity, 1);
            Plant32(Bucket(i) + kUlaElementSize, kDocEntryBytes);
        }
        Spy(HookDivS32_routine.address, fentest::SignedDivide); // the bucket's modulo
    }
    // Takes every entry out of the table and the session's count.
    void ClearEntries() {
        for (u32 e : entries) Plant32(Bucket(Peek32(e + kDocEntryId)) + kUlaCount, 0);
        entries.clear();
        Plant32(kSession + kDocSessionCount, 0);
    }
    // Takes the entry out of the table; the session's count stays.
    void RemoveFromTable(u32 e) { Plant32(Bucket(Peek32(e + kDocEntryId)) + kUlaCount, 0); }

    // A session entry with detail record A (first word, the serial, `a`, 0:
    // none) and record B (first word `b`, status `bStatus`, 0: none).
    u32 AddEntry(u32 id, u32 a, u32 b = 0, u32 bStatus = 0) {
        const u32 e = kEntries + 0x100 * static_cast<u32>(entries.size() + dropped++);
        EXPECT_EQ(Peek32(Bucket(id) + kUlaCount), 0u) << "one entry to a bucket";
        Plant32(Bucket(id) + kUlaCount, 1);
        Plant32(Bucket(id) + kUlaData, e);
        Fill(e, 0x100, 0);
        Plant32(e + kDocEntryId, id);
        if (a) Plant32(e + kDocEntryDetailA, e + 0x40), Plant32(e + 0x40 + kDocDetailFirst, a);
        if (b)
            Plant32(e + kDocEntryDetailB, e + 0x80), Plant32(e + 0x80 + kDocDetailFirst, b),
                Plant32(e + 0x80 + kDocDetailStatus, bStatus);
        entries.push_back(e);
        Plant32(kSession + kDocSessionCount, static_cast<u32>(entries.size()));
        return e;
    }
    // An entry whose request record A carries the serial `position`: the
    // session finds an entry's position by that serial.
    u32 AddEntryAt(u32 position, u32 id) {
        const u32 e = AddEntry(id, 1);
        Plant32(e + 0x40 + kDocDetailFirst, position);
        return e;
    }
    u32 Set8(u32 field) { return Byte(kSet + field); }
    u32 Set32(u32 field) { return Peek32(kSet + field); }

    u32 now = 0, nowHigh = 0, composeResult = 0, dropped = 0;
    std::vector<u32> entries, statusTexts, dismissed;
    std::string output;
};

} // namespace svcqhtest
