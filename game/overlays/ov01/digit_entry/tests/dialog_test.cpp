// The digit-entry dialog over a planted work object: the set-up's layout,
// digits and windows per mode, the button rules, the key actions and the
// touch handler. Its two list windows are the window module's real kind-I
// windows; the text boxes (they need the text printer), input and sound
// routines are doubled by their contracts and the runtime's division
// routines modelled.
#include <array>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace digit_entry_test {
namespace {
using namespace ov01test;

constexpr u32 kEntryVar = kStatics + 0xB0, kEntry = kStatics + 0x1800, kPair = kStatics + 0xB8;
constexpr u32 kPositionTable = kStatics + 0x1900, kKeyTable = kStatics + 0x1940, kCounts = kStatics + 0x1980;
constexpr u64 kMarker = 1000000000000ull;
// The list windows' templates behind their literal words (told apart by x)
// and the draw routines behind theirs.
constexpr u32 kTemplates = kStatics + 0x1A00;
constexpr u32 kDigitsMode3 = 0x02335F78, kDigits = 0x02335F80, kKeypad = 0x02335F8C;
constexpr u32 kDrawMode3 = 0x02371000, kDrawMode4 = 0x02371010, kDrawDigits = 0x02371020, kDrawKeypad = 0x02371030;

class Ov1DigitEntryTest : public WindowScreensTest {
protected:
    void SetUp() override {
        WindowScreensTest::SetUp();
        PlantPools({0x02335F58, 0x02336B4C, 0x02337170, 0x023370A4, 0x023371B0, 0x02337008}, kEntryVar);
        Plant32(kEntryVar, kEntry);
        Fill(kEntry, 232, 0x11);
        Plant32(0x02335F5C, kPositionTable);
        Plant32(0x02335F60, kKeyTable);
        for (u32 i = 0; i < 12; i++) Plant32(kPositionTable + 4 * i, i);
        for (u32 i = 0; i < 11; i++) Plant32(kKeyTable + 4 * i, 12 + i);
        // The word after the eleven keys names rectangle 24, past the last (over the mode word):
        // a key loop that read it would show.
        Plant32(kKeyTable + 4 * 11, 24);
        Plant32(0x02335F64, static_cast<u32>(kMarker));
        Plant32(0x02335F68, static_cast<u32>(100000000000ull));
        Plant32(0x02335F6C, kPair);
        for (u32 pool = 0x02335F70; pool <= 0x02335FA4; pool += 4)
            Plant32(pool, 0x59000 + (pool & 0xFF)); // whole words: their upper halves set
        Plant32(0x023370A8, kCounts);
        PlantBytes(kCounts, {12, 12, 12, 4, 4});
        Plant32(0x0233700C, 0x4);
        Plant32(0x02337010, 0x10077);
        Fake(TextBoxCreate_routine.address, [this](u32*) { return boxes++; });
        Spy(TextCopyByIdVeneer_routine.address);
        Spy(TextBoxPrintString_routine.address);
        // Kind I's frame handler; the windows' templates and draw routines.
        Plant32(0x02030774, WinKindIHandler_routine.address);
        Plant32(kDigitsMode3, Template(2, 10, 20, 3, 0, -1, 0, 0, kTemplates));
        Plant32(kDigits, Template(4, 10, 24, 3, 0, -1, 0, 0, kTemplates + 0x20));
        Plant32(kKeypad, Template(6, 14, 22, 6, 0, -1, 0, 0, kTemplates + 0x40));
        Plant32(0x02335F7C, kDrawMode3);
        Plant32(0x02335F84, kDrawMode4);
        Plant32(0x02335F88, kDrawDigits);
        Plant32(0x02335F90, kDrawKeypad);
        // The real sound player, over the interface sounds' table.
        RemoveRow(SndPlayFromIdTable_routine.address);
        UseInterfaceSounds();
    }
    // The dialog record's fields at their widths (the window ids, digits and cursors bytes, the
    // rectangles' halfwords, the press timer a halfword, the words) and the static pair's two words:
    // a small value over a small one shows its width only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kPair || a == kPair + 4) return 4;
            if (a < kEntry || a >= kEntry + 232) return 0;
            const u32 off = a - kEntry;
            if (off < kDeDone || (off >= kDeDigits && off < kDeRects) || (off >= kDePrefix && off < kDePressTimer))
                return 1;
            if (off < kDeDigits || (off >= kDeMode && off < kDePrefix)) return 4;
            return 2; // the rectangles and the press timer
        });
    }
    // The windows of an earlier set-up are closed first: the slots are few.
    void CloseOpened() {
        for (u32 id : opened) Call(WinKindIClose_routine, {id});
        opened.clear();
    }
    void Setup(u32 mode, u64 value) {
        Prepare(mode);
        RunSetup(value);
    }
    void Prepare(u32 mode) {
        CloseOpened();
        Plant32(kEntry + kDeMode, mode);
        boxes = 0x40;
    }
    void RunSetup(u64 value) {
        EXPECT_EQ(
            CallSeeingWidths(Ov1DigitEntrySetup_routine, {static_cast<u32>(value), static_cast<u32>(value >> 32)}),
            1u);
        opened = {Peek8(kEntry + kDeDigitWindow), Peek8(kEntry + kDeKeypadWindow)};
    }
    // The set-up's whole effect: the dialog record as the mode lays it out
    // (the window ids as the window module gave them) and the static pair;
    // the window module's and the heap's own bytes, which the window tests
    // check, as they changed.
    std::vector<fentest::ChangedBytes> AfterSetup(fentest::MemoryWatch& watch, u32 mode,
                                                  const std::vector<u8>& digits) {
        using fentest::At16, fentest::At32, fentest::At8;
        std::vector<fentest::ChangedBytes> out = {
            At8(kEntry + kDePrompt, 0x40),
            At8(kEntry + kDeDigitWindow, Peek8(kEntry + kDeDigitWindow)),
            At8(kEntry + kDeKeypadWindow, Peek8(kEntry + kDeKeypadWindow)),
            At8(kEntry + kDeTitle, 0x41),
            At32(kEntry + kDeDone, 0),
            {kEntry + kDeDigits, digits},
            At8(kEntry + kDeKeyCursor, 0),
            At8(kEntry + kDePosCursor, 0),
            At32(kEntry + kDeWord220, 0),
            At16(kEntry + kDePressTimer, 0xFFFF),
            At32(kPair, ~0u),
            At32(kPair + 4, ~0u),
        };
        if (mode > 4) out.push_back(At32(kEntry + kDeMode, 0));
        auto rect = [&](u32 k, u32 x, u32 y, u32 w, u32 h) {
            const u32 at = kEntry + kDeRects + 8 * k;
            for (auto [off, v] : {std::pair{0u, x}, {2u, y}, {4u, w}, {6u, h}}) out.push_back(At16(at + off, v));
        };
        const u32 m = mode > 4 ? 0 : mode;
        for (u32 i = 0; i < 12; i++) {
            if (m <= 2)
                rect(i, 6 + 12 * (i + i / 4), 4, 12, 14);
            else if (i >= 4)
                rect(i, 0, 0, 0, 0);
            else
                rect(i, (m == 3 ? 6 : 90) + 12 * i, 4, 12, 14);
        }
        for (u32 i = 0; i < 10; i++) rect(12 + i, 16 + 16 * i, 12, 12, 14);
        rect(22, 176, 3, 36, 14);
        rect(23, 176, 19, 36, 14);
        using namespace ov29services;
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{wintest::kSlots, wintest::kHeapBase + 0x100000},
                                                                  {kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                                                  {kHeapRegion, kHeapRegion + kHeapBytes}}))
            out.push_back(c);
        return out;
    }
    std::vector<u8> Digits() { return Bytes(kEntry + kDeDigits, 12); }
    void SetDigits(std::vector<u8> d) { PlantBytes(kEntry + kDeDigits, d); }
    std::array<s32, 4> Rect(u32 k) {
        const u32 at = kEntry + kDeRects + 8 * k;
        return {static_cast<s16>(Peek16(at)), static_cast<s16>(Peek16(at + 2)), static_cast<s16>(Peek16(at + 4)),
                static_cast<s16>(Peek16(at + 6))};
    }
    static std::vector<u32> Sounds() { return UiSounds(); }
    s32 Pos() { return static_cast<s8>(Peek8(kEntry + kDePosCursor)); }
    s32 Key() { return static_cast<s8>(Peek8(kEntry + kDeKeyCursor)); }

    u32 boxes = 0x40;
    std::vector<u32> opened;
};

TEST_F(Ov1DigitEntryTest, SetupLaysOutThePositionsByModeAndTheKeyRow) {
    struct Case {
        u32 mode, k;
        std::array<s32, 4> rect;
    } cases[] = {{0, 0, {6, 4, 12, 14}},    {0, 3, {42, 4, 12, 14}},   {0, 4, {66, 4, 12, 14}},
                 {2, 11, {162, 4, 12, 14}}, {3, 2, {30, 4, 12, 14}},   {3, 7, {0, 0, 0, 0}},
                 {4, 1, {102, 4, 12, 14}},  {4, 11, {0, 0, 0, 0}},     {7, 5, {78, 4, 12, 14}},
                 {1, 15, {64, 12, 12, 14}}, {1, 22, {176, 3, 36, 14}}, {1, 23, {176, 19, 36, 14}},
                 {5, 5, {78, 4, 12, 14}}}; // the first mode above 4 counts as 0
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " rectangle " << c.k);
        Setup(c.mode, kMarker);
        EXPECT_EQ(Rect(c.k), c.rect);
    }
}

TEST_F(Ov1DigitEntryTest, SetupFillsTheDigitsMostSignificantFirst) {
    struct Case {
        u32 mode;
        u64 value;
        std::vector<u8> digits;
    } cases[] = {
        {0, kMarker, std::vector<u8>(12, 10)},
        {0, 0, std::vector<u8>(12, 0)},
        {1, 123456789012ull, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}},
        {2, 1000000000123ull, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        {3, 123456, {3, 4, 5, 6, 10, 10, 10, 10, 10, 10, 10, 10}},
        {4, 42, {0, 0, 4, 2, 10, 10, 10, 10, 10, 10, 10, 10}},
        {3, kMarker, std::vector<u8>(12, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.value);
        Prepare(c.mode);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        RunSetup(c.value);
        watch.ExpectChanges(AfterSetup(watch, c.mode, c.digits));
        CheckStoreWidths(watch);
        // The divisions whole, (dividend low, high, divisor low, high): the value taken modulo ten
        // times the top place, then per place its digit, the rest, and the next place.
        std::vector<fentest::ArgList> mods, divs;
        const auto row = [](u64 a, u64 b) {
            return fentest::ArgList{static_cast<u32>(a), static_cast<u32>(a >> 32), static_cast<u32>(b),
                                    static_cast<u32>(b >> 32)};
        };
        if (c.value != kMarker) {
            u64 d = c.mode >= 3 ? 1000 : 100000000000ull, v = c.value;
            mods.push_back(row(v, d * 10));
            for (v %= d * 10; d != 0; d /= 10) {
                divs.push_back(row(v, d));
                mods.push_back(row(v, d));
                divs.push_back(row(d, 10));
                v %= d;
            }
        }
        ExpectCallsTo(HookModU64_routine, mods, from);
        ExpectCallsTo(HookDivU64_routine, divs, from);
        EXPECT_EQ(Digits(), c.digits);
        EXPECT_EQ((std::vector<s32>{Pos(), Key()}), (std::vector<s32>{0, 0}));
        EXPECT_EQ((std::vector<u32>{Peek32(kEntry + kDeDone), Peek32(kEntry + kDeWord220),
                                    Peek16(kEntry + kDePressTimer), Peek32(kPair), Peek32(kPair + 4)}),
                  (std::vector<u32>{0, 0, 0xFFFF, ~0u, ~0u}));
    }
}

TEST_F(Ov1DigitEntryTest, SetupOpensThePromptTheWindowsOfItsModeAndItsTitle) {
    struct Case {
        u32 mode, digitsX, draw, title, modeAfter;
    } cases[] = {{0, 4, kDrawDigits, 0x59098, 0},
                 {1, 4, kDrawDigits, 0x5909C, 1},
                 {2, 4, kDrawDigits, 0x590A0, 2},
                 {3, 2, kDrawMode3, 0x590A4, 3},
                 {4, 4, kDrawMode4, 264, 4},
                 {9, 4, kDrawDigits, 0x59098, 0},
                 // a mode word past a halfword is above 4 as well
                 {0x10002, 4, kDrawDigits, 0x59098, 0}};
    // A kind-I list window of overlay 1's digit entry: open, at x, with its
    // draw routine and no list flags beyond the kind's own.
    auto window = [this](u32 id, u32 x, u32 draw) {
        SCOPED_TRACE(::testing::Message() << "window " << id);
        ASSERT_LT(id, windows::kSlotCount);
        EXPECT_NE(SlotState(id), 0u);
        EXPECT_EQ(Peek8(Slot(id) + windows::kSlotX), x);
        const u32 object = Peek32(Slot(id) + windows::kSlotObject);
        EXPECT_EQ(Peek32(object + windows::kLwDraw), draw);
        EXPECT_EQ(Peek32(object + windows::kLwFlags), 0x400000u);
        EXPECT_EQ(Peek8(object + windows::kLwId), id);
    };
    // The real window opener, its calls compared with its own arguments.
    Through(WinKindIFn305b4_routine.address, &WinKindIFn305b4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Prepare(c.mode);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        RunSetup(kMarker);
        watch.ExpectChanges(AfterSetup(watch, c.mode, std::vector<u8>(12, kDeEmpty)));
        // (template, flags, layout block: none, draw routine; item count, rows per page: 0 on the stack).
        const u32 digitsTemplate = Peek32(c.draw == kDrawMode3 ? kDigitsMode3 : kDigits);
        ExpectCallsTo(WinKindIFn305b4_routine, {{digitsTemplate, 0x400000, 0, c.draw, 0, 0},
                                                {Peek32(kKeypad), 0x400000, 0, kDrawKeypad, 0, 0}});
        CheckStoreWidths(watch);
        // Both texts go through the one 512-byte buffer of the frame (the
        // window module's own doubles log in between).
        const u32 buffer = CallsTo(TextCopyByIdVeneer_routine.address).at(0).r0;
        ExpectCallsTo(TextBoxCreate_routine.address, {{0x59070}, {0x59094}});
        ExpectCallsTo(TextCopyByIdVeneer_routine.address, {{buffer, 260}, {buffer, c.title}});
        ExpectCallsTo(TextBoxPrintString_routine.address, {{0x40, 0x59074, buffer, 0}, {0x41, 0x59074, buffer, 0}});
        const u32 digits = Peek8(kEntry + kDeDigitWindow), keypad = Peek8(kEntry + kDeKeypadWindow);
        window(digits, c.digitsX, c.draw);
        window(keypad, 6, kDrawKeypad);
        EXPECT_NE(digits, keypad);
        EXPECT_EQ((std::vector<u32>{Peek8(kEntry + kDePrompt), Peek8(kEntry + kDeTitle)}),
                  (std::vector<u32>{0x40, 0x41}));
        EXPECT_EQ(Peek32(kEntry + kDeMode), c.modeAfter);
    }
}

class Ov1DigitKeysTest : public Ov1DigitEntryTest {
protected:
    void SetUp() override {
        Ov1DigitEntryTest::SetUp();
        auto mask = [](u32* value) {
            return [value](u32* r) {
                EXPECT_EQ(r[0], 0u) << "channel 0";
                RecompWrite16(r[1], static_cast<fen::u16>(*value));
            };
        };
        Spy(MaskRecordStep_routine.address, mask(&pressed));
        Spy(InputRepeatStep_routine.address, mask(&repeat));
        Spy(InputRepeatStepA_routine.address, mask(&stepC));
        Spy(InputGetHeld_routine.address, mask(&held));
        Setup(0, kMarker);
        ForgetCalls();
    }
    u32 Keys() { return CallSeeingWidths(Ov1DigitEntryKeys_routine); }
    // The four masks of channel 0, in order, each into its own halfword of
    // the frame, then the sounds played.
    static std::vector<fentest::CallRow> InputThenSounds(const std::vector<u32>& sounds) {
        const u32 out = fentest::callLog.To(MaskRecordStep_routine.address).at(0).r1;
        std::vector<fentest::CallRow> rows = {{MaskRecordStep_routine.address, {0, out}},
                                              {InputRepeatStep_routine.address, {0, out + 2}},
                                              {InputRepeatStepA_routine.address, {0, out + 4}},
                                              {InputGetHeld_routine.address, {0, out + 6}}};
        for (u32 n : sounds) rows.push_back({kUiSoundTarget, {kUiSoundBase + n}});
        return rows;
    }
    u32 pressed = 0, repeat = 0, stepC = 0xFFFF, held = 0;
};

TEST_F(Ov1DigitKeysTest, TheFirstMatchingButtonRuleActs) {
    struct Case {
        u32 pressed, repeat, held;
        s32 key, pos; // before
        u32 result;
        s32 keyAfter, posAfter;
        std::vector<u32> sounds;
    } cases[] = {
        {0x8, 0x20, 0, 4, 0, 1, 11, 0, {0}},  // START before a direction
        {0, 0x20, 0, 4, 0, 1, 3, 0, {3}},     // left: key back
        {0, 0x40, 0, 0, 0, 1, 11, 0, {3}},    // up wraps to confirm
        {0, 0x20, 0, 1, 0, 1, 0, 0, {3}},     // left from key 1 stops on key 0
        {0, 0x10, 0, 4, 0, 1, 5, 0, {3}},     // right
        {0, 0x80, 0, 11, 0, 1, 0, 0, {3}},    // down wraps to 0
        {0, 0x20, 0x100, 4, 2, 1, 4, 1, {3}}, // R + left: position back (digit 0 set)
        {0, 0x20, 0x100, 4, 0, 1, 4, 3, {3}}, // wraps to 3 (digits 2 and 3 set)
        {0, 0x20, 0x100, 4, 1, 1, 4, 0, {3}}, // from position 1 stops on 0 (digit 0 set)
        {0, 0x10, 0x100, 4, 3, 1, 4, 0, {3}}, // R + right wraps to 0
        {0, 0x10, 0x100, 4, 8, 1, 4, 0, {3}}, // and from beyond 3 as well
        {0, 0x10, 0x100, 4, 1, 0, 4, 1, {2}}, // onto an empty after an empty: refused
        {0, 0x400, 0, 4, 0, 0, 4, 0, {}},     // no rule
        {0, 0, 0x100, 4, 2, 0, 4, 2, {}},     // R held alone moves nothing
        // The key cursor is a byte: the position cursor beside it stays.
        {0x8, 0x20, 0, 4, 2, 1, 11, 2, {0}},
        {0, 0x20, 0, 4, 3, 1, 3, 3, {3}},
        {0, 0x80, 0, 11, 1, 1, 0, 1, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.pressed << " " << c.repeat << " " << c.held << " " << c.pos);
        ForgetCalls();
        SetDigits({5, 10, 10, 7, 10, 10, 10, 10, 10, 10, 10, 10});
        if (c.pos == 0 && c.held && c.repeat == 0x20) SetDigits({5, 10, 6, 7, 10, 10, 10, 10, 10, 10, 10, 10});
        pressed = c.pressed, repeat = c.repeat, held = c.held;
        Put8(kEntry + kDeKeyCursor, static_cast<u32>(c.key));
        Put8(kEntry + kDePosCursor, static_cast<u32>(c.pos));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Keys(), c.result);
        std::vector<fentest::ChangedBytes> changes;
        if (c.keyAfter != c.key) changes.push_back(fentest::At8(kEntry + kDeKeyCursor, static_cast<u32>(c.keyAfter)));
        if (c.posAfter != c.pos) changes.push_back(fentest::At8(kEntry + kDePosCursor, static_cast<u32>(c.posAfter)));
        watch.ExpectChanges(changes);
        ExpectCallList(InputThenSounds(c.sounds));
    }
}

TEST_F(Ov1DigitKeysTest, APressesTheKeyAndBErases) {
    Put8(kEntry + kDeKeyCursor, 7);
    pressed = 1;
    fentest::MemoryWatch press = WatchMemory();
    EXPECT_EQ(Keys(), 1u);
    press.ExpectChanges({fentest::At8(kEntry + kDeDigits, 7), fentest::At8(kEntry + kDePosCursor, 1)});
    ExpectCallList(InputThenSounds({0}));
    ForgetCalls();
    pressed = 3; // B wins over A
    fentest::MemoryWatch erase = WatchMemory();
    EXPECT_EQ(Keys(), 1u);
    // Stepped back from the empty position and erased.
    erase.ExpectChanges({fentest::At8(kEntry + kDeDigits, kDeEmpty), fentest::At8(kEntry + kDePosCursor, 0)});
    ExpectCallList(InputThenSounds({1}));
}

TEST_F(Ov1DigitEntryTest, KeyPressEntersDigitsUpToTheModesLastPosition) {
    for (u32 mode : {0u, 3u}) {
        SCOPED_TRACE(mode);
        Setup(mode, kMarker);
        const u32 n = mode == 0 ? 12 : 4;
        for (u32 i = 0; i + 1 < n; i++) {
            Put8(kEntry + kDeKeyCursor, i % 10);
            CallSeeingWidths(Ov1DigitKeyPress_routine);
        }
        Put8(kEntry + kDeKeyCursor, (n - 1) % 10);
        ForgetCalls();
        fentest::MemoryWatch last = WatchMemory();
        CallSeeingWidths(Ov1DigitKeyPress_routine);
        // Stays on the last position, the key cursor on confirm.
        last.ExpectChanges({fentest::At8(kEntry + kDeDigits + n - 1, (n - 1) % 10),
                            fentest::At8(kEntry + kDePosCursor, n - 1), fentest::At8(kEntry + kDeKeyCursor, 11)});
        ExpectCallsTo(kUiSoundTarget, {{kUiSoundBase}});
        EXPECT_EQ(Digits()[n - 2], (n - 2) % 10);
        ForgetCalls();
        Plant32(kEntry + kDeDone, 0x5A5A0000); // stale upper bytes under the done flag
        fentest::MemoryWatch confirm = WatchMemory();
        CallSeeingWidths(Ov1DigitKeyPress_routine);
        confirm.ExpectChanges({fentest::At32(kEntry + kDeDone, 1)});
        ExpectCallList({});
    }
    Setup(0, 12);
    Put8(kEntry + kDePosCursor, 11);
    ForgetCalls();
    Put8(kEntry + kDeKeyCursor, 10);
    fentest::MemoryWatch erase = WatchMemory();
    CallSeeingWidths(Ov1DigitKeyPress_routine);
    erase.ExpectChanges({fentest::At8(kEntry + kDeDigits + 11, kDeEmpty)}); // the erase key
    ExpectCallsTo(kUiSoundTarget, {{kUiSoundBase + 1}});
}

TEST_F(Ov1DigitEntryTest, EraseStepsBackFromAnEmptyPositionAndEndsAnEmptyNumber) {
    Setup(0, kMarker);
    struct Case {
        std::vector<u8> digits;
        s32 pos;
        std::vector<u8> after;
        s32 posAfter;
        u32 done;
        std::vector<u32> sounds;
    } cases[] = {
        {{1, 2, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
         2,
         {1, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
         1,
         0,
         {1}},
        {{1, 2, 3, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 1, {1, 10, 3, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 1, 0, {1}},
        {std::vector<u8>(12, 10), 0, std::vector<u8>(12, 10), -1, 1, {}},
        {{10, 2, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
         0,
         {10, 2, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
         0,
         0,
         {2}},
        // A digit in the last position alone is something entered.
        {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 4},
         0,
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 4},
         0,
         0,
         {2}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetDigits(c.digits);
        Put8(kEntry + kDePosCursor, static_cast<u32>(c.pos));
        // Stale upper bytes under the done flag, a key cursor beside the position cursor.
        Plant32(kEntry + kDeDone, 0x5A5A0000);
        Put8(kEntry + kDeKeyCursor, 7);
        fentest::MemoryWatch watch = WatchMemory();
        CallSeeingWidths(Ov1DigitErase_routine);
        std::vector<fentest::ChangedBytes> changes = {{kEntry + kDeDigits, c.after}};
        changes.push_back(fentest::At8(kEntry + kDePosCursor, static_cast<u32>(c.posAfter))); // stored every time
        if (c.done) changes.push_back(fentest::At32(kEntry + kDeDone, c.done));
        watch.ExpectChanges(changes);
        std::vector<fentest::ArgList> sounds;
        for (u32 n : c.sounds) sounds.push_back({kUiSoundBase + n});
        ExpectCallsTo(kUiSoundTarget, sounds);
    }
}

TEST_F(Ov1DigitEntryTest, TheCursorGoesNoFurtherThanOneEmptyPosition) {
    SetDigits({1, 10, 10, 4, 10, 10, 10, 10, 10, 10, 10, 10});
    const u32 allowed[] = {1, 1, 0, 1, 1, 0};
    fentest::MemoryWatch watch = WatchMemory();
    for (u32 n = 0; n < 6; n++) EXPECT_EQ(Call(Ov1DigitPosAllowed_routine, {n}).r0, allowed[n]) << n;
    watch.ExpectUnchanged();
    SetDigits(std::vector<u8>(12, 10));
    EXPECT_EQ(Call(Ov1DigitPosAllowed_routine, {0}).r0, 1u);
    EXPECT_EQ(Call(Ov1DigitPosAllowed_routine, {1}).r0, 0u) << "position 1 after an empty position 0";
}

class Ov1DigitTouchTest : public Ov1DigitEntryTest {
protected:
    void SetUp() override {
        Ov1DigitEntryTest::SetUp();
        Fake(GlobalFlagIsSet_routine.address, [this](u32*) { return flag; });
        Spy(TouchSnapshotGet_routine.address, [this](u32* r) {
            RecompWrite16(r[0], static_cast<fen::u16>(touchFlags));
            RecompWrite32(r[0] + 4, static_cast<u32>(tx));
            RecompWrite32(r[0] + 8, static_cast<u32>(ty));
        });
        Spy(FadeBoxAdd_routine.address);
    }
    u32 Touch(s32 x, s32 y) {
        tx = x, ty = y;
        return CallSeeingWidths(Ov1DigitEntryTouch_routine);
    }
    u32 flag = 1, touchFlags = 4;
    s32 tx = 0, ty = 0;
};

TEST_F(Ov1DigitTouchTest, ATouchedKeyIsPressedWithItsFeedback) {
    Setup(0, kMarker);
    ForgetCalls();
    // Key 3: (64, 12) + (15, 78) = (79, 90), 12 x 14; the right and bottom edges count.
    Put8(kEntry + kDeKeyCursor, 9);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Touch(79 + 12, 90 + 14), 1u);
    // The timer was idle (-1): the hit restarts it at 0.
    watch.ExpectChanges({fentest::At8(kEntry + kDeDigits, 3), fentest::At8(kEntry + kDeKeyCursor, 3),
                         fentest::At8(kEntry + kDePosCursor, 1), fentest::At16(kEntry + kDePressTimer, 0)});
    const fentest::Call snap = CallsTo(TouchSnapshotGet_routine.address).at(0);
    const u32 snapshot = snap.r0;
    EXPECT_GE(snapshot, snap.sp) << "the snapshot in the touch routine's own frame";
    EXPECT_LT(snapshot, GameTest::kStackTop);
    ExpectCallList({{GlobalFlagIsSet_routine.address, {}},
                    {TouchSnapshotGet_routine.address, {snapshot}},
                    {FadeBoxAdd_routine.address, {79, 90, 12, 14, 64, 0x10077}},
                    {kUiSoundTarget, {kUiSoundBase}}});
    // The next five calls refuse touches; the sixth takes one.
    for (int i = 0; i < 5; i++) EXPECT_EQ(Touch(79, 90), 0u) << i;
    EXPECT_EQ(Peek16(kEntry + kDePressTimer), 5u);
    EXPECT_EQ(Touch(79, 90), 1u);
    EXPECT_EQ(Digits()[1], 3u);
    // The confirm key above the erase key.
    Put16(kEntry + kDePressTimer, 0xFFFF);
    EXPECT_EQ(Touch(15 + 176, 78 + 19), 1u);
    EXPECT_EQ(Peek32(kEntry + kDeDone), 1u);
}

TEST_F(Ov1DigitTouchTest, PositionsAreChosenByTouchWhereTheCursorMayGo) {
    Setup(0, 12);
    SetDigits({1, 2, 3, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    ForgetCalls();
    // Position 3: x 42 + 39 = 81, y 4 + 22 = 26.
    EXPECT_EQ(Touch(82, 26), 1u) << "x 81 is position 2's right edge";
    EXPECT_EQ(Pos(), 3);
    EXPECT_EQ(Sounds(), std::vector<u32>{7});
    Put16(kEntry + kDePressTimer, 0xFFFF);
    EXPECT_EQ(Touch(39 + 66 + 6, 30), 1u) << "position 4 after an empty one";
    EXPECT_EQ(Pos(), 3);
    EXPECT_EQ(Sounds(), (std::vector<u32>{7, 2}));
    // The gap between the first two groups: x 54 + 39 + 1 .. 66 + 39 - 1.
    Put16(kEntry + kDePressTimer, 0xFFFF);
    EXPECT_EQ(Touch(39 + 54, 30), 1u) << "position 3's right edge";
    Put16(kEntry + kDePressTimer, 0xFFFF);
    EXPECT_EQ(Touch(39 + 60, 30), 0u);
    EXPECT_EQ(Peek16(kEntry + kDePressTimer), 0xFFFFu) << "a miss starts no feedback";
}

TEST_F(Ov1DigitTouchTest, FourDigitModesSkipTheHiddenPositionsAndUseTheirOrigin) {
    // Positions sit at (95, 22) in mode 3 only; mode 4 keeps (39, 22). The
    // hidden positions' empty rectangles lie at the origin itself.
    struct Case {
        u32 mode;
        u64 value;
        s32 x, y;
        u32 result;
        std::vector<u32> box; // the feedback's x, y, width, height; none on a miss
        s32 posAfter;
        u32 sound;
    } cases[] = {
        {3, 1234, 95 + 31, 22 + 4, 1, {125, 26, 12, 14}, 2, 7},            // position 2
        {3, kMarker, 95 + 31, 22 + 4, 1, {125, 26, 12, 14}, 0, 2},         // onto an empty after an empty
        {3, 1234, 95, 22, 0, {}, 0, 0},                                    // hidden positions skipped
        {4, 42, 39 + 90 + 12 * 3 + 1, 22 + 4, 1, {165, 26, 12, 14}, 3, 7}, // position 3 of mode 4
        {4, 42, 39, 22, 0, {}, 0, 0},
        {0, 12, 39, 22, 0, {}, 0, 0}, // rectangle 0 starts at 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at " << c.x << ", " << c.y);
        Setup(c.mode, c.value);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Touch(c.x, c.y), c.result);
        const fentest::Call snap = CallsTo(TouchSnapshotGet_routine.address).at(0);
        const u32 snapshot = snap.r0;
        EXPECT_GE(snapshot, snap.sp) << "the snapshot in the touch routine's own frame";
        EXPECT_LT(snapshot, GameTest::kStackTop);
        std::vector<fentest::CallRow> calls = {{GlobalFlagIsSet_routine.address, {}},
                                               {TouchSnapshotGet_routine.address, {snapshot}}};
        std::vector<fentest::ChangedBytes> changes;
        if (!c.box.empty()) {
            calls.push_back({FadeBoxAdd_routine.address, {c.box[0], c.box[1], c.box[2], c.box[3], 64, 0x10077}});
            calls.push_back({kUiSoundTarget, {kUiSoundBase + c.sound}});
            changes.push_back(fentest::At16(kEntry + kDePressTimer, 0));
            if (c.posAfter != 0) changes.push_back(fentest::At8(kEntry + kDePosCursor, static_cast<u32>(c.posAfter)));
        }
        ExpectCallList(calls);
        watch.ExpectChanges(changes);
    }
    // Key 0's rectangle, (16, 12) + (15, 78), follows the hidden positions: it takes its touch.
    Setup(3, 1234);
    ForgetCalls();
    EXPECT_EQ(Touch(31, 90), 1u);
    ExpectCallsTo(FadeBoxAdd_routine.address, {{31, 90, 12, 14, 64, 0x10077}});
    EXPECT_EQ(Peek8(kEntry + kDeKeyCursor), 0u);
}

TEST_F(Ov1DigitTouchTest, ARectangleLeftOfAndAboveItsOriginIsSigned) {
    Setup(0, kMarker);
    const u32 key0 = kEntry + kDeRects + 8 * kDeKeyRectBase;
    Put16(key0 + 0, 0xFFF6), Put16(key0 + 2, 0xFFFC), Put16(key0 + 4, 20), Put16(key0 + 6, 8);
    ForgetCalls();
    EXPECT_EQ(Touch(15 - 10, 78 - 4), 1u);
    ExpectCallsTo(FadeBoxAdd_routine.address, {{15 - 10, 78 - 4, 20, 8, 64, 0x10077}});
    // Left of and above the screen: the touch point and the sums are signed
    // words, the feedback's x and y handed on sign-extended.
    Put16(key0 + 0, static_cast<u32>(-60) & 0xFFFF), Put16(key0 + 2, static_cast<u32>(-100) & 0xFFFF);
    Put16(key0 + 4, 0x120), Put16(key0 + 6, 0x110);
    Put16(kEntry + kDePressTimer, 0xFFFF);
    Put8(kEntry + kDePosCursor, 2);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Touch(-40, -10), 1u);
    const fentest::Call snap = CallsTo(TouchSnapshotGet_routine.address).at(0);
    const u32 snapshot = snap.r0;
    EXPECT_GE(snapshot, snap.sp) << "the snapshot in the touch routine's own frame";
    EXPECT_LT(snapshot, GameTest::kStackTop);
    ExpectCallList(
        {{GlobalFlagIsSet_routine.address, {}},
         {TouchSnapshotGet_routine.address, {snapshot}},
         {FadeBoxAdd_routine.address, {static_cast<u32>(-45), static_cast<u32>(-22), 0x120, 0x110, 64, 0x10077}},
         {kUiSoundTarget, {kUiSoundBase}}});
    watch.ExpectChanges({fentest::At16(kEntry + kDePressTimer, 0), fentest::At8(kEntry + kDeKeyCursor, 0),
                         fentest::At8(kEntry + kDeDigits + 2, 0), fentest::At8(kEntry + kDePosCursor, 3)});
    // Its far corner, past a byte of width and height from the left and top.
    Put16(kEntry + kDePressTimer, 0xFFFF);
    EXPECT_EQ(Touch(-45 + 0x120, -22 + 0x110), 1u);
    EXPECT_EQ(Peek8(kEntry + kDeDigits + 3), 0u);
    // A point a halfword past key 3 hits nothing.
    Setup(0, kMarker);
    for (auto [x, y] : {std::pair{0x10000 + 79, 90}, {79, 0x10000 + 90}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << x << " " << y);
        ForgetCalls();
        fentest::MemoryWatch miss = WatchMemory();
        EXPECT_EQ(Touch(x, y), 0u);
        miss.ExpectUnchanged();
        EXPECT_EQ(CallsTo(FadeBoxAdd_routine.address).size(), 0u);
    }
}

TEST_F(Ov1DigitTouchTest, NoTouchIsTakenWithoutTheFlagOrTheTouchBits) {
    Setup(0, kMarker);
    // An idle timer stays idle: these calls change nothing.
    flag = 0;
    ForgetCalls();
    fentest::MemoryWatch noFlag = WatchMemory();
    EXPECT_EQ(Touch(79, 90), 0u);
    noFlag.ExpectUnchanged();
    ExpectCallList({{GlobalFlagIsSet_routine.address, {}}});
    flag = 1;
    touchFlags = 3;
    ForgetCalls();
    fentest::MemoryWatch noBits = WatchMemory();
    EXPECT_EQ(Touch(79, 90), 0u);
    noBits.ExpectUnchanged();
    EXPECT_EQ(CallsTo(FadeBoxAdd_routine.address).size(), 0u);
    // The flags are a halfword: a mask bit above the low byte counts.
    Plant32(0x0233700C, 0x8004);
    for (auto [flags, taken] : {std::pair{0x8000u, 1u}, {0x7FFBu, 0u}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << flags);
        touchFlags = flags;
        Put16(kEntry + kDePressTimer, 0xFFFF);
        ForgetCalls();
        EXPECT_EQ(Touch(79, 90), taken);
        EXPECT_EQ(CallsTo(FadeBoxAdd_routine.address).size(), taken);
    }
}

} // namespace
} // namespace digit_entry_test
