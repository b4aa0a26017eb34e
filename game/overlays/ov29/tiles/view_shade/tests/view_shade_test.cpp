// The view-area shade with the real parameter-record set-up and quad
// veneer, the drawing routine behind the veneer recording each quad: the
// fixed window, the room's bands and corner pieces, and the cases that draw
// nothing.
#include <vector>

#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace view_shade_test {
namespace {
using namespace ov29test;

constexpr u32 kEnable = 0x021BF000, kPaletteHalf = 0x021BF010, kVramCell = 0x021BF020, kVramRecord = 0x021BF100,
              kDrawQuad = 0x021BF200;

struct Quad {
    s32 x0, y0, x1, y1;
    u32 sx, sy, sw, sh;
    bool operator==(const Quad&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Quad& q) {
    return os << "(" << q.x0 << "," << q.y0 << ")-(" << q.x1 << "," << q.y1 << ") src " << q.sx << "," << q.sy << " "
              << q.sw << "x" << q.sh;
}

class ViewShadeTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x022ED7F0, kEnable);
        PlantBytes(kEnable, {1, 0, 0, 0, 0x37});
        Plant32(0x022ED7F4, kPaletteHalf);
        Put16(kPaletteHalf, 0x1234);
        Plant32(0x022ED7F8, kVramCell);
        Plant32(kVramCell, kVramRecord);
        Plant32(kVramRecord + 0xE0, 0x06400000);
        // The routine behind ObjRecVeneer1f2a0: one quad with the record's corners.
        Plant32(0x0201F2A8, kDrawQuad);
        Fake(kDrawQuad, [this](u32* r) {
            const u32 p = r[0];
            auto s = [&](u32 at) { return static_cast<s32>(static_cast<s16>(Peek16(p + at))); };
            EXPECT_EQ(s(4), s(12)) << "top-right and bottom-right share x";
            EXPECT_EQ(s(0), s(8));
            EXPECT_EQ(s(2), s(6));
            EXPECT_EQ(s(10), s(14));
            quads.push_back(
                {s(0), s(2), s(12), s(14), Peek16(p + 0x16), Peek16(p + 0x18), Peek16(p + 0x1A), Peek16(p + 0x1C)});
            record = Bytes(p, 64);
            recordAt = p;
        });
        view = Ms(kMsViewCentre);
    }
    static constexpr u32 Ms(u32 offset) { return kModeStateBlock + offset; }
    void Room(u32 index, s32 l, s32 t, s32 r, s32 b) {
        const u32 rec = Ms(0xEEE8) + 28 * index;
        Plant32(rec + 0x0C, static_cast<u32>(l));
        Plant32(rec + 0x10, static_cast<u32>(t));
        Plant32(rec + 0x14, static_cast<u32>(r));
        Plant32(rec + 0x18, static_cast<u32>(b));
    }
    void Origin(s32 x, s32 y) {
        Put16(view + 8, static_cast<u32>(x));
        Put16(view + 10, static_cast<u32>(y));
    }
    std::vector<Quad> Draw(u32 room) {
        quads.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ModeTileDisplayUpdate_routine, {Ms(kMsByte40C4), room, view});
        watch.ExpectUnchanged(); // the quads' record lives on the stack
        stackStores = watch.StackStores();
        return quads;
    }
    static Quad Band(s32 x0, s32 y0, s32 x1, s32 y1) { return {x0, y0, x1, y1, 0, 0, 4, 4}; }
    static Quad Corner(s32 x, s32 y, u32 sx, u32 sy) { return {x, y, x + 32, y + 32, sx, sy, 0x30, 0x30}; }

    std::vector<Quad> quads;
    std::vector<u8> record;
    u32 view = 0, recordAt = 0;
    std::vector<fentest::BusStore> stackStores;
};

const std::vector<Quad> kWindow = {{0, 0, 256, 48, 0, 0, 4, 4},
                                   {0, 144, 256, 192, 0, 0, 4, 4},
                                   {0, 48, 80, 144, 0, 0, 4, 4},
                                   {176, 48, 256, 144, 0, 0, 4, 4},
                                   {80, 48, 176, 144, 0, 0, 0x60, 0x60}};

TEST_F(ViewShadeTest, FixedWindowOutsideRoomsWithTheRecordsFields) {
    EXPECT_EQ(Draw(0xFF), kWindow);
    EXPECT_EQ(HalfAt(record, 0x14), 0x1234u);
    EXPECT_EQ(WordAt(record, 0x20), 0x400u);
    EXPECT_EQ(WordAt(record, 0x24), 0x06403A00u);
    EXPECT_EQ(HalfAt(record, 0x2A), 0x30u);
    EXPECT_EQ(record[0x2F], 0x37u);
    EXPECT_EQ(record[0x3C], 5u);
    EXPECT_EQ(record[0x3E], 0x22u);
    EXPECT_EQ(HalfAt(record, 0x10), 4096u) << "the set-up's defaults stay";
    // The set-up zeroes the record, so only the stores show each field's
    // width: the fields, the source, then each quad's corners.
    std::vector<fentest::BusStore> own;
    for (const fentest::BusStore& st : stackStores)
        if (st.address - recordAt < 64) own.push_back({st.address - recordAt, st.width, st.value});
    std::vector<fentest::BusStore> want = {{0x14, 2, 0x1234}, {0x20, 4, 0x400}, {0x24, 4, 0x06403A00},
                                           {0x2A, 2, 0x30},   {0x2F, 1, 0x37},  {0x3C, 1, 5},
                                           {0x3E, 1, 0x22}};
    const auto source = [&](u32 w) {
        for (const auto& [at, v] : std::vector<std::pair<u32, u32>>{{0x16, 0}, {0x18, 0}, {0x1A, w}, {0x1C, w}})
            want.push_back({at, 2, v});
    };
    source(4);
    for (size_t q = 0; q < kWindow.size(); q++) {
        if (q == 4) source(0x60);
        const Quad& k = kWindow[q];
        const s32 corners[] = {k.x0, k.y0, k.x1, k.y0, k.x0, k.y1, k.x1, k.y1};
        for (u32 c = 0; c < 8; c++) want.push_back({2 * c, 2, static_cast<u32>(corners[c]) & 0xFFFF});
    }
    ASSERT_GE(own.size(), want.size());
    EXPECT_EQ(std::vector<fentest::BusStore>(own.end() - static_cast<std::ptrdiff_t>(want.size()), own.end()), want);
}

TEST_F(ViewShadeTest, ViewBytesChooseTheWindowOrNothing) {
    Room(3, 0, 0, 500, 500);
    Origin(0, 0);
    struct Case {
        u32 offset, value;
        bool window;
    };
    for (const Case& c : {Case{0x34, 1, true}, Case{0x23, 1, false}, Case{0x24, 2, false}, Case{0x30, 1, false}}) {
        for (u32 b : {0x23u, 0x24u, 0x30u, 0x34u}) Put8(view + b, 0);
        Put8(view + c.offset, c.value);
        EXPECT_EQ(Draw(3), c.window ? kWindow : std::vector<Quad>{}) << std::hex << c.offset;
    }
    // The window wins over the other bytes.
    Put8(view + 0x34, 1);
    EXPECT_EQ(Draw(3), kWindow);
}

TEST_F(ViewShadeTest, NothingWhenSwitchedOff) {
    PlantBytes(kEnable, {0, 0x5A}); // the switch is its byte alone, whatever follows it
    EXPECT_TRUE(Draw(0xFF).empty());
    PlantBytes(kEnable, {1});
    SetMs16(0x12AB0, 0x0003);
    EXPECT_TRUE(Draw(0xFF).empty());
    SetMs16(0x12AB0, 0x0002);
    EXPECT_EQ(Draw(0xFF).size(), 5u);
    quads.clear();
    Call(ModeTileDisplayUpdate_routine, {0, 0xFF, view});
    EXPECT_TRUE(quads.empty());
    // DrawViewShade itself, with the room table.
    // The quads go to the drawer (a double): nothing stored.
    CallChanging(DrawViewShade_routine, {Ms(0xEEE8), 0xFF, view}, {});
    EXPECT_EQ(quads, kWindow);
}

TEST_F(ViewShadeTest, RoomBandsAndCorners) {
    struct Case {
        s32 l, t, r, b; // the room's pixel bounds
        std::vector<Quad> want;
    };
    // Origin and bounds past a byte: the view's (60, 20) and the rooms' bounds below, all moved by (0x200, 0x300).
    constexpr s32 kDx = 0x200, kDy = 0x300;
    Origin(60 + kDx, 20 + kDy);
    for (u32 b : {0x23u, 0x24u, 0x30u, 0x34u}) Put8(view + b, 0); // no view byte asks for the window
    const Case cases[] = {
        // l 40, t 30, r 240, b 180.
        {100,
         50,
         300,
         200,
         {Band(0, 0, 256, 30), Band(0, 180, 256, 192), Band(0, 30, 40, 180), Band(240, 30, 256, 180),
          Corner(40, 30, 0, 0), Corner(208, 30, 0x30, 0), Corner(40, 148, 0, 0x30), Corner(208, 148, 0x30, 0x30)}},
        // The whole screen: no bands; corners only within -31..287 by -31..223.
        {30,
         5,
         380,
         240,
         {Corner(-30, -15, 0, 0), Corner(288, -15, 0x30, 0) /* dropped below */, Corner(-30, 188, 0, 0x30)}},
        // The screen exactly: bands of no width or height are not drawn.
        {60,
         20,
         316,
         212,
         {Corner(0, 0, 0, 0), Corner(224, 0, 0x30, 0), Corner(0, 160, 0, 0x30), Corner(224, 160, 0x30, 0x30)}},
        // One pixel inside it: one-pixel bands.
        {61,
         21,
         315,
         211,
         {Band(0, 0, 256, 1), Band(0, 191, 256, 192), Band(0, 1, 1, 191), Band(255, 1, 256, 191), Corner(1, 1, 0, 0),
          Corner(223, 1, 0x30, 0), Corner(1, 159, 0, 0x30), Corner(223, 159, 0x30, 0x30)}},
        // Bottom above the screen: the bottom band covers it all; the side bands have no height.
        {100, -100, 300, -50, {Band(0, 0, 256, 192), Band(0, 0, 40, -70), Band(240, 0, 256, -70)}},
        // Top above the screen, bottom far below: bands 192 high at most.
        {100, -200, 300, 600, {Band(0, 0, 40, 192), Band(240, 0, 256, 192)}},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        Room(1, c.l + kDx, c.t + kDy, c.r + kDx, c.b + kDy);
        std::vector<Quad> want = c.want;
        if (i == 1) want.erase(want.begin() + 1);
        EXPECT_EQ(Draw(1), want) << "case " << i;
    }
}

} // namespace
} // namespace view_shade_test
