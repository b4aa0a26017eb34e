// The character-entry dialog's tests: a synthetic keyboard of five layouts,
// the mode tables and templates the dialog reads, glyph widths, the input
// channel and the touch snapshot as doubles fed from a per-frame input, and
// the windows and drawing routines as recording doubles.
#pragma once

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace keyboardtest {

using namespace dialogtest;

inline constexpr u32 kGlobals = 0x02100000, kLayouts = 0x02100010, kKeys = 0x02100100, kTemplates = 0x02102000,
                     kTables = 0x02102100, kCellsLong = 0x02102200, kCellsSix = 0x02102300, kSlots = 0x02102400,
                     kGlyphs = 0x02103000, kFormats = 0x02105000, kLabels = 0x02105100, kTexts = 0x02106000,
                     kColours = 0x02105200, kPressRecord = 0x02105300;
// Kind-H windows get ids from 0x8A (a signed byte with the top bit set) in the
// order they open: the text field first, the keyboard last.
inline constexpr u32 kTextWindow = 0xFFFFFF8A;
inline constexpr u32 kEndMarker = 273; // layout 1's key 261 is its end marker less 12

// Keyboard layout L: key k is in column k / 6, row k % 6. Keys 0 to 5 are
// layout 0, layout 1, back, insert, blank and confirm; key 83 of layout 0
// carries the end marker; the others are characters.
inline u32 KeyCode(u32 layout, u32 k) {
    constexpr u32 special[6] = {260, 261, 263, 265, 272, 264};
    if (k < 6) return special[k];
    if (layout == 0 && k == 83) return kEndMarker;
    const u32 bases[5] = {'A', 'a', '0', 'A', 'A'};
    const u32 spans[5] = {26, 26, 10, 26, 26};
    return bases[layout] + (k - 6) % spans[layout];
}
inline u32 KeyAddress(u32 layout, u32 k) { return kKeys + layout * 84 * 10 + 10 * k; }

// One frame of input: channel 0's masks and the touch snapshot.
struct Input {
    u32 repeat = 0, held = 0, pressed = 0;
    u32 touchFlags = 0, x = 0xFFFF, y = 0xFFFF;
};
inline Input input;
inline u32 nextWindow = 0;             // the id the next kind-H window gets
inline std::vector<std::string> drawn; // the strings TextDrawString printed, in order

class KeyboardTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        input = {};
        for (u32 pool : {0x02036CB0u, 0x02037444u, 0x02037558u, 0x0203756Cu, 0x02038B7Cu, 0x02038900u, 0x02038A50u,
                         0x02038A88u, 0x02038B58u, 0x020384A8u, 0x02037F10u, 0x020383E0u, 0x02039068u, 0x020376E0u,
                         0x02037774u, 0x02037C28u, 0x02037C74u})
            Plant32(pool, kGlobals);
        Plant32(kGlobals, 0);
        Plant32(kGlobals + 8, kLayouts);
        for (u32 layout = 0; layout < 5; layout++) {
            Plant32(kLayouts + 4 * layout, KeyAddress(layout, 0));
            for (u32 k = 0; k < 84; k++) {
                const u32 a = KeyAddress(layout, k), col = k / 6, row = k % 6;
                Put8(a + 0, row == 0 ? k : k - 1);
                Put8(a + 1, row == 5 ? k : k + 1);
                Put8(a + 2, col == 0 ? k : k - 6);
                Put8(a + 3, col == 13 ? k : k + 6);
                Put8(a + 4, 15 * col + 2);
                Put8(a + 5, 13 * row + 3);
                Put16(a + 8, KeyCode(layout, k));
            }
        }
        for (u32 pool : {0x02037F14u, 0x020384ACu}) Plant32(pool, kEndMarker);
        Plant32(0x02037F18, 265);
        // The text-field templates: entry 1 one line, entry 2 the cell rows.
        const u8 tiles[3][4] = {{0, 0, 0, 0}, {2, 1, 28, 11}, {1, 1, 30, 11}};
        for (u32 t = 0; t < 3; t++)
            for (u32 i = 0; i < 4; i++) Put8(kTemplates + 16 * t + 4 + i, tiles[t][i]);
        Plant32(0x0203906C, kTemplates + 4);
        Plant32(0x02039070, kTemplates + 5);
        Plant32(0x02039074, kTemplates + 6);
        Plant32(0x0203907C, kTemplates + 7);
        Plant32(0x02039078, 0xFFFF);
        // Per-mode byte tables: text x and y in the field, cursor x and y, row lengths.
        for (u32 m = 0; m < 16; m++) {
            Put8(kTables + m, 4);       // Xo
            Put8(kTables + 16 + m, 20); // Yo
            Put8(kTables + 32 + m, 40); // cursor X
            Put8(kTables + 48 + m, 50); // cursor Y
            Put8(kTables + 64 + m, m == 6 ? 17 : (m == 5 || m == 7 || m == 8) ? 18 : 0);
        }
        for (u32 pool : {0x02039080u, 0x020383ECu}) Plant32(pool, kTables);
        for (u32 pool : {0x02039088u, 0x020383F0u}) Plant32(pool, kTables + 16);
        Plant32(0x02037458, kTables + 32);
        Plant32(0x0203745C, kTables + 48);
        Plant32(0x02037464, kTables + 64);
        // Cell tables {x, y} per position.
        for (u32 p = 0; p < 54; p++) {
            Put16(kCellsLong + 4 * p, 10 + 13 * (p % 18));
            Put16(kCellsLong + 4 * p + 2, 20 + 15 * (p / 18));
            Put16(kCellsSix + 4 * p, 12 + 13 * (p % 17));
            Put16(kCellsSix + 4 * p + 2, 22 + 18 * (p / 17));
        }
        for (u32 pool : {0x02037448u, 0x020383E4u}) Plant32(pool, kCellsLong);
        Plant32(0x0203744C, kCellsLong + 2);
        Plant32(0x02037450, kCellsSix);
        Plant32(0x02037454, kCellsSix + 2);
        Plant32(0x020383E8, kCellsSix);
        Plant32(0x02039090, kCellsLong);
        Plant32(0x0203908C, kCellsLong + 2);
        Plant32(0x02039098, kCellsSix);
        Plant32(0x02039094, kCellsSix + 2);
        for (u32 pool : {0x02039084u, 0x02037460u}) Plant32(pool, kPressRecord);
        // Templates and window values: the values name the windows.
        const u32 templates[] = {0x02036CB4, 0x02036CB8, 0x02036CBC, 0x02036CC0,
                                 0x02036CC4, 0x02036CC8, 0x02036CCC, 0x02036CD0};
        for (u32 i = 0; i < 8; i++) Plant32(templates[i], 0x02107000 + 0x10 * i);
        Put8(kColours, 0xB1); // the group colours: unsigned bytes
        Put8(kColours + 1, 0xB2);
        Plant32(0x020383DC, kColours);
        // Formats: refused and accepted labels, name characters.
        const char* formats[] = {"-", "-%c", "_", "%c", "!%c", "%c"};
        const u32 pools[] = {0x02037F20, 0x02037F24, 0x02037F28, 0x02037F2C, 0x020383F4, 0x020383F8};
        for (u32 i = 0; i < 6; i++) {
            PlantString(kFormats + 16 * i, formats[i]);
            Plant32(pools[i], kFormats + 16 * i);
        }
        // The label table of the special keys: {code, text id, highlighted text id}.
        // The back key's text id has its top bit set: the ids are unsigned halfwords.
        const u16 labels[] = {260, 500, 501, 261, 502, 503, 263, 0x81F8, 505, 264, 506, 507, 0};
        for (u32 i = 0; i < 13; i++) Put16(kLabels + 2 * i, labels[i]);
        Plant32(0x02037F1C, kLabels);
        // Glyph records: width 6, 'W' 11.
        // Codes are 16 bits: past 255 the font has no record and answers its default one, 9 wide.
        for (u32 c = 0; c < 256; c++) Put8(kGlyphs + 28 * c + 2, c == 'W' ? 11 : 6);
        Put8(kGlyphs + 28 * 256 + 2, 9);
        Stub(TextGlyphFind_at_02025C7C_routine,
             [](u32* r) { return kGlyphs + 28 * ((r[0] & 0xFFFF) < 256 ? (r[0] & 0xFFFF) : 256); });
        // Characters of the character table: '!' and '?' refused.
        Stub(IdByteTableA_routine, [](u32* r) { return (r[0] == '!' || r[0] == '?') ? 255u : 1u; });
        // The text copied by id: "T" and the id.
        Plant32(0x020258C0, 0x02300000);
        Fake(0x02300000, [](u32* r) { PutGuestString(r[0], "T" + std::to_string(r[1])); });
        // Windows.
        nextWindow = kTextWindow;
        Stub(WinKindHOpen_routine, [](u32*) { return nextWindow++; });
        for (u32 w = 0; w < 3; w++) {
            Put8(kSlots + 16 * w + 4, w == 0 ? 2 : 4);
            Put8(kSlots + 16 * w + 5, w == 0 ? 1 : 12);
            Put8(kSlots + 16 * w + 6, 28);
        }
        Stub(WindowSlotAddress_routine, [](u32* r) { return kSlots + 16 * (r[0] - kTextWindow); });
        for (const fen::Routine* rt :
             {&WinKindHSetA_routine, &WinKindHClose_routine, &WindowCursorSet_routine, &FadeBoxAdd_routine,
              &WindowClearContent_routine, &WindowRewind_routine, &TextDrawInWindow_routine, &TextDrawRule_routine})
            Stub(*rt);
        drawn.clear();
        Stub(TextDrawString_routine, [](u32* r) { drawn.push_back(GuestString(r[3])); });
        Stub(Veneer265a8_routine, [](u32* r) { return 6 * static_cast<u32>(GuestString(r[0]).size()); });
        // Input channel 0 and the touch snapshot.
        Stub(InputRepeatStep_routine, [](u32* r) { RecompWrite16(r[1], input.repeat); });
        Stub(InputGetHeld_routine, [](u32* r) { RecompWrite16(r[1], input.held); });
        Stub(MaskRecordStep_routine, [](u32* r) { RecompWrite16(r[1], input.pressed); });
        Stub(ListInputSample_routine, [](u32* r) {
            RecompWrite16(r[0], input.touchFlags);
            RecompWrite32(r[0] + 4, input.x);
            RecompWrite32(r[0] + 8, input.y);
            return 0u;
        });
    }

    u32 Open(u32 mode, const std::string& initial = "", u32 flag = 0, const char* dflt = nullptr) {
        u32 text = 0, def = 0;
        if (!initial.empty()) {
            PlantBytes(kTexts, std::vector<u8>(64, 0));
            PlantBytes(kTexts, std::vector<u8>(initial.begin(), initial.end()));
            text = kTexts;
        }
        if (dflt) {
            PlantString(kTexts + 0x100, dflt);
            def = kTexts + 0x100;
        }
        EXPECT_EQ(Run(DlgA488Open_routine, {mode, text, flag, def}), 1u);
        return Work();
    }
    // The bytes beside the one-byte fields that no frame reads (layout at opening, the two after the
    // selected key, the touched position, the one after the cooldown) planted: a field stored a halfword
    // wide shows.
    void PlantNeighbours(u32 w) {
        for (auto [at, v] : {std::pair{23u, 0x5Bu}, {25u, 0x5Cu}, {26u, 0x5Eu}, {29u, 0x5Du}, {31u, 0x5Fu}})
            Put8(w + at, v);
    }
    u32 Work() { return Peek32(kGlobals); }
    std::string Text() { return String(Work() + 252, 54); }
    u32 Frame(const Input& in) {
        input = in;
        return Run(DlgA488Update_routine);
    }
};

} // namespace keyboardtest
