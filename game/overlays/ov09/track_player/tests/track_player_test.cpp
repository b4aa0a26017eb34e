// The track player on the real lid test, pad input, sound veneers and
// interface sounds: the record's set-up, start and stop, the walks to the
// next and previous playable track, the per-frame step (keys, lock, guard,
// lid, the watch over the playing track with its fade, auto-advance and
// repeat) and the two touch buttons.
#include "game/main/windows/layout.h"
#include "game/tests/fixture/music_player.h"

namespace track_player_test {
namespace {
using namespace ov09test;
using namespace ov09;

constexpr u32 kEnabled = 0x02140300, kChanged = 0x02140304;

// Rows 0 and 2 have no sound: the walks skip them.
// Sound ids past the sign bit or a byte: each is read as a whole unsigned halfword.
constexpr u32 kSound1 = 0x8151, kSound3 = 0x1253, kSound4 = 0xFF54;
// Titles whose low byte is 0 or past the sign bit: the list ends only at a whole zero halfword.
const std::vector<Track> kTracks = {{0x100, 0}, {0x8102, kSound1}, {0x1200, 0}, {0xFF04, kSound3}, {0x105, kSound4}};

class Ov9TrackPlayerTest : public WithPlayer<fentest::GameTest> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        SetUpPlayer();
        PlantTracks(kTracks);
    }
    // Every store to the record at its field's width: the spare halfwords, the three flag bytes, the
    // rest words (a count stored as a halfword over a small one leaves the same bytes).
    static void ExpectRecordWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            const u32 o = a - kPlayer;
            if (a < kPlayer || o >= kTpSize || o == kTpRepeat + 1) return 0;
            return o >= kTpPlaying && o <= kTpRepeat ? 1 : o == kTpSpare16 || o == kTpSpare16 + 2 ? 2 : 4;
        });
    }
    // One frame of the player with these pad keys; `enabled` = -1 passes no enabled byte.
    void Step(u32 keys, int enabled = -1) {
        Press(keys);
        Put8(kChanged, 0xEE);
        if (enabled >= 0) Put8(kEnabled, static_cast<u8>(enabled));
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        const u32 r0 =
            Call(Ov9PlayerStep_routine, {kPlayer, kPlayerMenu, 0xDEAD, enabled >= 0 ? kEnabled : 0}, {kChanged}).r0;
        EXPECT_EQ(r0, 0u);
        if (watch) ExpectRecordWidths(*watch);
    }
    // A call on the record whose whole effect on it is `rows`.
    void CallSeeing(const fen::Routine& routine, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, {kPlayer});
        watch.ExpectChangesWithin({{kPlayer, kPlayer + kTpSize}}, rows);
        ExpectRecordWidths(watch);
    }
    // One frame whose whole effect on the record, the changed byte and the enabled byte is `rows`.
    void StepSeeing(u32 keys, int enabled, const std::vector<fentest::ChangedBytes>& rows) {
        Press(keys);
        Put8(kChanged, 0xEE);
        if (enabled >= 0) Put8(kEnabled, static_cast<u8>(enabled));
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 =
            Call(Ov9PlayerStep_routine, {kPlayer, kPlayerMenu, 0xDEAD, enabled >= 0 ? kEnabled : 0}, {kChanged}).r0;
        EXPECT_EQ(r0, 0u);
        watch.ExpectChangesWithin({{kPlayer, kPlayer + kTpSize}, {kChanged, kChanged + 1}, {kEnabled, kEnabled + 1}},
                                  rows);
        ExpectRecordWidths(watch);
    }
    // Record fields as rows: the three flag bytes one byte each, the rest words.
    static std::vector<fentest::ChangedBytes> Fields(std::initializer_list<std::pair<u32, s32>> fields) {
        std::vector<fentest::ChangedBytes> rows;
        for (auto [off, v] : fields)
            rows.push_back(off >= kTpPlaying && off <= kTpRepeat ? fentest::At8(kPlayer + off, static_cast<u32>(v))
                                                                 : fentest::At32(kPlayer + off, static_cast<u32>(v)));
        return rows;
    }
    u8 Changed() { return Peek8(kChanged); }
    void Playing(s32 track, s32 played = 0, s32 countdown = -1) {
        SetP32(kTpCurrent, track);
        SetP8(kTpPlaying, 1);
        SetP32(kTpPlayed, played);
        SetP32(kTpCountdown, countdown);
        activeSound = Peek16(kEntries + 4 * static_cast<u32>(track) + 2);
    }
};

TEST_F(Ov9TrackPlayerTest, HeadCountsTheRowsAndClearsTheRecord) {
    for (bool list : {true, false}) {
        SCOPED_TRACE(list ? "a list" : "no list");
        Fill(kPlayer, kTpSize + 4, 0xA5);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov9Head_routine, {kPlayer, list ? kEntries : 0}).r0, 0u);
        // Every field of the record; its padding byte 23 and what follows untouched.
        std::vector<fentest::ChangedBytes> fields = {
            fentest::At32(kPlayer + kTpEntries, list ? kEntries : 0), fentest::At32(kPlayer + kTpCount, list ? 5 : 0),
            fentest::ZerosAt(kPlayer + kTpSpare16, 4), fentest::ZerosAt(kPlayer + kTpPlaying, 3)};
        for (u32 off : {kTpChosen, kTpCurrent, kTpPlayed, kTpCountdown})
            fields.push_back(fentest::At32(kPlayer + off, 0xFFFFFFFF));
        for (u32 off : {kTpButton1, kTpButton2, kTpNotice, kTpKeyGuard, kTpWord48})
            fields.push_back(fentest::ZerosAt(kPlayer + off, 4));
        watch.ExpectChanges(fields);
        ExpectRecordWidths(watch);
    }
    // Without a list L and R only refuse.
    for (u32 key : {kKeyL, kKeyR}) {
        ForgetCalls();
        SetP32(kTpKeyGuard, 0);
        Step(key);
        EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundRefused});
        EXPECT_EQ(P32(kTpCurrent), -1);
        EXPECT_EQ(Changed(), 0u);
    }
}

TEST_F(Ov9TrackPlayerTest, StartTakesTheChosenRowAndStopKeepsTheTrack) {
    SetP32(kTpChosen, 3);
    SetP32(kTpCountdown, 50);
    CallSeeing(Ov9PlayerStart_routine,
               Fields({{kTpCurrent, 3}, {kTpPlaying, 1}, {kTpPlayed, 0}, {kTpCountdown, -1}}));
    EXPECT_EQ(Started(), std::vector<u32>{kSound3});

    SetP32(kTpCountdown, 50);
    CallSeeing(Ov9PlayerStop_routine,
               Fields({{kTpPlaying, 0}, {kTpPlayed, -1}, {kTpCountdown, -1}})); // the track stays
    EXPECT_EQ(Stops(), 1u);

    // A row without a sound starts nothing; a current track wins over the chosen row.
    ForgetCalls();
    SetP32(kTpCurrent, 2);
    SetP32(kTpPlayed, 77);
    CallSeeing(Ov9PlayerStart_routine, {});
    EXPECT_TRUE(Started().empty());

    // No track and no chosen row: index -1 reads the word before the list, here without a sound.
    SetP32(kTpCurrent, -1);
    SetP32(kTpChosen, -1);
    Plant32(kEntries - 4, 0x00000000);
    CallSeeing(Ov9PlayerStart_routine, Fields({{kTpCurrent, -1}})); // the chosen -1 copied over
    EXPECT_TRUE(Started().empty());
}

TEST_F(Ov9TrackPlayerTest, NextAndPreviousWalkToPlayableRows) {
    struct Case {
        const char* what;
        const fen::Routine* op;
        s32 from;
        bool playing;
        s32 played;
        s32 to;
        std::vector<u32> started;
        size_t stops;
    };
    // clang-format off
    const Case cases[] = {
        {"next skips a silent row", &Ov9PlayerNext_routine, 1, false, 0, 3, {}, 0},
        {"next from the last wraps past row 0", &Ov9PlayerNext_routine, 4, true, 0, 1, {kSound1}, 0},
        {"next without a track", &Ov9PlayerNext_routine, -1, true, 0, -1, {}, 0},
        {"previous skips a silent row", &Ov9PlayerPrevious_routine, 3, false, 500, 1, {}, 0},
        {"previous from row 1 wraps to the last", &Ov9PlayerPrevious_routine, 1, true, 10, 4, {kSound4}, 0},
        {"previous at 180 frames moves", &Ov9PlayerPrevious_routine, 4, true, 180, 3, {kSound3}, 0},
        {"previous at 181 frames restarts", &Ov9PlayerPrevious_routine, 4, true, 181, 4, {kSound4}, 1},
        {"previous past a halfword of frames restarts", &Ov9PlayerPrevious_routine, 4, true, 0x10005, 4, {kSound4}, 1},
        {"previous without a track", &Ov9PlayerPrevious_routine, -1, true, 500, -1, {}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        SetP32(kTpCurrent, c.from);
        SetP8(kTpPlaying, c.playing ? 1 : 0);
        SetP8(kTpLocked, 1); // the playing flag's neighbour set: the flag is read as its byte alone
        SetP32(kTpPlayed, c.played);
        SetP32(kTpCountdown, 50);
        // A playing walk restarts the count; a stopped one moves the track alone.
        if (c.playing && c.to >= 0)
            CallSeeing(*c.op, Fields({{kTpCurrent, c.to}, {kTpPlaying, 1}, {kTpPlayed, 0}, {kTpCountdown, -1}}));
        else
            CallSeeing(*c.op, Fields({{kTpCurrent, c.to}}));
        EXPECT_EQ(Started(), c.started);
        EXPECT_EQ(Stops(), c.stops);
    }
}

TEST_F(Ov9TrackPlayerTest, AListWithoutASoundEndsTheWalkAfterOneLap) {
    PlantTracks({{101, 0}, {102, 0}, {103, 0}});
    for (const fen::Routine* op : {&Ov9PlayerNext_routine, &Ov9PlayerPrevious_routine}) {
        SetP32(kTpCurrent, 1);
        SetP8(kTpPlaying, 1);
        SetP32(kTpPlayed, 0);
        Call(*op, {kPlayer});
        EXPECT_EQ(P32(kTpCurrent), 1);
        EXPECT_TRUE(Started().empty()) << "the row it stops on has no sound";
    }
}

TEST_F(Ov9TrackPlayerTest, KeysOfOneFrame) {
    struct Case {
        const char* what;
        u32 keys;
        int enabled; // -1: no enabled byte
        bool locked, lid;
        std::vector<u32> sounds;
        s32 current, guard, notice;
        u8 lockedAfter, repeatAfter, changed, playing;
        int enabledAfter; // -1: not checked
    };
    // The player stands on row 1, stopped; the lock notice reads 9.
    // clang-format off
    const Case cases[] = {
        {"START locks, the notice counts down", kKeyStart, -1, false, false, {kSoundConfirm}, 1, 0, 8, 1, 0, 0, 0, -1},
        {"START unlocks, SELECT then acts", kKeyStart | kKeySelect, -1, true, false, {kSoundConfirm, kSoundConfirm}, 1, 0, 0, 0, 1, 0, 0, -1},
        {"locked: a mask key raises the notice", kKeyX, -1, true, false, {kSoundRefused}, 1, 0, 120, 1, 0, 0, 0, -1},
        {"locked: other keys count the notice down", kKeySelect, -1, true, false, {}, 1, 0, 8, 1, 0, 0, 0, -1},
        {"locked, lid closed: R raises the notice silently", kKeyR, -1, true, true, {}, 1, 0, 120, 1, 0, 0, 0, -1},
        {"SELECT toggles repeat", kKeySelect, -1, false, false, {kSoundConfirm}, 1, 0, 0, 0, 1, 0, 0, -1},
        {"X without an enabled byte starts", kKeyX, -1, false, false, {kSoundConfirm}, 1, 4, 0, 0, 0, 1, 1, -1},
        {"X with the byte set leaves the choice to the window", kKeyX, 1, false, false, {kSoundConfirm}, 1, 4, 0, 0, 0, 1, 0, 1},
        {"X on a row that cannot be chosen", kKeyX, 0, false, false, {kSoundRefused}, 1, 4, 0, 0, 0, 1, 0, 0},
        {"Y with an enabled byte forgets the track", kKeyY, 1, false, false, {kSoundConfirm}, -1, 4, 0, 0, 0, 1, 0, 0},
        {"Y without one keeps it", kKeyY, -1, false, false, {kSoundConfirm}, 1, 4, 0, 0, 0, 1, 0, -1},
        {"X wins over Y, L and R", kKeyX | kKeyY | kKeyL | kKeyR, -1, false, false, {kSoundConfirm}, 1, 4, 0, 0, 0, 1, 1, -1},
        {"L wraps back", kKeyL, -1, false, false, {kSoundConfirm}, 4, 4, 0, 0, 0, 1, 0, -1},
        {"R moves on", kKeyR, -1, false, false, {kSoundConfirm}, 3, 4, 0, 0, 0, 1, 0, -1},
        {"lid closed: START, SELECT, X and Y are dropped", kKeyStart | kKeySelect | kKeyX | kKeyY, -1, false, true, {}, 1, 0, 0, 0, 0, 0, 0, -1},
        {"lid closed: R still moves on", kKeyR | kKeyX, -1, false, true, {kSoundConfirm}, 3, 4, 0, 0, 0, 1, 0, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantTracks(kTracks);
        ForgetCalls();
        SetP32(kTpCurrent, 1);
        SetP8(kTpLocked, c.locked ? 1 : 0);
        SetP32(kTpNotice, 9);
        Lid(c.lid);
        std::vector<fentest::ChangedBytes> rows =
            Fields({{kTpCurrent, c.current},
                    {kTpKeyGuard, c.guard},
                    {kTpNotice, c.notice},
                    {kTpLocked, c.lockedAfter},
                    {kTpRepeat, c.repeatAfter},
                    {kTpPlaying, c.playing},
                    {kTpPlayed, c.playing ? 0 : -1}, // a start counts from 0, a stop stays stopped
                    {kTpCountdown, -1}}) +
            std::vector{fentest::At8(kChanged, c.changed)};
        if (c.enabledAfter >= 0) rows.push_back(fentest::At8(kEnabled, static_cast<u32>(c.enabledAfter)));
        StepSeeing(c.keys, c.enabled, rows);
        EXPECT_EQ(UiSounds(), c.sounds);
    }
}

TEST_F(Ov9TrackPlayerTest, TheKeyGuardHoldsXYLAndRForFourFrames) {
    SetP32(kTpCurrent, 1);
    Step(kKeyR);
    ASSERT_EQ(P32(kTpCurrent), 3);
    for (int frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        ForgetCalls();
        Step(kKeyR | kKeySelect);
        EXPECT_EQ(P32(kTpCurrent), 3) << "R is ignored";
        EXPECT_EQ(UiSounds(), std::vector<u32>{kSoundConfirm}) << "SELECT acts";
        EXPECT_EQ(P32(kTpKeyGuard), 3 - frame);
    }
    Step(kKeyR);
    EXPECT_EQ(P32(kTpCurrent), 4);
}

TEST_F(Ov9TrackPlayerTest, TimersCountDownToZero) {
    SetP32(kTpButton1, 2);
    SetP32(kTpButton2, 3);
    StepSeeing(0, -1,
               Fields({{kTpButton1, 1}, {kTpButton2, 2}, {kTpNotice, 0}}) + std::vector{fentest::At8(kChanged, 0)});
    SetP32(kTpButton2, 0);
    SetP32(kTpButton2, -5);
    StepSeeing(0, -1,
               Fields({{kTpButton1, 0}, {kTpNotice, 0}}) +
                   std::vector{fentest::At8(kChanged, 0)}); // a negative one stays
}

TEST_F(Ov9TrackPlayerTest, ALoopingTrackFadesAtThreeHundredAndMovesOnAtZero) {
    Playing(1, 0x1FFFF); // played past a halfword: counted on as a whole word
    looping = 1;
    StepSeeing(0, -1,
               Fields({{kTpCountdown, 600}, {kTpPlayed, 0x20000}, {kTpNotice, 0}}) +
                   std::vector{fentest::At8(kChanged, 0)});
    looping = 0;
    for (int frame = 1; frame < 600; frame++) {
        ForgetCalls();
        Step(0);
        const s32 left = 600 - frame;
        if (left > 0) {
            ASSERT_EQ(P32(kTpCountdown), left);
            ASSERT_EQ(Changed(), 0u);
        }
        const auto fades = CallsTo(kFadeTarget);
        ASSERT_EQ(fades.size(), left == 300 ? 1u : 0u) << frame;
        if (!fades.empty()) {
            EXPECT_EQ(fades[0].r0, 300u);
        }
    }
    // The last frame moves on to the next playable row and starts it.
    ForgetCalls();
    StepSeeing(0, -1,
               Fields({{kTpCurrent, 3}, {kTpPlaying, 1}, {kTpPlayed, 0}, {kTpCountdown, -1}, {kTpNotice, 0}}) +
                   std::vector{fentest::At8(kChanged, 1)});
    EXPECT_TRUE(CallsTo(kFadeTarget).empty());
    EXPECT_EQ(Stops(), 1u);
    EXPECT_EQ(Started(), std::vector<u32>{kSound3});
    // The next frame watches the new track.
    activeSound = kSound3;
    Step(0);
    EXPECT_EQ(Changed(), 0u);
    EXPECT_EQ(P32(kTpCountdown), -1);
}

TEST_F(Ov9TrackPlayerTest, ATrackThatEndsIsFollowedSixtyFramesLater) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat one" : "auto-advance");
        PlantTracks(kTracks);
        Playing(3);
        SetP8(kTpRepeat, repeat ? 1 : 0);
        activeSound = 0;
        Step(0);
        ASSERT_EQ(P32(kTpCountdown), 60);
        ForgetCalls();
        for (int frame = 1; frame < 60; frame++) Step(0);
        EXPECT_TRUE(Started().empty());
        Step(0);
        EXPECT_EQ(Started(), std::vector<u32>{repeat ? kSound3 : kSound4});
        EXPECT_EQ(P32(kTpCurrent), repeat ? 3 : 4);
        EXPECT_EQ(Stops(), repeat ? 0u : 1u);
        EXPECT_EQ(Changed(), repeat ? 0u : 1u);
    }
    // With repeat on, the loop report grants no play time.
    PlantTracks(kTracks);
    Playing(3);
    SetP8(kTpRepeat, 1);
    looping = 1;
    Step(0);
    EXPECT_EQ(P32(kTpCountdown), -1);
}

TEST_F(Ov9TrackPlayerTest, RepeatWaitsWhileTheTrackStillSounds) {
    Playing(1, 0, 5);
    SetP8(kTpRepeat, 1);
    Step(0);
    EXPECT_EQ(P32(kTpCountdown), 0) << "still sounding: held at 0";
    Step(0);
    EXPECT_EQ(P32(kTpCountdown), 0);
    EXPECT_TRUE(Started().empty());
    activeSound = 0;
    Step(0);
    EXPECT_EQ(Started(), std::vector<u32>{kSound1});
    EXPECT_EQ(P32(kTpCountdown), -1);

    // Repeat switched off while held at 0: the countdown goes to -1, which moves on at once.
    PlantTracks(kTracks);
    ForgetCalls();
    Playing(1, 40, 0);
    SetP8(kTpRepeat, 0);
    StepSeeing(0, -1,
               Fields({{kTpCurrent, 3}, {kTpPlaying, 1}, {kTpPlayed, 0}, {kTpCountdown, -1}, {kTpNotice, 0}}) +
                   std::vector{fentest::At8(kChanged, 1)});
    EXPECT_EQ(Stops(), 1u);
    EXPECT_EQ(Started(), std::vector<u32>{kSound3});
}

TEST_F(Ov9TrackPlayerTest, TouchButtons) {
    constexpr u32 kTop = 40, kLeft = 16, kMark = 0x5151;
    Plant32(kPlayerMenu + 0, kTop);
    Plant32(kPlayerMenu + 8, kLeft);
    struct Case {
        const char* what;
        s32 x, y;
        bool locked, lid;
        u32 mark;
        u32 result;
        std::vector<u32> sounds;
        u8 lockedAfter, repeatAfter;
        s32 timer1, timer2;
    };
    // Button 1: y 40..54, x 154..170; button 2: y 41..55, x 174..190.
    // clang-format off
    const Case cases[] = {
        {"button 1, top left corner", 154, 40, false, false, 0, 1, {kSoundConfirm}, 1, 0, 4, 0},
        {"button 1, bottom right corner, unlocks", 170, 54, true, false, 0, 1, {kSoundConfirm}, 0, 0, 4, 0},
        {"left of button 1", 153, 45, false, false, 0, 0, {}, 0, 0, 0, 0},
        {"above button 1", 160, 39, false, false, 0, 0, {}, 0, 0, 0, 0},
        {"above button 2", 180, 40, false, false, 0, 0, {}, 0, 0, 0, 0},
        {"button 2 toggles repeat", 190, 55, false, false, 0, 1, {kSoundConfirm}, 0, 1, 0, 4},
        {"button 2 while locked", 174, 41, true, false, 0, 1, {kSoundRefused}, 1, 0, 0, 4},
        {"below button 2", 180, 56, false, false, 0, 0, {}, 0, 0, 0, 0},
        {"lid closed", 160, 45, false, true, kMark, 0, {}, 0, 0, 0, 0},
        {"no button, a highlight asked for", 10, 10, false, false, kMark, 1, {}, 0, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantTracks(kTracks);
        ForgetCalls();
        SetP8(kTpLocked, c.locked ? 1 : 0);
        Lid(c.lid);
        Plant32(kPlayerMenu + 216, 0);
        Fill(kSnapshot, kSnapshotSize, 0);
        Put16(kSnapshot, kTouchPressed);
        Plant32(kSnapshot + 20, static_cast<u32>(c.x));
        Plant32(kSnapshot + 24, static_cast<u32>(c.y));
        Plant32(kPlayerMenu + 224, 0x0BADF00D);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov9PlayerTouchButtons_routine, {kPlayer, kPlayerMenu, c.mark, kSnapshot}).r0, c.result);
        // In the record and the menu, the flags, the timers and the highlight: six
        // frames, its controls word the value given.
        std::vector<fentest::ChangedBytes> rows = Fields(
            {{kTpLocked, c.lockedAfter}, {kTpRepeat, c.repeatAfter}, {kTpButton1, c.timer1}, {kTpButton2, c.timer2}});
        if (c.mark && !c.lid) {
            rows = rows + std::vector{fentest::At32(kPlayerMenu + windows::kListHighlightCountdown, 6),
                                      fentest::At32(kPlayerMenu + windows::kListHighlightControls, c.mark)};
            for (u32 off = windows::kListBoxTop; off <= windows::kListBoxRight; off += 4)
                rows.push_back(fentest::At32(kPlayerMenu + off, 0xFFFFFFFF)); // no touched box
        }
        watch.ExpectChangesWithin({{kPlayer, kPlayer + kTpSize}, {kPlayerMenu, kPlayerMenu + 0x100}}, rows);
        ExpectRecordWidths(watch);
        EXPECT_EQ(UiSounds(), c.sounds);
    }
}

TEST_F(Ov9TrackPlayerTest, SmallSetters) {
    // The toggles: 1 from 0, else 0; each its own byte alone.
    const struct {
        const fen::Routine& routine;
        u32 field, before, after;
    } toggles[] = {
        {Ov9PlayerToggleLock_routine, kTpLocked, 0, 1},   {Ov9PlayerToggleLock_routine, kTpLocked, 1, 0},
        {Ov9PlayerToggleLock_routine, kTpLocked, 7, 0},   {Ov9PlayerToggleRepeat_routine, kTpRepeat, 0, 1},
        {Ov9PlayerToggleRepeat_routine, kTpRepeat, 1, 0},
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(testing::Message() << fentest::RoutineNameAt(t.routine.address) << " " << t.before);
        SetP8(t.field, t.before);
        fentest::MemoryWatch watch = WatchMemory();
        Call(t.routine, {kPlayer});
        watch.ExpectChanges({fentest::At8(kPlayer + t.field, t.after)});
    }
    {
        SetP32(kTpNotice, 0x55);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov9PlayerShowLockNotice_routine, {kPlayer});
        watch.ExpectChanges({fentest::At32(kPlayer + kTpNotice, 120)});
        ExpectRecordWidths(watch);
    }
    for (u32 off : {kTpButton1, kTpButton2, kTpNotice, kTpKeyGuard, kTpWord48}) SetP32(off, 33);
    SetP32(kTpPlayed, 33);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov9PlayerResetTimers_routine, {kPlayer});
    std::vector<fentest::ChangedBytes> timers; // the played count kept
    for (u32 off : {kTpButton1, kTpButton2, kTpNotice, kTpKeyGuard, kTpWord48})
        timers.push_back(fentest::ZerosAt(kPlayer + off, 4));
    watch.ExpectChanges(timers);
}

} // namespace
} // namespace track_player_test
