// The window text printer: set-up, the one-shot draw sequences with the
// engine as fakes, the forwarders and the engine's callbacks.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

class TextPrinterTest : public Text2Test {
protected:
    std::vector<std::string> log;
    u32 printer = 0; // the printer the engine was set up with

    void SetUp() override {
        Text2Test::SetUp();
        Fake<TextPrinterSetup_routine.address>([this](u32* r) {
            printer = r[2];
            EXPECT_EQ(r[0], r[2] + kPrinterEngine);
            EXPECT_EQ(r[3], 19u);
            EXPECT_EQ(Bytes(r[1], kTemplateSize), Bytes(template_, kTemplateSize)) << "the whole template copied";
            log.push_back("setup " + std::to_string(RecompRead32(r[1])) + " " +
                          std::to_string(RecompRead32(r[1] + 80)) + " w" +
                          std::to_string(static_cast<s8>(RecompRead8(r[2]))) + " c" +
                          std::to_string(RecompRead32(r[2] + kPrinterColour)) + " s" +
                          std::to_string(RecompRead32(r[2] + kPrinterShadow)));
            return r[0];
        });
        auto engineOnly = [this](u32* r) { EXPECT_EQ(r[0], printer + kPrinterEngine); };
        Fake<TextPrinterSetPitch_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("pitch " + std::to_string(RecompRead32(r[1])) + "," +
                          std::to_string(RecompRead32(r[1] + 4)));
            return r[0];
        });
        Fake<TextPrinterSetOrigin_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("origin " + std::to_string(RecompRead32(r[1])) + "," +
                          std::to_string(RecompRead32(r[1] + 4)));
            return r[0];
        });
        Fake<TextPrinterSetText_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("text " + std::to_string(r[1]) + " " + GuestString(r[2]));
            return r[0];
        });
        Fake<TextPrinterSetStyle_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("colour " + std::to_string(r[1]));
            return r[0];
        });
        Fake<TextPrinterSetStylePair_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("base " + std::to_string(r[1]));
            return r[0];
        });
        Fake<TextPrinterRun_routine.address>([this, engineOnly](u32* r) {
            engineOnly(r);
            log.push_back("run");
            return r[0];
        });
        // Distinct bytes, the two words the log names aside.
        const u32 tmpl = template_ = Reserve(kTemplateSize);
        PlantDistinct(tmpl, kTemplateSize, 21);
        Plant32(tmpl, 1000), Plant32(tmpl + 80, 1080);
        Plant32(0x02025EE4, tmpl);
    }
    u32 template_ = 0;
};

TEST_F(TextPrinterTest, InitSetsWindowColoursAndHandsTheTemplateCopy) {
    const u32 p = Reserve(kPrinterSize);
    Fill(p, kPrinterSize, 0x5A);
    MemoryWatch watch = WatchMemory();
    Call(TextPrinterInit_routine, {p, 0x1FD}); // the window a byte: -3
    // The template copy is on the stack; the engine (a fake here) fills the rest.
    watch.ExpectChanges({At8(p, 0xFD), At32(p + kPrinterColour, 23), At32(p + kPrinterShadow, 19)});
    EXPECT_EQ(log, (std::vector<std::string>{"setup 1000 1080 w-3 c23 s19"}));
    EXPECT_EQ(printer, p);
}

TEST_F(TextPrinterTest, DrawRoutinesRunTheOneShotSequence) {
    Plant32(0x020262DC, 0x11);
    Plant32(0x02026354, 0x22);
    Plant32(0x020263C4, 0x33);
    Plant32(0x02026424, 0x44);
    Plant32(0x020264A0, 0x55);
    Plant32(0x020264F4, 0x66);
    std::vector<CallRecord> formats;
    Fake<TextFormatById_routine.address>([&formats](u32* r) {
        formats.push_back({0, r[0], r[1], r[2], r[3], {fen::StackArg(0), 0, 0}});
        PutString(r[0], "formatted " + std::to_string(r[2]));
        return 0u;
    });
    const u32 s = Str("hello");
    // clang-format off
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> stack;
        std::vector<std::string> expected;
    } cases[] = {
        {&TextDrawId_routine, {}, {"setup 1000 1080 w2 c23 s19", "origin 5,6", "text 17 formatted 7", "run"}},
        {&TextDrawIdB_routine, {0x02220000}, {"setup 1000 1080 w2 c23 s19", "origin 5,6", "text 34 formatted 7", "run"}},
        {&TextDrawStringSpaced_routine, {12, 16},
         {"setup 1000 1080 w2 c23 s19", "pitch 12,16", "origin 5,6", "text 51 hello", "run"}},
        {&TextDrawStringB_routine, {0x1FF}, {"setup 1000 1080 w2 c23 s19", "origin 5,6", "text 68 hello", "colour 255", "run"}},
        {&TextDrawStringSpacedB_routine, {0x1C1, 0, 14}, // the style byte with its top bit set: 193, not -63
         {"setup 1000 1080 w2 c23 s19", "pitch 0,14", "origin 5,6", "text 85 hello", "base 193", "run"}},
        {&TextDrawStringC_routine, {}, {"setup 1000 1080 w2 c23 s19", "origin 5,6", "text 102 hello", "run"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        log.clear();
        const bool byId = c.routine == &TextDrawId_routine || c.routine == &TextDrawIdB_routine;
        MemoryWatch watch = WatchMemory();
        CallWith(c.routine->address, {2, 5, 6, byId ? 7 : s}, c.stack);
        EXPECT_EQ(log, c.expected) << std::hex << c.routine->address;
        watch.ExpectUnchanged(); // the printer and the text buffer live on the routine's stack
    }
    ASSERT_EQ(formats.size(), 2u);
    const u32 bufferA = formats[0].r0, bufferB = formats[1].r0; // each routine's own
    // (buffer, size, id, flags, parameter block): none for the first.
    ExpectCallsTo(TextFormatById_routine, {{bufferA, 1024, 7, 0x11, 0}, {bufferB, 1024, 7, 0x22, 0x02220000}});
}

TEST_F(TextPrinterTest, SetOriginXYAndForwardersReachTheEngine) {
    const u32 p = Reserve(kPrinterSize);
    printer = p;
    CallChanging(TextPrinterSetOriginXY_routine, {p, static_cast<u32>(-4), 9}, {}); // the point is on its stack
    EXPECT_EQ(log, (std::vector<std::string>{"origin 4294967292,9"}));

    const fen::Routine* forwarders[] = {
        &TextPrinterFwd613c_routine, &TextPrinterFwd6174_routine, &TextPrinterFwd6184_routine,
        &TextPrinterFwd6194_routine, &TextPrinterFwd61a4_routine, &TextPrinterFwd61b4_routine,
        &TextPrinterFwd61c4_routine, &TextPrinterFwd61d4_routine, &TextPrinterFwd61e4_routine,
        &TextPrinterFwd61f4_routine, &TextPrinterFwd6204_routine,
    };
    Fake<0x02100000>([](u32* r) { return r[0] ^ r[1] ^ r[2] ^ r[3]; });
    for (const fen::Routine* fwd : forwarders) {
        SCOPED_TRACE(testing::Message() << std::hex << fwd->address);
        Plant32(fwd->address + 12, 0x02100000);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(*fwd, {p, 0x10, 0x200, 0x3000}, {}), (p + 4) ^ 0x10 ^ 0x200 ^ 0x3000);
        ExpectCallsTo(0x02100000, {{p + 4, 0x10, 0x200, 0x3000}}); // the engine, the rest unchanged
    }
}

TEST_F(TextPrinterTest, ColourGlyphAndRuleCallbacks) {
    const u32 p = Reserve(kPrinterSize);
    Put8(p, static_cast<u8>(-2));
    Plant32(p + kPrinterColour, 0x5A5A0017); // a half-word store leaves its top half showing
    Fake<TextColourFromLetter_routine.address>([](u32* r) { return r[0] + 100; });
    MemoryWatch colour = WatchMemory();
    Call(TextPrinterSetColourCb_routine, {p, 'A'});
    colour.ExpectChanges({At32(p + kPrinterColour, 165)});
    ExpectCallsTo(TextColourFromLetter_routine, {{'A'}});

    // The window is a signed byte; the colour word is handed on whole.
    Plant32(p + kPrinterColour, 0x123400A5);
    Fake<TextGlyphDraw_routine.address>([](u32* r) { return 7u; });
    MemoryWatch glyph = WatchMemory();
    EXPECT_EQ(Call(TextPrinterDrawGlyphCb_routine, {p, 10, static_cast<u32>(-20), 'x'}).r0, 7u);
    glyph.ExpectUnchanged();
    ExpectCallsTo(TextGlyphDraw_routine, {{static_cast<u32>(-2), 10, static_cast<u32>(-20), 'x', 0x123400A5}});

    Returns<ItcmWindowHLine_routine.address>(0);
    MemoryWatch rule = WatchMemory();
    Call(TextPrinterDrawRuleCb_routine, {p, 3, 4, 0});
    rule.ExpectUnchanged();
    ExpectCallsTo(ItcmWindowHLine_routine,
                  {{static_cast<u32>(-2), 3, 4, 0, 0x123400A5}, {static_cast<u32>(-2), 3, 5, 0, 19}});
}

TEST_F(TextPrinterTest, WaitMarkPosition) {
    const u32 p = Reserve(kPrinterSize);
    Put8(p, 0xFC);                  // window -4: the printer's window is a signed byte
    static std::array<u32, 4> rect; // top, bottom, left, right
    Fake<WindowGetPixelRect_routine.address>([](u32* r) {
        for (u32 i = 0; i < 4; i++) RecompWrite32(r[1] + 4 * i, rect[i]);
        return 0u;
    });
    Returns<WindowCursorSet_routine.address>(0);
    constexpr u32 kWindow = static_cast<u32>(-4);
    auto n = [](s32 v) { return static_cast<u32>(v); };
    // clang-format off
    struct Case {
        std::array<u32, 4> rect;
        u32 x, y;
        std::vector<u32> cursor; // (window, mark, x, y)
    } cases[] = {
        // (left + right) / 2 toward zero, 4 under the bottom; else from the top-left corner.
        {{16, 64, n(-8), 101}, n(-1), 0, {kWindow, 4, 46, 68}},
        {{16, 64, n(-8), 101}, 0, 0, {kWindow, 3, n(-8), 16}},
        {{16, 64, n(-8), 101}, 30, 12, {kWindow, 3, 22, 28}},
        // A window partly off the screen's top-left: every corner word is signed.
        {{n(-30), n(-10), n(-41), n(-8)}, n(-5), 0, {kWindow, 4, n(-24), n(-6)}},
        {{n(-30), n(-10), n(-41), n(-8)}, 30, 12, {kWindow, 3, n(-11), n(-18)}},
    };
    // clang-format on
    std::vector<ArgList> expected;
    for (const Case& c : cases) {
        rect = c.rect;
        // The rectangle is on the routine's stack: nothing else is written.
        CallChanging(TextPrinterShowWaitMarkCb_routine, {p, c.x, c.y}, {});
        expected.push_back(c.cursor);
    }
    ExpectCallsTo(WindowCursorSet_routine, expected);
    const auto rects = CallsTo(WindowGetPixelRect_routine.address);
    ASSERT_EQ(rects.size(), std::size(cases));
    for (const auto& c : rects) EXPECT_EQ(c.r0, kWindow) << "the printer's window";
}

TEST_F(TextPrinterTest, KeyAndTouchWaits) {
    const u32 p = Reserve(kPrinterSize);
    Put8(p, 0xFE); // window -2: the printer's window is a signed byte
    static constexpr u32 kWindow = static_cast<u32>(-2);
    const u32 slot = Reserve(kSlotSize);
    struct Input {
        u32 held, pressed, flag, slotByte;
        s8 touchKind;
        u32 touch; // what the touch test answers
    };
    auto input = std::make_shared<Input>();
    auto rect = std::make_shared<u32>(0);
    Fake<InputGetHeld_routine.address>([input](u32* r) {
        EXPECT_EQ(r[0], 0u);
        RecompWrite16(r[1], input->held);
        return 0u;
    });
    Fake<MaskRecordStep_routine.address>([input](u32* r) {
        EXPECT_EQ(r[0], 0u);
        RecompWrite16(r[1], input->pressed);
        return 0u;
    });
    Fake<GlobalFlagIsSet_routine.address>([input](u32*) { return input->flag; });
    Fake<WindowSlotByteGetU_routine.address>([input](u32* r) {
        EXPECT_EQ(r[0], kWindow);
        return input->slotByte;
    });
    Fake<WindowSlotAddress_routine.address>([input, slot](u32* r) {
        EXPECT_EQ(r[0], kWindow);
        RecompWrite8(slot + kSlotTouchKind, static_cast<u8>(input->touchKind));
        return slot;
    });
    Fake<WindowGetPixelRect_routine.address>([](u32* r) {
        EXPECT_EQ(r[0], kWindow);
        return r[1];
    });
    Returns<TouchSnapshotGet_routine.address>(0);
    Plant32(0x02025FDC, 0x8000);
    Fake<TouchInRect_routine.address>([input, rect](u32* r) {
        EXPECT_EQ(r[1], 0x8000u);
        *rect = r[2];
        return input->touch;
    });
    // clang-format off
    struct Case {
        Input in;
        u32 key, keyTouch;
        bool rectangle;
    } cases[] = {
        {{0, 1, 0, 0, 0, 0}, 1, 1, false},      // A pressed
        {{0, 2, 0, 0, 0, 0}, 1, 1, false},      // B pressed
        {{0, 4, 0, 0, 0, 0}, 0, 0, false},      // another key
        {{2, 0, 0, 0, 0, 0}, 0, 1, false},      // B held without a direction
        {{0x12, 0, 0, 0, 0, 0}, 0, 0, false},   // B held with a direction
        {{0, 0, 0, 0, 0, 1}, 0, 0, false},      // touches not counted
        {{0, 0, 1, 0, 0, 1}, 0, 1, true},       // a touch on the window
        {{0, 0, 1, 0, 0, 0}, 0, 0, true},       // a touch elsewhere
        {{0, 0, 1, 1, 0, 1}, 0, 1, false},      // any touch for this window
        {{0, 0, 1, 0, -6, 1}, 0, 1, false},
        {{0, 0, 1, 0, -5, 1}, 0, 1, false},
        {{0, 0, 1, 0, -4, 1}, 0, 1, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.held << "/" << c.in.pressed << " touch " << int{c.in.touchKind});
        *input = c.in;
        *rect = 0xDEAD;
        // The key words and the rectangle are on the routines' stacks (the slot byte is
        // the fake's, planted as it leaves it).
        Put8(slot + kSlotTouchKind, static_cast<u8>(c.in.touchKind));
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(TextPrinterWaitKeyCb_routine, {p}, {}), c.key);
        ExpectCallList({{MaskRecordStep_routine.address, {0, kStackTop - 8}}});
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(TextPrinterWaitKeyTouchCb_routine, {p}, {}), c.keyTouch);
        // Its frame: held, pressed, the rectangle at +4 and the snapshot at +20.
        const u32 sp = kStackTop - 12 - 56;
        std::vector<CallRow> calls = {{InputGetHeld_routine.address, {0, sp}},
                                      {MaskRecordStep_routine.address, {0, sp + 2}}};
        const bool key = (c.in.pressed & 3) != 0 || ((c.in.held & 2) != 0 && (c.in.held & 0xF0) == 0);
        if (!key) calls.push_back({GlobalFlagIsSet_routine.address, {}});
        if (!key && c.in.flag != 0) {
            calls.push_back({WindowSlotByteGetU_routine.address, {kWindow}});
            if (c.in.slotByte == 0) calls.push_back({WindowSlotAddress_routine.address, {kWindow}});
            if (c.rectangle) calls.push_back({WindowGetPixelRect_routine.address, {kWindow, sp + 4}});
            calls.push_back({TouchSnapshotGet_routine.address, {sp + 20}});
            calls.push_back({TouchInRect_routine.address, {sp + 20, 0x8000, c.rectangle ? sp + 4 : 0}});
        }
        ExpectCallList(calls);
        if (*rect != 0xDEAD) {
            EXPECT_EQ(*rect != 0, c.rectangle) << static_cast<int>(c.in.touchKind);
        }
    }
}

} // namespace
} // namespace text2test
