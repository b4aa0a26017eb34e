// Layer Q over the service client's real session routines: the client
// fixture's formatter, decimal conversion and encoder on the layer's records,
// the words of a session's begin, request text, console and identity fields
// and exchange start, the console record's fill (not translated) as a double,
// and thread creation as a double that gives the thread its id and runs no
// body.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"

namespace svcqlayertest {

class SvcqClientLayerFixture : public svcctest::SvcqFixture<SvcqLayerFixture> {
protected:
    static constexpr u32 kExchangeFlag = 0x02113700, kExchangeEntry = 0x021CF000, kRecordFill = 0x0211A000;
    // The session's words (the client fixture's), the station identity's
    // empty store, the console record's fill (not translated: a double that
    // fills its id text), the exchange's flag and entry words.
    void PlantSession(u32 sessionBytes) {
        UseSessionWords(sessionBytes);
        // The station identity's packed store, empty.
        UseIdentityStore(kRecordFill + 0x200);
        // (record, station identity) -> 1 with the console record filled, 0 failed.
        Fake(SvcqConsoleRecordFill_routine.address, [this](u32* r) {
            if (fillFails_) return 0u;
            Fill(r[0], 148, 0);
            PutText(r[0], "CONSOLE");
            if (onFill_) onFill_();
            return 1u;
        });
        W32(0x022DD344, kExchangeFlag);
        W32(0x022DD348, kExchangeEntry);
        // (thread, entry, argument, stack top; stack size, priority): the
        // created thread gets its id; the test runs no thread body.
        Fake(SysThreadCreate_routine.address, [this](u32* r) {
            creates_.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
            if (createsThread_) Plant32(r[0] + kSvcqThreadId, 7);
        });
        Spy(SysThreadWakeupDirect_routine.address);
    }
    // The identity request's record, globals, session parameters and texts.
    static constexpr u32 kIdRecord = 0x02180000, kIdRecordBytes = 5120, kIdGlobals = 0x02111C80,
                         kIdParams = 0x02111CA0, kIdUrl = 0x02111CC0, kIdMode = 0x02111D00, kStation = 0x02111D20,
                         kSsidFlag = 0x02111D40, kSysRecord = 0x02111D60, kCurrentThread = 0x02111D80,
                         kStore = 0x02111E00;
    static constexpr u32 kIdTag = 0x1D01, kIdReleaseTag = 0x1D02, kIdThreadEntry = 0x021CF100;
    // The identity request's words: its record's tag, size and thread, the
    // result copy's code limits, the session parameters of its preparation
    // and the identity fields' texts. The worker's routines allocate (the
    // record, then the session's blocks from the client fixture's heap) and
    // release.
    void PlantIdentityRequest(std::initializer_list<u32> allocators, std::initializer_list<u32> releases) {
        Plant32(kSvcqIdentityStartGlobalsPool, kIdGlobals);
        Fill(kIdGlobals, 12, 0);
        Plant32(kSvcqIdentityTagPool, kIdTag);
        Plant32(kSvcqIdentitySizePool, kIdRecordBytes);
        Plant32(kSvcqIdentityInitialCodePool, 0x4E57);
        Plant32(kSvcqIdentityThreadEntryPool, kIdThreadEntry);
        Plant32(kSvcqIdentityThreadArgPool, 0x7E57);
        Plant32(0x022DBF5C, kIdReleaseTag);
        // Codes kept from -1000 up to 1000, none negated.
        Plant32(0x022DC05C, 0xFFFFFC18), Plant32(0x022DC060, 1000), Plant32(0x022DC064, 0x7777);
        Plant32(0x022DC068, 1000);
        PlantString(kIdUrl, "http://id.example/a");
        const u32 words[7] = {kIdUrl, 0, 4096, 0, 0, 0, 0};
        for (u32 i = 0; i < 7; i++) Plant32(kIdParams + 4 * i, words[i]);
        Plant32(0x022DC164, kIdParams), Plant32(0x022DC170, kIdParams);
        PoolText(0x022DC168, "http://id.example/a");
        Plant32(0x022DC174, kStation);
        Plant32(0x022DC178, kSysRecord);
        Plant32(kSysRecord + 4, kCurrentThread);
        Plant32(kCurrentThread + 112, 20);
        UseIdentityStore(kStore);
        Plant32(0x022DCA4C, kIdMode);
        Fill(kIdMode, 20, 0);
        PoolText(0x022DCA50, "plain");
        PoolText(0x022DCA54, "mode");
        PoolText(0x022DCA58, "named");
        PoolText(0x022DCA5C, "nick");
        Plant32(0x022DCA60, kStation);
        Plant32(0x022DCA64, kSsidFlag);
        Plant32(kSsidFlag, 0);
        PoolText(0x022DCA68, "more");
        PoolText(0x022DCA6C, "extra");
        PoolText(0x022DCA70, "wide");
        for (u32 routine : allocators) {
            Fake(routine, [this](u32* r) {
                if (r[1] == kIdRecordBytes) {
                    EXPECT_EQ(r[0], kIdTag);
                    return kIdRecord;
                }
                const u32 block = heapNext; // the client fixture's heap
                heapNext = (heapNext + r[1] + 31) & ~31u;
                return block;
            });
        }
        for (u32 routine : releases) Spy(routine);
    }
    // A started identity request on `session`, as its start leaves it.
    void PlantIdentityRecord(u32 session, u32 alloc, u32 release) {
        Fill(kIdRecord, kIdRecordBytes, 0);
        Plant32(kIdGlobals + kSigRecord, kIdRecord);
        Plant32(kIdRecord + kSqiSession, session);
        Plant32(kIdRecord + kSqiParams + kSipAlloc, alloc);
        Plant32(kIdRecord + kSqiParams + kSipRelease, release);
    }
    // The state and outcome the identity thread leaves.
    void Outcome(u32 state, u32 code, const std::string& a, const std::string& b) {
        Plant32(kIdRecord + kSqiState, state);
        Plant32(kIdRecord + kSqiOutcome + kSioCode, code);
        PlantString(kIdRecord + kSqiOutcome + kSvcqWorkerReplyTextA, a);
        PlantString(kIdRecord + kSqiOutcome + kSvcqWorkerReplyTextB, b);
    }
    // The identity record's releases (through the record's release routine).
    std::vector<u32> RecordReleases(u32 release) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(release)) {
            if (c.r1 == kIdRecord) {
                EXPECT_EQ(c.r0, kIdReleaseTag);
                out.push_back(c.r1);
            }
        }
        return out;
    }
    // What the request's start and poll need on their way to the real
    // identity request: the glue's random record, the worker's block from
    // the glue's allocator hook, the worker's routines (start and poll pairs
    // alike), the session's and the identity request's words.
    static constexpr u32 kIdAlloc = 0x021CF200, kIdRelease = 0x021CF210;
    void PlantWorkerRequestPath() {
        Plant32(kSysgForward6BTargetPool, 0x02140C00);
        Returns(0x02140C00, 0);
        Returns(SysgHandleIsLocal_routine.address, 0);
        Spy(SysgRandomRecordInit_routine.address);
        PlantSession(7188);
        PlantIdentityRequest({kIdAlloc}, {kIdRelease});
        for (u32 pool : {kSvcqStartRoutineAPool, kSvcqPollRoutineAPool}) Plant32(pool, kIdAlloc);
        for (u32 pool : {kSvcqStartRoutineBPool, kSvcqPollRoutineBPool}) Plant32(pool, kIdRelease);
        Plant32(kSvcqWorkerBlockSizePool, 7200);
        Plant32(kAllocHooks + kSvcqAllocHooksAllocate, kWorkerAllocate);
        Plant32(kAllocHooks + kSvcqAllocHooksRelease, kWorkerRelease);
        Returns(kWorkerAllocate, kWorkerHeap);
        Spy(kWorkerRelease);
    }
    bool fillFails_ = false, createsThread_ = true;
    std::function<void()> onFill_;
    std::vector<std::vector<u32>> creates_;
};

} // namespace svcqlayertest
