// The fixture of the effect handlers that do without the shared hit: the
// status setter fixture (planted grid, generator, real message log with
// "T<id>" texts, names, text records, status mask, effect wrappers,
// conditions as effective bits) with a user and a target of their own, an
// effect entry in the test area, the definition table DefByteAt2 and
// DefByteAt3 read, and the routines the handlers' callees reach that have
// no translation answering by their contracts: ApplyAmountOutcome (the outcome
// flag it writes chosen by the test), the redraws, the ROM routines behind the
// status display veneers and the slot-level veneer. Callees with a
// translation run for real behind recorders (Real), so that the arguments a
// handler passed are seen too.
#pragma once

#include <string>
#include <vector>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/stset_fixture.h"

namespace nohit_fixture {
using namespace stset_fixture;

class NoHitFixture : public StatusSetterFixture {
protected:
    static constexpr u32 kEntry = 0x02264000, kDefDesc = 0x02264100, kDefRecs = 0x02265000;
    static constexpr u32 kAmount = ApplyAmountOutcome_routine.address, kOutcomeId = EffectOutcomeId_routine.address;
    // A pass-through value whose low halfword is 0: the outcome keeps the
    // entry's own id.
    static constexpr u32 kPass = 0x5A5A0000;
    // Where the status display veneers lead: a test address.
    static constexpr u32 kStatusDisplay = 0x02300100, kSlotLevel = 0x02300110, kGridKindAnswer = 0x02300120;

    void SetUp() override {
        StatusSetterFixture::SetUp();
        // The definitions: table 0's records behind the descriptor.
        Plant32(gamestate::kDefDescPool, kDefDesc);
        Fill(kDefDesc, 0x20, 0);
        Plant32(kDefDesc + gamestate::kDefDescRecords, kDefRecs);
        Fill(kDefRecs, gamestate::kDefRecBytes * 0x200, 0);
        // ApplyAmountOutcome (acting, affected, amount, award flag; S0 the
        // byte that receives the final blocked byte, S1 type, S2 category,
        // S3 action id, S4 kind, S5 after-effects, S6 display): the byte
        // stored through S0 is the test's.
        Ov29Fake(kAmount, [this](u32* r) {
            amounts.push_back({r[0], r[1], r[2], r[3]});
            for (u32 k = 0; k < 7; k++) amounts.back().push_back(fen::StackArg(k));
            const u32 out = fen::StackArg(0);
            if (out != 0) RecompWrite8(out, blocked);
            return out != 0 ? blocked : 0x3Bu;
        });
        // The outcome id runs for real (a value whose low halfword is 0 keeps
        // the entry's own id).
        Real(EffectOutcomeId_routine, &EffectOutcomeId);
        // The ROM routines behind the status display veneers: (entity, a fixed
        // argument), no result used.
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu, 0x022E4710u, 0x022E564Cu, 0x022E66D4u,
                         0x022E6780u, 0x022E6794u, 0x022E68ECu, 0x022E6904u, 0x022E6920u})
            Plant32(pool, kStatusDisplay);
        Ov29Double(kStatusDisplay);
        // The protection source runs for real: no class-15 record of the game
        // names a protecting status.
        OverlayThrough(29, kSource, &StatusCheck5E);
        // The routine behind the slot-level veneer EntityShownCheck1's word:
        // (entity, weight 1) -> the entity's slot level, 0 here.
        Plant32(0x022FFF58, kSlotLevel);
        Ov29Returns(kSlotLevel, 0);
        // The grid kind's answer behind CallWithGridKindTable's word: no
        // override; and the warp's grid-kind test: the grid refuses warps.
        Plant32(0x02336220, kGridKindAnswer);
        Ov29Returns(kGridKindAnswer, 0);
        Ov29Returns(FixedKindFlagB_routine.address, 0);
        for (u32 a : {RedrawGridArea_routine.address, UpdateViewDisplay_routine.address, DrawGridView_routine.address,
                      ShowKeyPos2Object_routine.address})
            Ov29Double(a);
        user = Actor(4);
        target = Actor(5);
        u = Data(user);
        t = Data(target);
        Entry(1);
        Forget();
    }

    // The entry as one driver builds it: in use, one use, the effect id.
    void Entry(u32 id) {
        Fill(kEntry, 8, 0);
        Put8(kEntry + kEeFlags, 1);
        Put16(kEntry + kEeEffectId, id);
        Put8(kEntry + kEeUses, 1);
    }
    u32 EffectId() { return Peek16(kEntry + kEeEffectId); }
    // Definition `id`'s bytes +2 and +3.
    void Definition(u32 id, u32 byte2, u32 byte3) {
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 2, byte2);
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 3, byte3);
    }

    // The handler called as the dispatcher calls it; its r0.
    u32 Run(const fen::Routine& handler, u32 pass = kPass) {
        return CallWith(handler.address, {user, target, kEntry, pass}).r0;
    }
    u32 RunAs(const fen::Routine& handler, u32 a, u32 b, u32 pass = kPass) {
        return CallWith(handler.address, {a, b, kEntry, pass}).r0;
    }

    // The translated routine at `routine` run for real, its calls recorded.
    void Real(const fen::Routine& routine, void (*native)()) {
        OverlayThrough(routine.overlay, routine.address & ~1u, native);
    }
    // A pool word holding the address of a game variable with `value`.
    u32 PlantVariable(u32 pool, u32 value) {
        const u32 at = PlantPool(pool, 4);
        Plant32(at, value);
        return at;
    }
    // Pool words holding their own text ids ("T<id>" lines).
    static constexpr u32 TextOf(u32 pool) { return 0x5000 + (pool & 0xFFF); }
    void PlantTexts(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, TextOf(pool));
    }

    // The text ids logged since the last call, the log's row ring emptied.
    std::vector<u32> Texts() {
        std::vector<u32> out = Logged();
        Put16(kSecond + ov29::kSsWrite, 0);
        Put16(kSecond + ov29::kSsRead, 0);
        lines.clear();
        return out;
    }

    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }

    // The registers and first stacked words of each recorded call to `routine`.
    static std::vector<std::vector<u32>> Args(const fen::Routine& routine, u32 stackWords = 0) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(routine.address)) {
            out.push_back({c.r0, c.r1, c.r2, c.r3});
            for (u32 i = 0; i < stackWords && i < 3; i++) out.back().push_back(c.stack[i]);
        }
        return out;
    }
    u32 user = 0, target = 0, u = 0, t = 0;
    u32 blocked = 0; // what ApplyAmountOutcome writes through its S0
    // ApplyAmountOutcome's calls: its registers and its seven stacked words.
    std::vector<std::vector<u32>> amounts;
};

} // namespace nohit_fixture
