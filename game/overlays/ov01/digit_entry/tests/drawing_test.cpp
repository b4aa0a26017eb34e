// The digit-entry displays and the keypad over a planted work object: each
// label at its rectangle, the separators and prefix, and the cursor marker.
// The window is one of the real window module's slot table with a kind-I
// object behind it: its content clear, rewind and the marker's cursor
// request run for real; the text drawing is doubled by its contract.
#include "game/overlays/ov01/tests/screens_fixture.h"

namespace digit_drawing_test {
namespace {
using namespace ov01test;

constexpr u32 kEntryVar = kStatics + 0xB0, kEntry = kStatics + 0x1800, kLabels = kStatics + 0x1A00,
              kRects = kStatics + 0x1A40;
constexpr u32 kWindow = 4, kObject = kStatics + 0x1C00;
// The kind-I object's list rectangle: the marker is placed relative to it.
constexpr u32 kListX = 3, kListY = 5;
// The rectangles' top: past a byte, so that their halfwords are read whole.
constexpr u32 kTop = 0x100;

class Ov1DigitDrawTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        Plant32(kEntryVar, kEntry);
        Fill(kEntry, 232, 0);
        // Labels: text id 0x8700 + index (past the sign bit, passed on unsigned); rectangles: position i at rectangle
        // 11 - i, at (10 i, kTop + i).
        for (u32 i = 0; i < 12; i++) {
            Put16(kLabels + 2 * i, 0x8700 + i);
            Plant32(kRects + 4 * i, 11 - i);
            Put16(kEntry + kDeRects + 8 * (11 - i), 10 * i);
            Put16(kEntry + kDeRects + 8 * (11 - i) + 2, kTop + i);
        }
        UseWindow(kWindow);
        Fill(kObject, windows::kLwObjectSize, 0);
        Put8(kObject + windows::kLwCore + windows::kListCursorMoved, 1); // the cursor request takes and clears it
        Plant32(WindowSlot() + windows::kSlotObject, kObject);
        Plant32(kObject + windows::kLwCore + windows::kListLeft, kListX);
        Plant32(kObject + windows::kLwCore + windows::kListTop, kListY);
        // The buffer holds the id copied last, so each draw shows which text
        // it drew; each draw notes whether the content was cleared and the
        // marker placed by then.
        Spy(TextCopyByIdVeneer_routine.address, [](u32* r) { RecompWrite32(r[0], r[1]); });
        Fake(TextDrawString_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kWindow);
            draws.push_back({RecompRead32(r[3]), r[1], r[2]});
            texts.push_back(r[3]);
            if (!ContentCleared()) drawnUncleared = true;
            afterMarker.push_back(Peek8(WindowSlot() + windows::kSlotCursor + windows::kReqChanged) != 0);
            return 0u;
        });
    }
    struct Draw {
        u32 id, x, y;
        bool operator==(const Draw&) const = default;
    };
    void Words(u32 entryPool, u32 labelsPool, u32 rectsPool, u32 separatorPool) {
        Plant32(entryPool, kEntryVar);
        Plant32(labelsPool, kLabels);
        Plant32(rectsPool, kRects);
        if (separatorPool) Plant32(separatorPool, 0x127FF); // the separator's id word, past a halfword
    }
    // The marker: the cursor request's mode and the point the object keeps,
    // the request at that point of the list rectangle.
    std::vector<u32> Marker() {
        const u32 x = Peek16(kObject + windows::kLwMarkX), y = Peek16(kObject + windows::kLwMarkY);
        const std::vector<u32> request = CursorRequest();
        EXPECT_EQ(request.size(), 3u) << "a marker placed";
        if (request.size() != 3) return {};
        EXPECT_EQ(request[1], kListX + x);
        EXPECT_EQ(request[2], kListY + y);
        return {request[0], x, y};
    }
    // A draw's whole effect: the content cleared, the marker's point kept in
    // the object, and the slot's transfer and cursor request (checked by
    // Rewound and Marker); the dialog record and the tables as they were.
    void ExpectDrawEffect(fentest::MemoryWatch& watch, u32 markX, u32 markY) {
        std::vector<fentest::ChangedBytes> changes = {
            fentest::ZerosAt(kWindowContent, 0x200), fentest::At16(kObject + windows::kLwMarkX, markX),
            fentest::At16(kObject + windows::kLwMarkY, markY),
            fentest::At8(kObject + windows::kLwCore + windows::kListCursorMoved, 0)};
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{WindowSlot(), WindowSlot() + windows::kSlotSize}}))
            changes.push_back(c);
        watch.ExpectChanges(changes);
    }
    // Each label copied into the one frame buffer, by text id, and each draw
    // given that buffer as its text.
    void ExpectCopies(const std::vector<u32>& ids) {
        const u32 buffer = CallsTo(TextCopyByIdVeneer_routine.address).at(0).r0;
        std::vector<fentest::ArgList> rows;
        for (u32 id : ids) rows.push_back({buffer, id});
        ExpectCallsTo(TextCopyByIdVeneer_routine.address, rows);
        EXPECT_EQ(texts, std::vector<u32>(ids.size(), buffer)) << "every draw's text is the copied buffer";
    }
    // Every draw whole, as the text routine takes it: (window, x, y, text),
    // the text the frame buffer the labels are copied into.
    void ExpectDraws(const std::vector<Draw>& expected) {
        EXPECT_EQ(draws, expected);
        const u32 buffer = CallsTo(TextCopyByIdVeneer_routine.address).at(0).r0;
        std::vector<fentest::ArgList> rows;
        for (const Draw& d : expected) rows.push_back({kWindow, d.x, d.y, buffer});
        ExpectCallsTo(TextDrawString_routine.address, rows);
    }
    std::vector<Draw> draws;
    std::vector<u32> texts;
    std::vector<bool> afterMarker;
    bool drawnUncleared = false;
};

TEST_F(Ov1DigitDrawTest, TwelveDigitsWithSeparatorsAndTheCursor) {
    Words(0x0233665C, 0x02336654, 0x02336658, 0x02336660);
    PlantBytes(kEntry + kDeDigits, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 10});
    Put8(kEntry + kDePosCursor, 0xFF); // negative: the marker goes to position 0
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1DigitDraw12_routine, {kWindow});
    ExpectDrawEffect(watch, 0 + 2, kTop + 18);
    ExpectCopies({0x8701, 0x8702, 0x8703, 0x8704, 0x8705, 0x8706, 0x8707, 0x8708, 0x8709, 0x8700, 0x870A, 0x870A,
                  0x127FF, 0x127FF});
    ASSERT_EQ(draws.size(), 14u);
    const u32 digits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 10};
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(draws[i], (Draw{0x8700 + digits[i], 10 * i, kTop + i})) << i;
    // Rectangles 3 and 7 belong to positions 8 and 4.
    EXPECT_EQ(draws[12], (Draw{0x127FF, 80 + 12, kTop + 8}));
    EXPECT_EQ(draws[13], (Draw{0x127FF, 40 + 12, kTop + 4}));
    std::vector<Draw> all;
    for (u32 i = 0; i < 12; i++) all.push_back({0x8700 + digits[i], 10 * i, kTop + i});
    all.push_back({0x127FF, 80 + 12, kTop + 8});
    all.push_back({0x127FF, 40 + 12, kTop + 4});
    ExpectDraws(all);
    EXPECT_EQ(Marker(), (std::vector<u32>{5, 0 + 2, kTop + 18}));
    EXPECT_FALSE(drawnUncleared) << "drawn on the cleared content";
    EXPECT_TRUE(Rewound()) << "the content is sent whole";
}

TEST_F(Ov1DigitDrawTest, FourDigitsAndThePrefixedDisplay) {
    Words(0x0233672C, 0x02336724, 0x02336728, 0);
    PlantBytes(kEntry + kDeDigits, {4, 3, 10, 10});
    Put8(kEntry + kDePosCursor, 2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1DigitDraw4_routine, {kWindow});
    ExpectDrawEffect(watch, 22, kTop + 20);
    ExpectCopies({0x8704, 0x8703, 0x870A, 0x870A});
    const std::vector<Draw> four = {
        {0x8704, 0, kTop}, {0x8703, 10, kTop + 1}, {0x870A, 20, kTop + 2}, {0x870A, 30, kTop + 3}};
    ExpectDraws(four);
    EXPECT_EQ(Marker(), (std::vector<u32>{5, 22, kTop + 20}));

    draws.clear();
    texts.clear();
    afterMarker.clear();
    ForgetCalls();
    ResetWindow();
    Words(0x02336888, 0x02336880, 0x02336884, 0x0233688C);
    // The last prefix index past a byte's sign bit: read unsigned, its label lies past the table's twelve.
    PlantBytes(kEntry + kDePrefix, {7, 8, 0x80});
    Put16(kLabels + 2 * 0x80, 0x8780);
    Put16(kLabels - 2 * 0x80, 0x8781);
    fentest::MemoryWatch prefixed = WatchMemory();
    Call(Ov1DigitDraw4Prefix_routine, {kWindow});
    ExpectDrawEffect(prefixed, 22, kTop + 20);
    ExpectCopies({0x8704, 0x8703, 0x870A, 0x870A, 0x127FF, 0x8707, 0x8708, 0x8780});
    ASSERT_EQ(draws.size(), 8u);
    // Rectangle 0 is position 11's, at (110, kTop + 11).
    EXPECT_EQ(
        std::vector<Draw>(draws.begin() + 4, draws.end()),
        (std::vector<Draw>{
            {0x127FF, 98, kTop + 11}, {0x8707, 62, kTop + 11}, {0x8708, 74, kTop + 11}, {0x8780, 86, kTop + 11}}));
    std::vector<Draw> prefixedDraws = four;
    for (const Draw& d : std::initializer_list<Draw>{
             {0x127FF, 98, kTop + 11}, {0x8707, 62, kTop + 11}, {0x8708, 74, kTop + 11}, {0x8780, 86, kTop + 11}})
        prefixedDraws.push_back(d);
    ExpectDraws(prefixedDraws);
    EXPECT_EQ(std::count(afterMarker.begin(), afterMarker.end(), true), 4) << "separator and prefix after the cursor";
    EXPECT_FALSE(Marker().empty());
}

TEST_F(Ov1DigitDrawTest, TheKeypadLabelsEveryKeyAndMarksTheKeyCursor) {
    Words(0x02336940, 0x02336938, 0x0233693C, 0);
    Put8(kEntry + kDeKeyCursor, 11);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1DigitKeypadDraw_routine, {kWindow});
    ExpectDrawEffect(watch, 110 - 8, kTop + 11);
    ExpectCopies({0x8700, 0x8701, 0x8702, 0x8703, 0x8704, 0x8705, 0x8706, 0x8707, 0x8708, 0x8709, 0x870A, 0x870B});
    ASSERT_EQ(draws.size(), 12u);
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(draws[i], (Draw{0x8700 + i, 10 * i, kTop + i}));
    std::vector<Draw> keys;
    for (u32 i = 0; i < 12; i++) keys.push_back({0x8700 + i, 10 * i, kTop + i});
    ExpectDraws(keys);
    EXPECT_EQ(Marker(), (std::vector<u32>{3, 110 - 8, kTop + 11}));
}

} // namespace
} // namespace digit_drawing_test
