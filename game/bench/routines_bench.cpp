// Three translated routines of different shapes against ARM renderings of
// them run by the ARM9 interpreter, on the same inputs: a byte loop of the C
// library (StrLength), straight-line soft float (FloatFromInt) and a walk over
// the game state's records (GameRecCountId).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/nds.h"
#include "game/declarations/main.h"
#include "game/main/state/layout.h"
#include "routines_guest_symbols.h"
#include "runtime/runtime.h"

extern const unsigned char kBenchGuest[];
extern const std::size_t kBenchGuest_size;

namespace {

using namespace Tessarin;

constexpr u32 kStop = 0x02000400; // return address: where the interpreter stops
constexpr u32 kString = 0x02100000;
constexpr u32 kStringBytes = 64;
constexpr u32 kGameState = 0x02190000, kRecords = 0x021A0000;
constexpr u32 kRecordId = 0x2A;

void Poke32(NDS& nds, u32 a, u32 v) { std::memcpy(nds.mainRam + (a & 0x3FFFFF), &v, 4); }

std::unique_ptr<NDS> MakeConsole() {
    auto nds = std::make_unique<NDS>(NdsArgs{});
    nds->Reset();
    std::memcpy(nds->mainRam + (kBench_str_length & 0x3FFFFF), kBenchGuest, kBenchGuest_size);
    for (u32 i = 0; i < kStringBytes; i++) nds->mainRam[(kString & 0x3FFFFF) + i] = 'a' + i % 26;
    nds->mainRam[(kString & 0x3FFFFF) + kStringBytes] = 0;
    // The game state through its pool word, as both renderings reach it.
    const u32 holder = 0x02180000;
    Poke32(*nds, gamestate::kGameStatePool, holder);
    Poke32(*nds, holder, kGameState);
    Poke32(*nds, kGameState + gamestate::kCurrentArray, kRecords);
    for (u32 i = 0; i < gamestate::kArrayRecords; i++) {
        const u16 id = i % 3 == 0 ? kRecordId : static_cast<u16>(i);
        std::memcpy(nds->mainRam + ((kRecords + i * gamestate::kGameRecBytes + gamestate::kGameRecId) & 0x3FFFFF),
                    &id, 2);
    }
    RecompAttach(*nds, nds->arm9);
    nds->arm9Target = ~0ull;
    nds->arm9.CPSR = 0xDF;
    return nds;
}

// One call with r0 = arg; the answer in r0.
u32 Interpret(NDS& nds, u32 address, u32 arg) {
    nds.arm9.R[0] = arg;
    nds.arm9.R[14] = kStop;
    nds.arm9.JumpTo(address, false);
    for (int guard = 0; nds.arm9.R[15] - 4 != kStop; guard++) {
        if (guard > 100000) return 0xDEADDEAD;
        nds.arm9.ExecuteOne();
    }
    return nds.arm9.R[0];
}
u32 Native(NDS& nds, void (*routine)(), u32 arg) {
    nds.arm9.R[0] = arg;
    nds.arm9.R[14] = kStop;
    routine();
    return nds.arm9.R[0];
}

struct Shape {
    u32 guest;
    void (*native)();
    u32 (*arg)(u32 i); // the i-th call's argument
};
const Shape kStrLength{kBench_str_length, StrLength, [](u32) { return kString; }};
const Shape kFloatFromInt{kBench_float_from_int, FloatFromInt, [](u32 i) { return i * 0x9E3779B1u; }};
const Shape kRecCountId{kBench_rec_count_id, GameRecCountId, [](u32) { return kRecordId; }};

void BM_Interpreted(benchmark::State& state, const Shape* shape) {
    auto nds = MakeConsole();
    u32 i = 0;
    for (auto _ : state) {
        const u32 arg = shape->arg(i++);
        const u32 got = Interpret(*nds, shape->guest, arg);
        if (i < 64 && got != Native(*nds, shape->native, arg)) {
            state.SkipWithError("the renderings disagree");
            return;
        }
        benchmark::DoNotOptimize(got);
    }
}
void BM_Native(benchmark::State& state, const Shape* shape) {
    auto nds = MakeConsole();
    u32 i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Native(*nds, shape->native, shape->arg(i++)));
}

BENCHMARK_CAPTURE(BM_Interpreted, StrLength64, &kStrLength);
BENCHMARK_CAPTURE(BM_Native, StrLength64, &kStrLength);
BENCHMARK_CAPTURE(BM_Interpreted, FloatFromInt, &kFloatFromInt);
BENCHMARK_CAPTURE(BM_Native, FloatFromInt, &kFloatFromInt);
BENCHMARK_CAPTURE(BM_Interpreted, GameRecCountId, &kRecCountId);
BENCHMARK_CAPTURE(BM_Native, GameRecCountId, &kRecCountId);

} // namespace
