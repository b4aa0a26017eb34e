// The fixture of the effect handlers that call status, stage, point and
// outcome routines without the shared hit: the gate fixture (real validity
// copies, blocking tests, condition veneer, naming, message log, effect
// wrappers, frame waits, mask rebuild, rate draws) with the effect records
// (effect_records.h), the string copies' constants, the stage setters' texts
// and factor bounds, and a user and a target (kind-5 entities named
// "someone", both shown). The setters without a translation are recording
// doubles answering by their contracts (no result used). The frame waits run
// over doubled frame steps: a real step draws and runs the whole frame of the
// mode.
#pragma once

#include <utility>
#include <vector>

#include "game/overlays/ov29/effects/tests/effect_records.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace direct_handler_fixture {
using namespace status_gate_fixture;
using effect_records::AmountOutcome;

// The text pools of the stage and factor setters, each holding its own low
// halfword as the text id.
inline constexpr u32 kStageTextPools[] = {0x02313AF0, 0x02313AF4, 0x02313AF8, 0x02313AFC, 0x02313B00, 0x02313B04,
                                          0x02313C5C, 0x02313C60, 0x02313C64, 0x02313C68, 0x02313C6C, 0x02313C70,
                                          0x02314218, 0x0231421C, 0x02314220, 0x02314224, 0x02314228, 0x02313F48,
                                          0x02313F4C, 0x02313F50, 0x02313F54, 0x02313F5C, 0x02313F60, 0x023140CC,
                                          0x023140D0, 0x023140D8, 0x023140DC, 0x023140E0};

inline constexpr u32 kLower2C = LowerTargetHalfword2C_routine.address, kSet119 = SetStatus119_routine.address,
                     kAdjust24 = AdjustTargetHalfword24_routine.address,
                     kAdjust28 = AdjustTargetHalfword28_routine.address, kSetBF = SetStatusBF_C_routine.address,
                     kSetC4 = SetStatusC4_A_routine.address;

class DirectHandlerFixture : public StatusGateFixture,
                             public ov29fade::WithAmbientFade<DirectHandlerFixture>,
                             public ov29waits::WithEffectWaits<DirectHandlerFixture>,
                             public effect_records::WithEffectRecords<DirectHandlerFixture> {
public:
    using WithEffectRecords::OrderOf;
    // The tests' scratch records.
    static constexpr u32 kVias = 0x02288000;

    void SetUp() override {
        StatusGateFixture::SetUp();
        this->UseEffectRecords();
        // Both message forms recorded on their way, for ExpectLogCalls.
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        UseFrameSteps(); // doubles: a real frame step runs the mode's whole frame
        UseFormatter();  // the string copies of the setters' texts
        for (u32 a : {kLower2C, kSet119, kAdjust24, kAdjust28, kSetBF, kSetC4}) Ov29Double(a);
        for (u32 pool : kStageTextPools) Plant32(pool, pool & 0xFFFF);
        Plant32(0x02313F58, 0x1000); // the factors' upper bounds
        Plant32(0x023140D4, 0x1000);
        Plant32(0x023155F4, 999); // the points caps of AdjustEntityPoints and AddCurrentPoints
        Plant32(0x023152E0, 999);
        Fill(kEntry, 8, 0);
        Put8(kEntry + kEeFlags, 1);
        Put8(kEntry + kEeUses, 3); // uses left, as a driver finds them: the halfword after the id is not 0
        user = Put(1);
        target = Put(5);
        d = Data(target);
        u = Data(user);
        // The floor lets them act (no blocked turn, no floor end, no area
        // that hides conditions), and neither holds a status, protecting bit,
        // effective condition or use mark but those a test gives.
        for (u32 field : {kMsTurnsBlocked, kMsFloorFlag00F, kMsAreaProperty012}) SetMs8(field, 0);
        for (u32 data : {u, d}) {
            Fill(data + kDataStatusBD, 1, 0);
            Fill(data + kDataByte104, 1, 0);
            Fill(data + kDataStatsBits, 16, 0);
            Fill(data + kDataCondEffective, 16, 0);
            Fill(data + kDataUseMark, 1, 0);
        }
        shown = {user, target};
        ForgetCalls();
    }
    // Runs a handler with the dispatcher's arguments; its result.
    u32 Handle(const fen::Routine& handler, u32 passThrough = 0) {
        ForgetCalls();
        Drain();
        outcomes.clear();
        return Call(handler, {user, target, kEntry, passThrough}).r0;
    }
    // The whole change of the user's and the target's data blocks but their
    // status masks, which the real setters' rebuild writes (their tests see
    // them).
    void ExpectBlocks(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin(BlocksButMasks({u, d}), rows);
    }
    // The message calls since the calls were last forgotten: LogMessageIfSeen
    // for the user (or `alone`), LogMessageIfSeen2 for the user and the target
    // (or `on`), their ids in the order of `ids` (the texts logged, some of
    // which come by other routines).
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0, u32 alone = 0) {
        ov29log::ExpectLogCallsAmong(ids, alone != 0 ? alone : user, user, on != 0 ? on : target);
    }
    // Every text of `ids` went through LogMessageIfSeen2 for the user and the
    // target (or `on`), in order, and nothing through LogMessageIfSeen: the
    // message calls whole.
    void ExpectLoggedForTarget(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLog2Calls(ids, user, on != 0 ? on : target);
        fentest::ExpectCallsTo(LogMessageIfSeen_routine.address, {});
    }
    u32 user = 0, target = 0, d = 0, u = 0;
};

} // namespace direct_handler_fixture
