// DispatchEffectById's checks before the switch: the bounce back to the user
// (status 5 or a party-side stat bit with a chance, and the redirect status
// 11), the refusals (status 7, the entry's exclusion, a protecting
// condition, a deflection, a missed accuracy roll), the visual that plays
// either way, the side visual of one id, the refusal's messages and sound,
// and the marking of an accepted target (mark, direction notes, the entry's
// note, the side byte +9).
#include "game/overlays/ov29/effects/tests/dispatcher_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"

namespace dispatcher_accept_test {
namespace {
using namespace dispatcher_fixture;

constexpr u32 kRefusedText = 0xF854, kSelfText = 0xF844, kUnrelatedText = 0xF848;
constexpr u32 kSound = PlaySoundIfSet_routine.address, kQuery1B0 = EntityEffect6424_routine.address,
              kLoss = ApplyAmountToSelf_routine.address, kWaitEffects = WaitEffectsDone_routine.address,
              kWaitFrames = ModeWaitFrames_routine.address;

class DispatcherAcceptTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        Plant32(0x02013E10, 0x7500); // the id list's pooled ids, none used here
        Plant32(0x022FB6E0, kStepTable);
        // The handlers of the ids used here run for real behind recorders.
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {EffectHandler66_routine, &EffectHandler66},   // 0x42
                 {EffectHandler25_routine, &EffectHandler25},   // 25
                 {EffectHandler104_routine, &EffectHandler104}, // 0x68
                 {EffectHandler173_routine, &EffectHandler173}, // 0xAD
                 {EffectHandler76_routine, &EffectHandler76},   // 80, 500
                 {EffectHandler60_routine, &EffectHandler60}})
            Real(routine, native);
        Ov29Through(kSound, &PlaySoundIfSet);
        Ov29Through(kQuery1B0, &EntityEffect6424);
        Ov29Through(kWaitEffects, &WaitEffectsDone);
        Ov29Through(kWaitFrames, &ModeWaitFrames);
        Ov29Double(kLoss);
        Put8(t + kDataAimed, 0);
    }
    // Puts the target `tiles` to the right of the user.
    void Away(s32 tiles) {
        Plant32(Tile(kUserX + 1, kUserY) + kTileOccupant, 0);
        Stand(kTargetSlot, kUserX + tiles, kUserY);
    }
};

TEST_F(DispatcherAcceptTest, StatusFiveBouncesAReflectableEffectFromAnAdjacentTarget) {
    Put8(t + kDataStatusD5, 5);
    const struct {
        bool reflectable;
        s32 tiles;
        bool bounces;
    } cases[] = {{true, 1, true}, {false, 1, false}, {true, 2, false}};
    Ov29Through(PlayEffect4NoWait_routine.address, &PlayEffect4NoWait);
    for (const auto& c : cases) {
        Put8(Def(kId) + 16, c.reflectable ? 1 : 0);
        Away(c.tiles);
        Dispatch(kId);
        EXPECT_EQ(HandledTarget(), c.bounces ? user : target) << c.reflectable << " " << c.tiles;
        EXPECT_EQ(CallsTo(kTurnToward).size(), c.bounces ? 1u : 0u);
        if (c.reflectable) {
            const auto reach = CallsTo(EntityAdjacentReach_routine.address);
            ASSERT_FALSE(reach.empty());
            EXPECT_EQ(reach.back().r0, user);
            EXPECT_EQ(reach.back().r1, target);
        }
        if (c.bounces) {
            EXPECT_EQ(Logged().front(), 0xF810u);
            ExpectLoggedForTarget({0xF810});
            ExpectCallsTo(kTurnToward, {{target, user}});
            // The bounce's effect plays on the target that sent it back.
            ExpectCallsTo(PlayEffect4NoWait_routine.address, {{target}});
            EXPECT_EQ(Peek8(u + kDataAimed), 1u) << "the user is the one aimed at";
        } else {
            ExpectCallsTo(PlayEffect4NoWait_routine.address, {});
        }
    }
}

TEST_F(DispatcherAcceptTest, APartySideStatBitBouncesByTheReflectionPercent) {
    const u32 ally = Stand(1, kUserX + 1, kUserY);
    Actor(1);
    Put16(Data(ally) + kDataPoints, 40);
    Plant32(Data(ally) + kDataStatsBits + 4, 1u << 1); // bit 0x21
    Put8(Def(kId) + 16, 1);
    List({ally});
    Ov29Through(EntityAdjacentReach_routine.address, &EntityAdjacentReach);
    Ov29Through(StatusCheck5E_routine.address, &StatusCheck5E);
    Ov29Through(PlayEffect4NoWait_routine.address, &PlayEffect4NoWait);
    for (u32 draw : {39u, 40u}) {
        PlantDraws({{100, draw}});
        Dispatch(kId);
        EXPECT_EQ(HandledTarget(), draw < kReflectPercent ? user : ally) << draw;
        EXPECT_EQ(DrawsTaken(), 2u) << "the reflection's, then the accuracy roll's";
        if (draw >= kReflectPercent) continue;
        ExpectCallsTo(EntityAdjacentReach_routine.address, {{user, ally}});
        ExpectCallsTo(PlayEffect4NoWait_routine.address, {{ally}});
        // The status text of bit 0x21 into a buffer of the dispatcher's frame.
        const auto texts = CallsTo(StatusCheck5E_routine.address);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ((std::vector<u32>{texts[0].r0, texts[0].r1}), (std::vector<u32>{ally, 0x21}));
        EXPECT_EQ(texts[0].r2 % 2, 0u);
        EXPECT_GT(texts[0].r2, texts[0].sp);
    }
    // The other side's bit is never rolled for.
    List({target});
    Plant32(t + kDataStatsBits + 4, 1u << 1);
    PlantDraws({{100, 0}});
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
    EXPECT_EQ(DrawsTaken(), 1u) << "the accuracy roll's alone";
}

TEST_F(DispatcherAcceptTest, TheRedirectStatusSendsAPlainEffectBackFromAnAdjacentTarget) {
    Put8(t + kDataStatusD5, 11);
    struct Case {
        const char* what;
        u32 id;
        std::function<void()> set, reset;
        bool bounces;
    } cases[] = {
        {"bounces", kId, [] {}, [] {}, true},
        {"variant id", 60, [] {}, [] {}, false},
        {"not plain", kId, [&] { TargetCode(kId, 3); }, [&] { TargetCode(kId, 0); }, false},
        {"code 0x14 is plain", kId, [&] { TargetCode(kId, 0x14); }, [&] { TargetCode(kId, 0); }, true},
        {"far", kId, [&] { Away(2); }, [&] { Away(1); }, false},
        {"busy", kId, [&] { Put8(t + kDataStatusC4, 3); }, [&] { Put8(t + kDataStatusC4, 0); }, false},
    };
    constexpr u32 kPass = 0x1234567;
    Ov29Through(EffectTargetCheck_routine.address, &EffectTargetCheck);
    Ov29Through(EntityAdjacentReach_routine.address, &EntityAdjacentReach);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        Dispatch(c.id, kPass);
        // (user, the target it reaches, entry, the pass-through value)
        ExpectCallsTo(c.id == 60 ? 0x02326EB8u : kHandler, {{user, c.bounces ? user : target, entry, kPass}});
        if (c.bounces) {
            EXPECT_EQ(Logged().front(), 0xF818u);
            ExpectLoggedForTarget({0xF818});
            ExpectCallsTo(EffectTargetCheck_routine.address, {{target, 1}});
            ExpectCallsTo(EntityAdjacentReach_routine.address, {{user, target}});
            // The target turns to face the user it sends the effect back to.
            ExpectCallsTo(kTurnToward, {{target, user}});
        } else {
            ExpectCallsTo(kTurnToward, {});
        }
        c.reset();
    }
    // Id 0x42 keeps the target while the user's block takes the notes.
    Put8(t + kDataAimed, 0);
    Put8(u + kDataAimed, 0);
    Dispatch(0x42);
    ASSERT_EQ(CallsTo(0x0232718C).size(), 1u);
    EXPECT_EQ(CallsTo(0x0232718C)[0].r1, target);
    EXPECT_EQ(Peek8(u + kDataAimed), 1u);
    EXPECT_EQ(Peek8(t + kDataAimed), 0u);
    // The visual of ids 500 and 80 shows on the target it came from.
    for (u32 id : {500u, 80u, kId}) {
        Dispatch(id);
        SCOPED_TRACE(id);
        ExpectCallsTo(kTargetAnim, {{user, id == kId ? user : target, entry, 0}}); // (user, shown on, entry, 0)
    }
}

TEST_F(DispatcherAcceptTest, TheRefusalsBeforeTheSwitch) {
    struct Case {
        const char* what;
        u32 id;
        std::function<void()> set, reset;
        std::vector<u32> texts; // before the refusal's own
    } cases[] = {
        {"status 7", kId, [&] { Put8(t + kDataStatusD5, 7); }, [&] { Put8(t + kDataStatusD5, 0); }, {0xF820}},
        {"excluded", kId, [&] { Exclude(target); }, [&] { Exclude(target, false); }, {}},
        {"protected", 25, [&] { Condition(target, 0x3C); }, [&] { Condition(target, 0x3C, false); }, {0xF824}},
        {"deflected",
         kId,
         [&] {
             Condition(target, 0x79);
             PlantDraws({{100, 29}});
         },
         [&] { Condition(target, 0x79, false); },
         {0xF82C}},
        {"missed", kId, [&] { DefByte(kId, 10, 0); }, [&] { DefByte(kId, 10, 0xFF); }, {}},
    };
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    Ov29Through(EntityExists_at_0232E840_routine.address, &EntityExists);
    for (const Case& c : cases) {
        c.set();
        Dispatch(c.id);
        // Who is asked to exist, (entity): the user and the target at the
        // start; for the refused one no handler, then the user for the
        // closing, the turn-back after a refusal and each request.
        ExpectCallsTo(EntityExists_at_0232E840_routine.address, {{user}, {target}, {user}, {user}, {user}, {user}});
        EXPECT_TRUE(CallsTo(c.id == 25 ? 0x023265A4u : kHandler).empty()) << c.what;
        // The user named into slot 0 at the start, then each reason names the
        // target into slot 1: (slot, entity, flag).
        std::vector<fentest::ArgList> named{{0, user, 0}};
        named.resize(1 + c.texts.size(), {1, target, 0});
        ExpectCallsTo(FormatEntityName_routine, named);
        std::vector<u32> texts = c.texts;
        texts.push_back(kRefusedText);
        EXPECT_EQ(Logged(), texts) << c.what;
        ExpectLoggedForTarget(texts);
        EXPECT_EQ(Peek8(u + kDataRefusedUse), 1u) << c.what;
        // The visual plays for a refused target: (user, shown on, entry, 0).
        ExpectCallsTo(kTargetAnim, {{user, target, entry, 0}});
        ExpectCallsTo(kSound, {{user, 0xF840}}); // (entity, sound)
        Put8(u + kDataRefusedUse, 0);
        c.reset();
    }
    // What lets them through: an exempt variant id for status 7, the user's
    // condition 83, a deflection draw at the threshold.
    // Each handler called whole: (user, target, entry, the pass-through value).
    Put8(t + kDataStatusD5, 7);
    Dispatch(60, 0x1234567);
    ExpectCallsTo(0x02326EB8, {{user, target, entry, 0x1234567}});
    Put8(t + kDataStatusD5, 0);
    Condition(target, 0x3C);
    Condition(user, 83);
    Dispatch(25, 0x2345678);
    ExpectCallsTo(0x023265A4, {{user, target, entry, 0x2345678}});
    Condition(user, 83, false);
    Condition(target, 0x3C, false);
    Condition(target, 0x79);
    PlantDraws({{100, 30}});
    Ov29Through(EffectTargetCheckB_routine.address, &EffectTargetCheckB);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
    ExpectCallsTo(EffectTargetCheckB_routine.address, {{user, entry}}); // the class flag asks of the user
    // A threshold below zero, compared signed, deflects even a draw of 0 never.
    Put16(Peek32(0x0232F7BC), 0xFFFB);
    PlantDraws({{100, 0}});
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
    EXPECT_EQ(Logged(), std::vector<u32>{}) << "no deflection message";
}

TEST_F(DispatcherAcceptTest, TheRefusalNamesWhyAndCountsForTheLeadersSound) {
    Exclude(target);
    Exclude(user);
    // Another of the user's own side.
    const u32 ally = Stand(1, kUserX, kUserY + 1);
    Actor(1);
    Exclude(ally);
    const struct { u32 who, text; } cases[] = {{target, kRefusedText}, {ally, kUnrelatedText}, {user, kSelfText}};
    SetMs8(kMsDisplay1A23E, 0); // numbers are shown
    Ov29Through(FormatCreatureName_routine.address, &FormatCreatureName);
    const u32 messageBase = Call(SecondStateBase_routine, {}).r0;
    for (const auto& c : cases) {
        List({c.who});
        Fill(kPopupRecord, 0x40, 0xA5);
        PlantZero(kPopupRecord + 28, 2); // the slot free
        fentest::callLog.calls.clear();
        Dispatch(kId);
        // The refused one is named into message slot 1 of the message block, style 0.
        std::vector<std::vector<u32>> named;
        for (const fentest::Call& n : CallsTo(FormatCreatureName_routine.address))
            if (n.r1 == 1) named.push_back({n.r0, n.r2, n.r3, n.stack[0]});
        EXPECT_EQ(named, (std::vector<std::vector<u32>>{{messageBase, Peek32(c.who + kEntData), 0, 0}}));
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLoggedForTarget(std::vector<u32>{c.text}, c.who); // about the target refused
        // The allies' message over the refused one: (text, entity, byte 1,
        // style -1, so chosen from the value).
        EXPECT_EQ((std::vector<u32>{Peek32(kPopupRecord + 32), Peek32(kPopupRecord + 40), Peek8(kPopupRecord + 36),
                                    Peek16(kPopupRecord + 30)}),
                  (std::vector<u32>{0xF858, c.who, 1, 10}));
    }
    Put8(u + kDataLeader, 1);
    List({target});
    Dispatch(kId);
    ExpectCallsTo(kSound, {{user, 0xF83C}}); // the leader's sound
    // Ids 2 and 0x69 set the game's byte; E1 leaves the user's note.
    for (u32 id : {2u, 0x69u, kE1}) {
        Put8(refusalByte, 0);
        Put8(u + kDataRefusedUse, 0);
        Dispatch(id);
        EXPECT_EQ(Peek8(refusalByte), id == kE1 ? 0u : 1u) << id;
        EXPECT_EQ(Peek8(u + kDataRefusedUse), id == kE1 ? 0u : 1u) << id;
    }
    // A refused 204 or 206 still takes half from its user, with no hit tried.
    for (u32 id : {204u, 206u}) {
        Dispatch(id);
        EXPECT_TRUE(applies.empty()) << id;
        ASSERT_EQ(resolves.size(), 1u) << id;
        EXPECT_EQ(resolves[0].flag, 0u) << id;
        ASSERT_EQ(CallsTo(kLoss).size(), 1u) << id;
        EXPECT_EQ(CallsTo(kLoss)[0].r0, user);
    }
}

TEST_F(DispatcherAcceptTest, TheAccuracyRollAndTheVisual) {
    for (u32 id : {kId, 0x68u}) {
        Dispatch(id);
        SCOPED_TRACE(id);
        ExpectCallsTo(kAccuracy, {{user, target, entry, 0, id == 0x68 ? 1u : 0u}});
        // The exclusion is asked of the target with the use's entry.
        ExpectCallsTo(kExcluded, {{target, entry}});
    }
    // After a bounce id 0x68 rolls plainly, on the user it came back to.
    Put8(t + kDataStatusD5, 5);
    Put8(Def(0x68) + 16, 1);
    Dispatch(0x68);
    ExpectCallsTo(kAccuracy, {{user, user, entry, 0, 0}});
    Put8(t + kDataStatusD5, 0);
    // The visual's two forms; id 0xAD sets up first; none for a hidden target.
    pairVisual = true;
    Dispatch(kId);
    // (4 frames, the visual's own tag)
    ExpectCallsTo(kWaitFrames, {{4, 0x4A}});
    ExpectCallsTo(kPairAnim, {{user, target, entry}});
    EXPECT_TRUE(CallsTo(kTargetAnim).empty());
    // The visual kind is the effect id's own.
    ExpectCallsTo(kVisualKind, {{kId}});
    pairVisual = false;
    Dispatch(0xAD);
    ExpectCallsTo(kVisualKind, {{0xAD}});
    EXPECT_EQ(OrderOf({kWaitEffects, kTargetAnim}), (std::vector<u32>{kWaitEffects, kTargetAnim}));
    ExpectCallsTo(kWaitEffects, {{1}});
    EXPECT_EQ(CallsTo(kTargetAnim).at(0).r3, 0u);
    hidden.insert(target);
    Dispatch(kId);
    EXPECT_TRUE(CallsTo(kTargetAnim).empty());
    EXPECT_TRUE(CallsTo(kVisualKind).empty());
}

TEST_F(DispatcherAcceptTest, OneIdShowsASideVisualWithItsOwnEntry) {
    Plant32(0x0232F830, kId);
    Plant32(0x0232F834, 0x12345);
    Put8(entry + kEeBonus, 9);
    std::vector<u8> copy;
    Ov29Fake(kSideVisual, [&](u32* r) {
        copy.clear();
        for (u32 i = 0; i < 8; i++) copy.push_back(RecompRead8(r[2] + i));
        EXPECT_EQ(fen::StackArg(0), 0u);
    });
    const struct {
        s32 tiles;
        bool bounce;
        u32 mode;
    } cases[] = {{1, false, 1}, {2, false, 2}, {1, true, 0}};
    for (const auto& c : cases) {
        Away(c.tiles);
        Put8(t + kDataStatusD5, c.bounce ? 5 : 0);
        Put8(Def(kId) + 16, c.bounce ? 1 : 0);
        Dispatch(kId);
        // (user, launcher: the target, or the user it bounced back to; the
        // copied entry on the stack, the tile count; arc mode 0)
        ASSERT_EQ(CallsTo(kSideVisual).size(), 1u);
        ExpectCallsTo(kSideVisual, {{user, c.bounce ? user : target, CallsTo(kSideVisual)[0].r2, c.mode, 0}});
        ASSERT_EQ(copy.size(), 8u);
        EXPECT_EQ(ov29test::HalfAt(copy, 4), 0x2345u) << "the pooled id's low half";
        EXPECT_EQ(copy[7], 9u) << "the rest copied";
        EXPECT_EQ(Peek16(entry + kEeEffectId), kId) << "the entry itself unchanged";
    }
}

TEST_F(DispatcherAcceptTest, TheDirectionNotesAreTakenWhileUnset) {
    Put8(t + kDataStatusBD, 1);
    Put8(t + kDataLeader, 1);
    for (u32 slot = 0; slot < 2; slot++) {
        Put8(t + kDataObjects + kObjectEntryBytes * slot + kEeFlags, 1);
        Put8(t + kDataObjects + kObjectEntryBytes * slot + kEeUses, 1);
    }
    Put16(t + kDataObjects + kEeEffectId, 0xE3);
    Put16(t + kDataObjects + kObjectEntryBytes + kEeEffectId, 0x19);
    Put8(t + kDataQueued177, 0xFF);
    Put8(t + kDataQueued178, 0xFF);
    Put16(t + kDataStages + 10, 10);
    fentest::MemoryWatch watch = WatchMemory();
    Dispatch(kId);
    // Both notes toward the user, besides what every accepted target takes
    // (hit mark cleared, mark and aim, front, the handler's stage).
    watch.ExpectChangesWithin({{t, t + kDataBytes}},
                              {fentest::At8(t + kDataQueued177, 6), fentest::At8(t + kDataQueued178, 6),
                               fentest::At8(t + kDataKindRequest, 0), fentest::At8(t + kDataUseMark, 1),
                               fentest::At8(t + kDataAimed, 1), fentest::At16(t + kDataFrontX, kUserX),
                               fentest::At16(t + kDataFrontY, kUserY), fentest::At16(t + kDataStages + 10, 9)});
    EXPECT_EQ(Peek8(t + kDataQueued177), 6u) << "toward the user";
    EXPECT_EQ(Peek8(t + kDataQueued178), 6u);
    Put8(t + kDataQueued177, 3);
    Put8(t + kDataQueued178, 0xFF);
    Put16(t + kDataObjects + kObjectEntryBytes + kEeEffectId, 0x18);
    Dispatch(kId);
    EXPECT_EQ(Peek8(t + kDataQueued177), 3u);
    EXPECT_EQ(Peek8(t + kDataQueued178), 0xFFu) << "without the record";
}

TEST_F(DispatcherAcceptTest, TheEntryNoteOfAUseRunsOncePerBit) {
    Ov29Through(EntityConditionState_routine.address, &EntityConditionState);
    Condition(target, 0x39);
    const u32 state = entry + kEeState;
    struct Case {
        const char* what;
        std::function<void()> set, reset;
        u32 pass;
        bool notes;
    } cases[] = {
        {"noted", [] {}, [] {}, 0, true},
        {"pass-through value", [] {}, [] {}, 1, false},
        {"no uses", [&] { Put8(entry + kEeUses, 0); }, [&] { Put8(entry + kEeUses, 1); }, 0, false},
        {"code 4", [&] { TargetCode(kId, 4); }, [&] { TargetCode(kId, 0); }, 0, false},
        {"the user's id", [&] { Put16(u + kDataLastEffectId, kId); }, [&] { Put16(u + kDataLastEffectId, 0); }, 0,
         false},
        {"another id with the same low byte", [&] { Put16(u + kDataLastEffectId, 0x100 + kId); },
         [&] { Put16(u + kDataLastEffectId, 0); }, 0, true},
        {"roll fired", [&] { Put8(u + kDataPreRollFired, 1); }, [&] { Put8(u + kDataPreRollFired, 0); }, 0, false},
        {"no condition", [&] { Condition(target, 0x39, false); }, [&] { Condition(target, 0x39); }, 0, false},
    };
    Put8(entry + kEeUses + 1, 0x5C); // the byte after the uses is not theirs
    for (const Case& c : cases) {
        Put16(state, 0x5A00); // bits of the state's high byte stay
        c.set();
        Dispatch(kId, c.pass);
        EXPECT_EQ(Peek16(state), c.notes ? 0x5A10u : 0x5A00u) << c.what;
        ASSERT_EQ(CallsTo(kQuery1B0).size(), c.notes ? 1u : 0u) << c.what;
        if (c.notes) {
            EXPECT_EQ(CallsTo(kQuery1B0)[0].r0, user);
            ExpectCallsTo(EntityConditionState_routine, {{user, target, 1, 0}});
        }
        c.reset();
    }
    // A party-side target with its data bit 0x58 takes the side's note bit 0x40 instead; bit 0x59 alone does not.
    // (The user on the second side, so that the two stay foes.)
    const u32 side = Peek8(t + kDataSide), userSide = Peek8(u + kDataSide), bits = Peek32(t + kDataStatsBits + 8);
    Put8(t + kDataSide, 0);
    Put8(u + kDataSide, 1);
    for (const auto& [word, note] : {std::pair{1u << 24, 0x40u}, {1u << 25, 0x10u}}) {
        Plant32(t + kDataStatsBits + 8, word);
        Put16(state, 0);
        Dispatch(kId);
        EXPECT_EQ(Peek16(state) & 0x50, note) << std::hex << word;
        ExpectCallsTo(kQuery1B0, {{user}});
    }
    Put8(t + kDataSide, side);
    Put8(u + kDataSide, userSide);
    Plant32(t + kDataStatsBits + 8, bits);
    // Once per bit and entry.
    Put16(state, 0x10);
    Dispatch(kId);
    EXPECT_TRUE(CallsTo(kQuery1B0).empty());
    EXPECT_EQ(Peek16(state), 0x10u);
}

TEST_F(DispatcherAcceptTest, APlainCodeMarksTheTargetsSideByte) {
    const struct { u32 code, before, after; } cases[] = {{0, 1, 3}, {0x10, 1, 3}, {1, 1, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        TargetCode(kId, c.code);
        Put8(t + kDataKeep, c.before);
        Put16(t + kDataStages + 10, 10);
        Put8(t + kDataByte109, 0x3C); // beside the mark, kept
        Put8(t + kDataLevel, 0x3D);   // beside the side byte, kept
        fentest::MemoryWatch watch = WatchMemory();
        Dispatch(kId);
        // Of the target's block: its hit mark cleared before the checks, the
        // side byte, the use's mark and aim, its front turned to the user's
        // tile, the stage id 10's handler lowers.
        watch.ExpectChangesWithin({{t, t + kDataBytes}},
                                  {fentest::At8(t + kDataKindRequest, 0), fentest::At8(t + kDataKeep, c.after),
                                   fentest::At8(t + kDataUseMark, 1), fentest::At8(t + kDataAimed, 1),
                                   fentest::At16(t + kDataFrontX, kUserX), fentest::At16(t + kDataFrontY, kUserY),
                                   fentest::At16(t + kDataStages + 10, 9)});
        EXPECT_EQ(Peek8(t + kDataKeep), c.after) << c.code << " " << c.before;
    }
}

} // namespace
} // namespace dispatcher_accept_test
