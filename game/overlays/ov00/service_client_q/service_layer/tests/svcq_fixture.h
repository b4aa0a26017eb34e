// Service layer Q on a game console: overlay 0 loaded, the layer's global
// records, error record, allocator hooks, random state, entry tables and text
// buffers behind their literal words, a work area with room for the layer-R
// area, the glue's handle masks, and the kernel's tick on a stopped timer so
// that the tick is the overflow count the test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/tests/fixture/clib_numbers.h"
#include "game/tests/fixture/game_test.h"

namespace svcqlayertest {
using namespace ov00;
using fen::u64;

class SvcqLayerFixture : public fentest::WithClibNumbers<fentest::GameTest> {
protected:
    static constexpr u32 kQGlobals = 0x02110000, kGlobals = 0x02110010, kRequestGlobals = 0x02110020,
                         kHandleSetGlobals = 0x02110030, kAreaGlobals = 0x02110040, kBlockGlobals = 0x02110050,
                         kErrorRecord = 0x02110080, kAllocHooks = 0x02110090, kRandomState = 0x021100A0,
                         kTickState = 0x021100C0, kFixedBytes = 0x021100E0, kGlueWord = 0x021100F0,
                         kItemTable = 0x02112000, kEntryTableA = 0x02110100, kEntryTableB = 0x02110200,
                         kBufferA = 0x02110400, kBufferB = 0x02110500, kWork = 0x02120000, kLayerRBytes = 1600;
    // Values the image holds in the start routine's pool.
    static constexpr u32 kLiteral0 = 0x4C495430, kStatusRoutine = 0x02140000, kLayerRHalf = 0x5A5A;
    static constexpr u64 kMultiplier = 0x5851F42D4C957F2Dull;
    static constexpr u32 kIncrement = 0x14057B7F;
    static constexpr u32 kRequest = kWork + kSvcWorkAreaRequest, kHandleSet = kWork + kSvcWorkAreaHandleSet,
                         kContext = kWork + kSvcWorkAreaContext, kLayerR = kWork + kSvcWorkAreaLayerR,
                         kHolder = kWork + kSvcWorkAreaSessionHolder;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        for (u32 pool : {kSvcqGlobalsPoolStart, kSvcqGlobalsPoolMainStep, kSvcqGlobalsPoolStateSet,
                         kSvcqGlobalsPoolDocResultCheck, kSvcqGlobalsPoolFlag44Clear})
            Plant32(pool, kQGlobals);
        for (u32 pool : {kSvcGlobalsPoolGet, kSvcGlobalsPoolSet, kSvcGlobalsPoolSetWord416}) Plant32(pool, kGlobals);
        for (u32 pool : {kSvcqRequestGlobalsPoolInit, kSvcqRequestGlobalsPoolBegin, kSvcqRequestGlobalsPoolStep,
                         kSvcqRequestGlobalsPoolFail, kSvcqRequestGlobalsPoolIdle, kSvcqRequestGlobalsPoolDone,
                         kSvcqRequestGlobalsPoolComplete, kSvcqRequestGlobalsPoolEvent, kSvcqRequestGlobalsPoolStart,
                         kSvcqRequestGlobalsPoolPoll, kSvcqRequestGlobalsPoolSessionBegin})
            Plant32(pool, kRequestGlobals);
        for (u32 pool : {kSvcqHandleSetGlobalsPoolInit, kSvcqHandleSetGlobalsPoolEntryRecordGet})
            Plant32(pool, kHandleSetGlobals);
        Plant32(kSvcrAreaGlobalsPool, kAreaGlobals);
        Plant32(kSvcrAreaSizePool, kLayerRBytes);
        Plant32(kSvcrAreaHalf1552Pool, kLayerRHalf);
        for (u32 pool : {kSvcBlockGlobalsPoolSetUp, kSvcBlockGlobalsPoolB}) Plant32(pool, kBlockGlobals);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolGet, kSvcqErrorRecordPoolClass,
                         kSvcqErrorRecordPoolClear, kSvcqErrorRecordPoolPending})
            Plant32(pool, kErrorRecord);
        for (u32 pool : {kSvcqAllocHooksPoolAlloc, kSysgHookRecordPool}) Plant32(pool, kAllocHooks);
        for (u32 i = 0; i < kSvcWorkAreaLiteralCount; i++) Plant32(kSvcqStartLiteralsPool + 4 * i, kLiteral0 + i);
        Plant32(kSvcqStartBufferAPool, kBufferA);
        Plant32(kSvcqStartBufferBPool, kBufferB);
        Plant32(kSvcqStartStatusRoutinePool, kStatusRoutine);
        Plant32(kSvcqEntryTableAPool, kEntryTableA);
        Plant32(kSvcqEntryTableBPool, kEntryTableB);
        for (u32 pool : {kSvcqRandomStatePool, kSvcqRandomStateStorePool}) Plant32(pool, kRandomState);
        Plant32(kSvcqRandomMultiplierLowPool, static_cast<u32>(kMultiplier));
        Plant32(kSvcqRandomMultiplierHighPool, static_cast<u32>(kMultiplier >> 32));
        Plant32(kSvcqRandomIncrementPool, kIncrement);
        Plant32(kSysgGlueWordSetPool, kGlueWord);
        // The glue's handle masks.
        Plant32(kShHighGetMaskPool, 0x7FF), Plant32(kShHighSetMaskPool, 0x7FF);
        Plant32(kShFlagsGetMaskPool, 0x3F), Plant32(kShFlagsSetMaskPool, 0x3F);
        Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
        // The tick: timer 0 stopped, the overflow count as the test sets it.
        Fill(kTickState, 16, 0);
        Plant32(0x0207AED8, 0x04000100), Plant32(0x0207AEE0, kTickState), Plant32(0x0207AEDC, 0x0000FFFF);
        // The console's six fixed bytes, copied by the kernel's byte copy.
        PlantBytes(kFixedBytes, {0x11, 0x22, 0x33, 0xC4, 0xA5, 0xE6}); // the last three past a byte's sign
        Plant32(0x0207BA04, kFixedBytes);
        Plant32(0x0207BA00, SysByteCopy_routine.address);
        // Layer R's queue clear is not translated: a recording double (r0 only).
        Spy(SvcrQueueClear_routine.address);
        // The item table the context's set-up resets, empty.
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
    }

    // The C library's number conversion (clib_numbers.h) over tables of the fixture's own.
    static constexpr u32 kClibErrorWord = 0x02111180;
    void PlantNumberConversion() { PlantClibNumbers(0x02111000, 0x02111100, kClibErrorWord, 0x02140F00); }

    // The C library's formatter behind the kernel's formatted-output
    // forwarders, as (buffer, size, format, argument list); `body` writes the
    // text and returns its length.
    static constexpr u32 kFormatter = 0x02140E00;
    template <class Body>
    void PlantFormatter(Body body) {
        Plant32(0x0207914C, kFormatter);
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, std::move(body));
    }

    // The worker block's allocator and release (the glue's hooks) and the block it gives.
    static constexpr u32 kWorkerHeap = 0x02170000, kWorkerAllocate = 0x02140D00, kWorkerRelease = 0x02140D80;
    void SetTicks(u64 overflows) {
        Plant32(kTickState + 8, static_cast<u32>(overflows));
        Plant32(kTickState + 12, static_cast<u32>(overflows >> 32));
    }
    // A random state that needs no seeding.
    void PlantRandomState(u64 state) {
        Plant32(kRandomState, static_cast<u32>(state));
        Plant32(kRandomState + 4, static_cast<u32>(state >> 32));
        Plant32(kRandomState + 8, static_cast<u32>(kMultiplier));
        Plant32(kRandomState + 12, static_cast<u32>(kMultiplier >> 32));
        Plant32(kRandomState + 16, kIncrement);
        Plant32(kRandomState + 20, 0);
    }
    u64 RandomState() { return u64{Peek32(kRandomState + 4)} << 32 | Peek32(kRandomState); }
    // The generator's next state and its draw for n, as the test works it out.
    static u64 NextState(u64 s) { return s * kMultiplier + kIncrement; }
    static u32 Draw(u64 next, u32 n) {
        const u32 hi = static_cast<u32>(next >> 32);
        return n == 0 ? hi : static_cast<u32>((u64{hi} * n) >> 32);
    }

    void SetError(u32 code, u32 detail) {
        Plant32(kErrorRecord, code);
        Plant32(kErrorRecord + 4, detail);
    }

    // A handle of the glue: flag field F and the low word.
    void PlantHandle(u32 at, u32 flags, u32 low) {
        Plant32(at, flags << kShFlagShift);
        Plant32(at + 4, low);
        Plant32(at + 8, 0);
    }

    // Starts the service in kWork.
    void Start(u32 record, u32 x, u32 textA, u32 textB, u32 sizeA, u32 sizeB, u32 handles, u32 count) {
        Call(SvcqStart_routine, {kWork, record, x, textA}, {textB, sizeA, sizeB, handles, count});
    }
};

} // namespace svcqlayertest
