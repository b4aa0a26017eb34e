// Window kind E driven frame by frame: body pages, link selection with X and
// Y, following links down the three-level history and back with B, touched
// links, several top pages, and the object's table limits. Bodies are host
// texts of one 'P' a page; the printer doubles report planted links.
#include <map>
#include <string>
#include <tuple>

#include "game/main/windows/tests/window_fixture.h"

namespace kind_e_test {
namespace {

using namespace wintest;

constexpr u32 kTemplateAt = kScratch + 0x100, kLinkTexts = kScratch + 0x200, kIds = kScratch + 0x400,
              kObjectSize = 7600;
constexpr u32 kBaseFlags = kFlagCancel | kFlagSounds | kFlagConfirm;
// Object fields.
constexpr u32 kTopCount = 408, kTopPage = 412, kTitleBlocks = 424, kDepthF = 1072, kHistory = 1076, kStateF = 5220,
              kClosedByB = 5224, kBodyIdF = 5280, kPageCount = 5308, kBodyPage = 5312, kPageStarts = 5348,
              kLinkCount = 5380, kLinks = 5384, kLinkOk = 5480, kTitleBuf = 5484, kBodyBuf = 6508;

struct Link {
    u16 target;
    s32 left, top, right, bottom;
};
// The printer's link records from `at`, 24 bytes each: target, box, then the link's text.
void WriteLinkRecords(u32 at, const Link* links, size_t n) {
    for (u32 i = 0; i < n; i++, at += 24) {
        RecompWrite16(at + 2, links[i].target);
        RecompWrite32(at + 4, static_cast<u32>(links[i].left));
        RecompWrite32(at + 8, static_cast<u32>(links[i].top));
        RecompWrite32(at + 12, static_cast<u32>(links[i].right));
        RecompWrite32(at + 16, static_cast<u32>(links[i].bottom));
        RecompWrite32(at + 20, kLinkTexts + 0x10 * i);
    }
}
struct Printed {
    s32 x, y;
    u32 colour;
    std::string text;
};
struct Book {
    std::map<u32, u32> pages;                               // body id -> pages
    std::map<std::pair<u32, u32>, std::vector<Link>> links; // (body id, page) -> links
    u32 object = 0, printerText = 0, printer = 0;
    s32 x = 0, y = 0;
    u32 colour = 0;
    std::vector<Printed> printed;
    u32 splits = 0;
};
Book book;

class KindETest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        book = Book{};
        Template(20, 20, 0, 0, 0, -1, 0, 0, kTemplateAt);
        for (u32 a : {0x0202E508u, 0x0202E6A0u}) Plant32(a, kObjectSize);
        Plant32(0x0202E50C, kTemplateAt);
        Plant32(0x0202E510, WinKindEUpdate_routine.address);
        Plant32(0x0202E6A8, WinKindEUpdate_routine.address);
        Plant32(0x0202E514, kBaseFlags);
        Plant32(0x0202E6AC, kBaseFlags | kFlagPaged);
        Plant32(0x0202EE80, 999);
        Plant32(0x0202EE84, 2);
        Plant32(0x0202F0A8, 0xB0D1);
        Plant32(0x0202F0AC, 0x11C);
        for (u32 i = 0; i < 8; i++) PlantString(kLinkTexts + 0x10 * i, "L" + std::to_string(i));
        // Bodies (the book's ids, and 500 to 0x7FFF): one 'P' a page; titles "T<id>".
        Fake(TextFormatById_routine.address, [](u32* r) {
            const u32 id = r[2] & 0xFFFF;
            const bool body = book.pages.count(id) || (id >= 500 && id < 0x8000);
            PutGuestText(r[0], body ? std::string(book.pages.count(id) ? book.pages[id] : 1, 'P')
                                    : "T" + std::to_string(id));
        });
        Fake(TextNextPage_routine.address, [](u32* r) {
            book.splits++;
            return RecompRead8(r[0] + 1) != 0 ? r[0] + 1 : 0u;
        });
        Fake(TextRegionCopy_routine.address,
             [](u32* r) { PutGuestText(r[0], "to " + GuestText(RecompRead32(r[1] + 20))); });
        // Every printer call works on the printer TextPrinterInit set up.
        Fake(TextPrinterInit_routine.address, [](u32* r) {
            book.colour = 0;
            book.printer = r[0];
        });
        Fake(TextPrinterSetOriginXY_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], book.printer);
            book.x = static_cast<s32>(r[1]);
            book.y = static_cast<s32>(r[2]);
        });
        Fake(TextPrinterFwd6174_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], book.printer);
            book.colour = r[1];
        });
        Fake(TextPrinterFwd6194_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], book.printer);
            book.printerText = r[2];
        });
        Fake(TextPrinterFwd6204_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], book.printer);
            book.printed.push_back({book.x, book.y, book.colour, GuestText(book.printerText, 64)});
        });
        // The links of the page just printed.
        Fake(TextPrinterFwd61f4_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], book.printer);
            const u32 id = RecompRead32(book.object + kBodyIdF), page = book.printerText - (book.object + kBodyBuf);
            const std::vector<Link>& links = book.links[{id, page}];
            WriteLinkRecords(r[1], links.data(), links.size());
            return static_cast<u32>(links.size());
        });
    }

    u32 CreateOne(u32 body, u32 flags = 0, u32 x = 2) {
        const u32 tpl = Template(x, 2, 20, 10, 0, -1, 0, 0, kScratch);
        id = Call(WinKindECreate_routine, {tpl, flags, 0, 11}, {0, body, 0}).r0;
        book.object = object = Peek32(Slot(id) + kSlotObject);
        return id;
    }
    // A frame of the window manager, every store into the object's own words and bytes (the list part is
    // its own routine's; texts are the copy and format routines') and the slot's status word at its width:
    // a state, depth or page stored as a halfword would leave the word's old upper half.
    void Frame() {
        fentest::MemoryWatch watch = WatchMemory();
        WindowTest::Frame();
        ExpectWindowSystemWidths(watch);
        if (object == 0) return;
        const u32 slot = Slot(id);
        watch.ExpectFieldWidths([&](u32 a) -> u32 {
            if (a >= slot + kSlotStatus && a < slot + kSlotStatus + 4) return 4;
            if (a < object || a >= object + kTitleBuf || (a >= object + kObjList && a < object + kObjFlags)) return 0;
            const u32 o = a - object;
            if ((o >= 416 && o < 424) || (o >= 744 && o < 752)) return 2; // the title and body ids
            if (o >= kHistory && o < kStateF) {
                const u32 e = (o - kHistory) % 1036;
                return e < 4 ? 2 : e < 12 ? 4 : 0; // id, page, link; then the title text
            }
            if (o == kClosedByB || o >= kLinkOk) return 1;
            return 4;
        });
    }
    // One frame: the list's input word, then the plain keys.
    void Step(u32 bits, u32 plain = 0) {
        doubles.keys.push_back(bits);
        doubles.keys.push_back(plain);
        Frame();
    }
    u32 Entry(u32 depth) { return object + kHistory + 1036 * depth; }
    u32 Depth() { return Peek32(object + kDepthF); }
    s32 SelectedLink() { return static_cast<s32>(Peek32(Entry(Depth()) + 8)); }
    std::vector<Printed> LinksPrinted() {
        std::vector<Printed> out;
        for (const Printed& p : book.printed)
            if (p.colour != 0) out.push_back(p);
        return out;
    }

    u32 id = 0, object = 0;
};

TEST_F(KindETest, LinksAreFollowedThreeLevelsDeepAndBGoesBackWithPageAndLink) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    // Body ids are unsigned halfwords: the third level's has its top bit set.
    constexpr u32 kHigh = 0x82BC, kMid = 0x8123;
    book.pages = {{500, 2}, {kMid, 1}, {kHigh, 1}, {800, 3}};
    book.links[{500, 0}] = {{kMid, 10, 20, 40, 30}, {650, 50, 20, 80, 30}};
    book.links[{kMid, 0}] = {{500, 10, 20, 40, 30}, {kHigh, 50, 20, 80, 30}}; // 500 is an ancestor
    book.links[{kHigh, 0}] = {{800, 10, 20, 40, 30}, {kMid, 50, 20, 80, 30}}; // and so is kMid
    book.links[{800, 0}] = {{900, 10, 20, 40, 30}};
    Create(1, 1, 1, 1, 1); // slot 0 taken: the menu's id is not a register's stray 0
    CreateOne(500);
    ASSERT_NE(id, 0u);
    Put8(Slot(id) + kSlotMirrored, 1);           // the byte beside the id is no part of it
    Plant32(Slot(id) + kSlotStatus, 0x12345678); // input starts with the whole status word at -1
    Through(MenuListInit_routine.address, &MenuListInit);
    Through(WindowGetPixelRect_routine.address, &WindowGetPixelRect);
    callLog.calls.clear();
    Frame();
    ASSERT_EQ(Peek32(object + kStateF), 5u);
    // (buffer, size, id, flags; block): the title with its page's block, the body with the working copy
    // (the list furniture's own title text follows).
    const auto formats = CallsTo(TextFormatById_routine.address);
    ASSERT_GE(formats.size(), 2u);
    const std::vector<u32> wantFormats[2] = {{object + kTitleBuf, 1024, 11, 0x404, object + kTitleBlocks},
                                             {object + kBodyBuf, 1024, 500, 0x404, object + 5228}};
    for (u32 i = 0; i < 2; i++)
        EXPECT_EQ((std::vector<u32>{formats[i].r0, formats[i].r1, formats[i].r2, formats[i].r3, formats[i].stack[0]}),
                  wantFormats[i]);
    // (page start, that page's word): two pages, the second's start where the first split gave it.
    ExpectCallsTo(TextNextPage_routine, {{object + kBodyBuf, object + 5316}, {object + kBodyBuf + 1, object + 5320}});
    // (list, flags, params, pixel rectangle; one item a top page at depth 0, one row a page).
    const auto inits = CallsTo(MenuListInit_routine.address);
    ASSERT_EQ(inits.size(), 1u);
    ExpectCallsTo(MenuListInit_routine,
                  {{object + kObjList, Peek32(object + kObjFlags), object + kObjParams, inits[0].r3, 1, 1}});
    // That rectangle is the window's own pixel rectangle, asked by its id into the same frame words.
    ExpectCallsTo(WindowGetPixelRect_routine, {{id, inits[0].r3}});
    // The title's rule goes into the menu's own window.
    const auto rules = CallsTo(TextDrawRule_routine.address);
    ASSERT_FALSE(rules.empty());
    for (const auto& rule : rules) EXPECT_EQ(rule.r0, id);
    EXPECT_EQ(GuestText(object + kTitleBuf), "T11");
    EXPECT_EQ(Peek32(object + kPageCount), 2u);
    EXPECT_EQ(Peek32(object + kObjFlags) & (kFlagArrows | kFlagTitle), kFlagArrows | kFlagTitle);
    EXPECT_EQ(Peek32(object + kObjTitleId), 999u);
    EXPECT_EQ(Peek32(object + kObjParams + 72), object + kTitleBuf);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChoosing);
    EXPECT_EQ(SelectedLink(), -1);
    // A with no link chosen follows nothing and refuses nothing; the frame ends with the window's own
    // cursor request set from the list (as the request routine gives it over the same planted record).
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    PlantDistinct(Slot(id) + kSlotCursor, 36, 70);
    Step(kInA, kInA);
    auto request = Bytes(Slot(id) + kSlotCursor, 36);
    PlantDistinct(Slot(id) + kSlotCursor, 36, 70);
    Call(WindowCursorFromList_routine, {id, object + kObjList});
    request[kReqChanged] = Peek8(Slot(id) + kSlotCursor + kReqChanged); // the frame's cursor pass took it
    EXPECT_EQ(request, Bytes(Slot(id) + kSlotCursor, 36));
    EXPECT_EQ(Depth(), 0u);
    EXPECT_EQ(Peek32(object + kStateF), 5u);
    EXPECT_TRUE(doubles.sounds.empty());
    ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);

    // X and Y cycle through the links and "none".
    struct Cycle {
        u32 bits;
        s32 link;
    };
    for (const Cycle c : {Cycle{kInY, 0}, Cycle{kInY, 1}, Cycle{kInY, -1}, Cycle{kInX, 1}, Cycle{kInX, 0},
                          Cycle{kInX, -1}, Cycle{kInX, 1}}) {
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        Step(c.bits);
        EXPECT_EQ(SelectedLink(), c.link);
        EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCursor});
        ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundCursor}}, soundsFrom);
    }
    // Down turns the body page (wrapping) and clears the link; up comes back. The page keys are a
    // second sample of their own: no snapshot, the confirm, cancel and sound flags (0x13) alone.
    callLog.calls.clear();
    Step(0, kInDown);
    const auto samples = CallsTo(ListInputSample_routine.address);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ((std::vector<u32>{samples[1].r0, samples[1].r1}), (std::vector<u32>{0, 0x13}));
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundPage}}); // the body page's turn
    EXPECT_EQ(Peek32(object + kBodyPage), 1u);
    EXPECT_EQ(Peek32(Entry(0) + 4), 1u);
    EXPECT_EQ(SelectedLink(), -1);
    // That page has no links: X and Y leave the link and play nothing.
    for (u32 bits : {kInY, kInX}) {
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        Step(bits);
        EXPECT_EQ(SelectedLink(), -1);
        EXPECT_TRUE(doubles.sounds.empty());
        ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    }
    Step(0, kInDown);
    EXPECT_EQ(Peek32(object + kBodyPage), 0u);
    Step(kInY);
    book.printed.clear();
    Step(kInA, kInA); // follows link 0 to kMid
    EXPECT_EQ(Depth(), 1u);
    EXPECT_EQ(Peek32(object + kStateF), 2u);
    EXPECT_EQ(Peek16(Entry(1)), kMid);
    EXPECT_EQ(GuestText(Entry(1) + 12), "to L0");
    Frame();
    EXPECT_EQ(GuestText(object + kTitleBuf), "to L0");
    EXPECT_EQ(Peek32(object + kPageCount), 1u);
    EXPECT_EQ(Peek32(object + kObjFlags) & kFlagArrows, 0u) << "one body page: no arrows";
    // The link back to 500 is drawn in the visited colour and refused.
    const auto printed = LinksPrinted();
    std::vector<std::tuple<s32, s32, u32, std::string>> seen;
    for (const Printed& p : printed) seen.emplace_back(p.x, p.y, p.colour, p.text);
    EXPECT_EQ(seen, (std::vector<std::tuple<s32, s32, u32, std::string>>{{10, 20, 87, "L0"}, {50, 20, 76, "L1"}}));
    Step(kInY);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Step(kInA, kInA);
    EXPECT_EQ(Depth(), 1u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);
    Step(kInY);
    Step(kInA, kInA); // kHigh
    book.printed.clear();
    Frame();
    // The ancestor's id compares as the halfword it is, top bit and all.
    seen.clear();
    for (const Printed& p : LinksPrinted()) seen.emplace_back(p.x, p.y, p.colour, p.text);
    EXPECT_EQ(seen, (std::vector<std::tuple<s32, s32, u32, std::string>>{{10, 20, 76, "L0"}, {50, 20, 87, "L1"}}));
    EXPECT_EQ(Peek8(object + kLinkOk + 1), 0u);
    Step(kInY);
    Step(kInA, kInA); // 800
    Frame();
    ASSERT_EQ(Depth(), 3u);
    // Up from the first of three pages wraps to the last, and down from there to the first.
    Step(0, kInUp);
    EXPECT_EQ(Peek32(object + kBodyPage), 2u);
    Step(0, kInDown);
    EXPECT_EQ(Peek32(object + kBodyPage), 0u);
    EXPECT_EQ(Peek8(object + kLinkOk), 0u) << "nothing is followed below depth 3";
    Step(kInY);
    Put8(object + kLinkOk, 1); // the depth alone refuses it
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Step(kInA, kInA);
    EXPECT_EQ(Depth(), 3u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);

    // B climbs back; each level shows its page and selected link again. The page is the entry's whole
    // word: one planted past a halfword comes back as it is (its start planted where the draw reads it).
    constexpr u32 kFarPage = 0x10000;
    Plant32(Entry(2) + 4, kFarPage);
    Plant32(object + kPageStarts + 4 * kFarPage, object + kBodyBuf);
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Step(kInB);
    EXPECT_EQ(Depth(), 2u);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundCancel}) << "through the list's own sound gate";
    EXPECT_EQ(Peek32(object + kStateF), 3u);
    Frame();
    EXPECT_EQ(Peek32(object + kBodyPage), kFarPage);
    EXPECT_EQ(Peek32(object + kBodyIdF), kHigh);
    std::vector<u32> bodies; // the body is formatted by the unsigned halfword too
    for (const fentest::Call& c : CallsTo(TextFormatById_routine.address))
        if (c.r0 == object + kBodyBuf) bodies.push_back(c.r2);
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back(), kHigh);
    EXPECT_EQ(SelectedLink(), 0);
    Step(kInB);
    Frame();
    Step(kInB);
    Frame();
    EXPECT_EQ(Depth(), 0u);
    EXPECT_EQ(GuestText(object + kTitleBuf), "T11");
    EXPECT_EQ(SelectedLink(), 0);
    EXPECT_EQ(Peek32(object + kPageCount), 2u);
    // Stale upper bytes under the status, each time it is set: it is stored whole.
    Plant32(Slot(id) + kSlotStatus, 0x5A5AFFFF);
    Step(kInB);
    EXPECT_EQ(Peek8(object + kClosedByB), 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusCancelled);
    EXPECT_EQ(CallChanging(WinKindEIsOpen_routine, {id}, {}), 1u);
    Plant32(Slot(id) + kSlotStatus, 0x5A5AFFFF);
    Frame();
    EXPECT_EQ(Peek32(object + kStateF), 8u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusCancelled);
    EXPECT_EQ(CallChanging(WinKindEIsOpen_routine, {id}, {}), 0u);
    // Only the whole word 8 is closed.
    Plant32(object + kStateF, 0x10008);
    EXPECT_EQ(CallChanging(WinKindEIsOpen_routine, {id}, {}), 1u);
    // Closed, its frames do nothing; so does a state word past the last state whose low half alone would
    // be the input state.
    for (u32 state : {8u, 0x10005u}) {
        SCOPED_TRACE(state);
        Plant32(object + kStateF, state);
        const size_t calls = callLog.calls.size();
        fentest::MemoryWatch closed = WatchMemory();
        Call(WinKindEUpdate_routine, {Slot(id)});
        closed.ExpectUnchanged();
        EXPECT_EQ(callLog.calls.size(), calls);
    }
    Plant32(object + kStateF, 8);
    ASSERT_FALSE(CallsTo(TextPrinterInit_routine.address).empty());
    for (const auto& init : CallsTo(TextPrinterInit_routine.address))
        EXPECT_EQ(init.r1, id) << "every page's printer is set up for this window";
    callLog.calls.clear();
    const u32 content = Peek32(Slot(id) + kSlotContent);
    Call(WinKindEClose_routine, {id});
    ExpectCallsTo(MemFree_routine, {{object}, {content}}); // the object, then the window's own close
    EXPECT_EQ(SlotState(id), kSlotStateFree);
}

TEST_F(KindETest, TouchingALinkSelectsAndFollowsItInOneFrame) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    // The second link's box starts above the list's top, the first's far left of its left: their words are
    // signed, and whole.
    book.links[{500, 0}] = {{600, -0x90, 20, 40, 30}, {650, 50, -4, 80, 30}};
    // Each hit test's (mask; rectangle top, bottom, left, right) as it is handed over.
    std::vector<std::vector<u32>> tests;
    Through(TouchInRect_routine.address, &TouchInRect, [&tests](u32* r) {
        tests.push_back(
            {r[1], RecompRead32(r[2]), RecompRead32(r[2] + 4), RecompRead32(r[2] + 8), RecompRead32(r[2] + 12)});
    });
    CreateOne(500, 0, 5); // the content's left apart from its top
    Frame();
    const u32 list = object + kObjList;
    doubles.touchFlags = 2;
    // A box in the slot past the page's two links is no link: a touch there follows nothing.
    constexpr u32 kLinkSlot2 = 5384 + 2 * 24;
    Plant32(object + kLinkSlot2 + 4, 100), Plant32(object + kLinkSlot2 + 8, 20);
    Plant32(object + kLinkSlot2 + 12, 140), Plant32(object + kLinkSlot2 + 16, 30);
    doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 120);
    doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + 25);
    callLog.calls.clear();
    Step(0);
    EXPECT_EQ(Depth(), 0u);
    ExpectCallsTo(ListCoreMarkRect_routine, {});
    // A count with bit 31 set is no link at all, even under a touch on the first link's box.
    doubles.touchFlags = 0;
    Step(0);
    Plant32(object + kLinkCount, 0xFFFFFFFF);
    doubles.touchFlags = 2;
    doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + 20);
    callLog.calls.clear();
    Step(0);
    EXPECT_EQ(Depth(), 0u);
    ExpectCallsTo(ListCoreMarkRect_routine, {});
    // Nor do X and Y find a link to select.
    doubles.touchFlags = 0;
    for (const u32 key : {kInY, kInX}) {
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        Step(key);
        EXPECT_EQ(SelectedLink(), -1);
        EXPECT_TRUE(doubles.sounds.empty());
        ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    }
    Plant32(object + kLinkCount, 2);
    // Lifted, then pressed anew at (dx, dy) inside the list.
    const auto retouch = [&](u32 dx, u32 dy) {
        doubles.touchFlags = 0;
        Step(0);
        doubles.touchFlags = 2;
        doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + dx);
        doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + dy);
        callLog.calls.clear();
        Step(0);
    };
    // Just left of the second link's box, between the two: nothing.
    retouch(49, 25);
    EXPECT_EQ(Depth(), 0u);
    ExpectCallsTo(ListCoreMarkRect_routine, {});
    tests.clear();
    retouch(60, 25); // on the second link
    // Both boxes moved by the content's top and left, the second's top above the list; the mask word.
    // Every frame without list input tests them: the lift's and the press's.
    const u32 top = Peek32(list + kListTop), left = Peek32(list + kListLeft);
    const std::vector<u32> first = {2, top + 20, top + 30, left - 0x90, left + 40},
                           second = {2, top - 4, top + 30, left + 50, left + 80};
    EXPECT_EQ(tests, (std::vector<std::vector<u32>>{first, second, first, second}));
    EXPECT_EQ(Depth(), 1u);
    EXPECT_EQ(Peek16(Entry(1)), 650u);
    EXPECT_EQ(Peek32(Entry(0) + 8), 1u);
    ExpectCallsTo(ListCoreMarkRect_routine, {{list, 0}}); // (core, no rectangle)
    // The chosen link's box in the selection colour: (window, left, top, width; height, colour).
    ExpectCallsTo(TextFillRectTransparent_routine, {{id, 50, static_cast<u32>(-4), 30, 34, 46}});
    // The highlight runs out before the followed text is prepared.
    for (int i = 0; i < 6 && Peek32(object + kStateF) == 2; i++) Frame();
    EXPECT_EQ(Peek32(object + kBodyIdF), 650u);
}

TEST_F(KindETest, CreationWritesTheObjectWhole) {
    // Text blocks given are copied; a block of 0 is the block initialiser's (its own tests check it).
    constexpr u32 kBlocks = kScratch + 0x800, kTitleIdsF = 416, kBodyIdsF = 744, kBodyBlocks = 752;
    PlantDistinct(kBlocks, 4 * 80, 31);
    for (u32 i = 0; i < 6; i++) {
        Put16(kIds + 2 * i, 0x30B + i); // ids past a byte: read and kept as halfwords
        Put16(kIds + 0x20 + 2 * i, 500 + 10 * i);
    }
    const u32 tpl = Template(2, 2, 20, 10, 0, -1, 0, 0, kScratch);
    struct Case {
        const char* what;
        bool pages;
        u32 count; // top pages asked for
        u32 kept;  // top pages stored
    };
    const Case cases[] = {{"one page", false, 1, 1}, {"pages, the object's four at most", true, 6, 4}};
    // A block as the initialiser leaves it, for the body blocks of a null table.
    constexpr u32 kFresh = kScratch + 0xE00;
    Call(ParamBlockInit_routine, {kFresh});
    const std::vector<u8> fresh = Bytes(kFresh, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 o = heapNext;
        fentest::MemoryWatch watch = WatchMemory();
        if (c.pages)
            id = Call(WinKindECreatePages_routine, {tpl, 0, 0, c.count}, {kIds, kBlocks, kIds + 0x20, 0}).r0;
        else
            id = Call(WinKindECreate_routine, {tpl, 0, 0, 0x1030B}, {kBlocks, 0x201F4, 0}).r0; // the low halves
        ASSERT_EQ(Peek32(Slot(id) + kSlotObject), o);
        std::vector<fentest::ChangedBytes> rows = {fentest::ChangedBytes{o, std::vector<u8>(kObjectSize, 0xA5)}};
        rows = rows + watch.AsLeftWithin({{kSlots, kScratch}, {o + kObjectSize, heapNext}});
        rows = rows +
               std::vector{fentest::At32(o + kObjRoutine, WinKindEUpdate_routine.address),
                           fentest::At32(o + kObjFlags, (kBaseFlags | (c.pages ? kFlagPaged : 0)) & ~kFlagConfirm),
                           fentest::At32(o + kTopCount, c.kept),
                           fentest::At32(o + kTopPage, 0),
                           fentest::At32(o + kDepthF, 0),
                           fentest::At32(o + kStateF, 0),
                           fentest::At8(o + kClosedByB, 0)};
        for (u32 i = 0; i < c.kept; i++) {
            rows.push_back(fentest::At16(o + kTitleIdsF + 2 * i, 0x30B + i));
            rows.push_back(fentest::ChangedBytes{o + kTitleBlocks + 80 * i, Bytes(kBlocks + 80 * i, 80)});
            rows.push_back(fentest::At16(o + kBodyIdsF + 2 * i, 500 + 10 * i));
            rows.push_back(fentest::ChangedBytes{o + kBodyBlocks + 80 * i, fresh});
        }
        watch.ExpectChanges(rows);
        ExpectCallsTo(MemAlloc_routine, {{kObjectSize, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
        fentest::callLog.calls.clear();
        fentest::MemoryWatch close = WatchMemory();
        Call(WinKindEClose_routine, {id});
        close.ExpectChanges(close.AsLeftWithin({{kSlots, kScratch}})); // the window module's close
        ExpectCallsTo(MemFree_routine, {{o}, {Peek32(Slot(id) + kSlotContent)}});
    }
}

TEST_F(KindETest, TopPagesAreTheListPagesAndFlippingOneRestartsIt) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    book.pages = {{500, 3}, {510, 1}, {520, 1}};
    for (u32 i = 0; i < 6; i++) {
        Put16(kIds + 2 * i, 11 + i);
        Put16(kIds + 0x20 + 2 * i, 500 + 10 * i);
    }
    Put16(kIds + 2, 0x810C); // title ids are whole halfwords
    Put16(kIds + 4, 0);      // the third top page has no title
    const u32 tpl = Template(2, 2, 20, 10, 0, -1, 0, 0, kScratch);
    id = Call(WinKindECreatePages_routine, {tpl, 0, 0, 3}, {kIds, 0, kIds + 0x20, 0}).r0;
    book.object = object = Peek32(Slot(id) + kSlotObject);
    EXPECT_EQ(Peek32(object + kTopCount), 3u);
    Plant32(object + kObjFlags, Peek32(object + kObjFlags) | kFlagNoSecondArrow); // a flag past a halfword
    Frame();
    EXPECT_EQ(Peek32(object + kObjFlags) & kFlagNoSecondArrow, kFlagNoSecondArrow) << "kept by the prepare";
    EXPECT_EQ(Peek32(object + kObjList + kListFlags) & kFlagNoSecondArrow, kFlagNoSecondArrow) << "handed whole";
    Step(0, kInDown);
    EXPECT_EQ(Peek32(object + kBodyPage), 1u);
    // The footer's arrows turn the body pages as well: the first back, the second on, with the same wraps.
    u32 footer = 0;
    Fake(MenuListTouchFooter_routine.address, [&footer](u32* r) {
        RecompWrite32(r[1], footer);
        return footer != 0 ? 1u : 0u;
    });
    struct Turn {
        u32 bits, page;
    };
    for (const Turn t :
         {Turn{kInFirstArrow, 0}, Turn{kInFirstArrow, 2}, Turn{kInSecondArrow, 0}, Turn{kInSecondArrow, 1}}) {
        SCOPED_TRACE(t.bits);
        footer = t.bits;
        Step(0);
        EXPECT_EQ(Peek32(object + kBodyPage), t.page);
        EXPECT_EQ(Peek32(Entry(0) + 4), t.page) << "the entry keeps the page";
    }
    footer = 0;
    Step(kInRight); // the list's next page
    EXPECT_EQ(Peek32(object + kTopPage), 1u);
    EXPECT_EQ(Peek32(object + kStateF), 1u) << "prepared again from its start on the next frame";
    // Page 1's body block with whole words, and every word the prepare sets holding other bytes.
    constexpr u32 kWorkBlock = 5228, kBodyBlocks = 752;
    PlantDistinct(object + kBodyBlocks + 80, 80, 31);
    PlantDistinct(object + kWorkBlock, 80, 32);
    PlantDistinct(object + kBodyIdF, 4, 33);
    PlantDistinct(object + kPageCount, 8, 34);  // the count and the body page
    PlantDistinct(object + kObjTitleId, 8, 35); // the title id and height
    PlantDistinct(object + kObjParams + kParTitleParams + 56, 4, 36);
    PlantDistinct(Entry(0) + 4, 8, 37); // the entry's page and link
    fentest::callLog.calls.clear();
    Frame();
    // The working copy of page 1's block; its word +52 is the body id's own field.
    EXPECT_EQ(kWorkBlock + 52, kBodyIdF);
    EXPECT_EQ(Bytes(object + kWorkBlock, 52), Bytes(object + kBodyBlocks + 80, 52));
    EXPECT_EQ(Bytes(object + kWorkBlock + 56, 24), Bytes(object + kBodyBlocks + 80 + 56, 24));
    EXPECT_EQ(Peek32(object + kPageCount), 1u);
    EXPECT_EQ(Peek32(object + kObjTitleId), 999u);
    EXPECT_EQ(Peek32(object + kObjTitleHeight), 16u);
    EXPECT_EQ(Peek32(object + kObjParams + kParTitleParams + 56), object + kTitleBuf);
    EXPECT_EQ(Peek32(Entry(0) + 4), 0u) << "a new top page starts on its first body page";
    EXPECT_EQ(Peek32(Entry(0) + 8), 0xFFFFFFFFu) << "with no link";
    EXPECT_EQ(GuestText(object + kTitleBuf), "T33036");
    // The title with page 1's block, the body with the working copy of it (the list's title width
    // formats into its own 256-byte buffer, its own tests' call).
    std::vector<std::vector<u32>> formats;
    for (const fentest::Call& c : CallsTo(TextFormatById_routine.address))
        if (c.r1 != 256) formats.push_back({c.r0, c.r1, c.r2, c.r3, c.stack[0]});
    EXPECT_EQ(formats,
              (std::vector<std::vector<u32>>{{object + kTitleBuf, 1024, 0x810C, 0x404, object + kTitleBlocks + 80},
                                             {object + kBodyBuf, 1024, 510, 0x404, object + 5228}}));
    EXPECT_EQ(Peek32(object + kBodyIdF), 510u);
    EXPECT_EQ(Peek32(object + kBodyPage), 0u);
    EXPECT_EQ(Peek32(object + kObjList + kListPage), 1u);
    // A single body page ignores up and down.
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Step(0, kInUp);
    EXPECT_EQ(Peek32(object + kBodyPage), 0u);
    EXPECT_TRUE(doubles.sounds.empty());
    ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    // A page without a title empties the title left by the page before.
    Step(kInRight);
    Frame();
    EXPECT_EQ(Peek32(object + kTopPage), 2u);
    EXPECT_EQ(Peek8(object + kTitleBuf), 0u) << "was T33036";
    EXPECT_EQ(Peek32(object + kBodyIdF), 520u);
    // From outside: state 7 and nothing else, hidden on the next frame.
    Plant32(object + kStateF, Peek32(object + kStateF) | 0x5A5A0000); // stale upper bytes: stored whole
    CallChanging(WinKindEEnd_routine, {id}, {At32(object + kStateF, 7)});
    Frame();
    EXPECT_EQ(CallChanging(WinKindEIsOpen_routine, {id}, {}), 0u);

    // More than four top pages keep to the object's four.
    const u32 many = Call(WinKindECreatePages_routine, {tpl, 0, 0, 6}, {kIds, 0, kIds + 0x20, 0}).r0;
    const u32 o = Peek32(Slot(many) + kSlotObject);
    EXPECT_EQ(Peek32(o + kTopCount), 4u);
    EXPECT_EQ(Bytes(o + kTitleBlocks, 80), Bytes(o + kTitleBlocks + 80, 80)) << "page 0's block untouched";
}

TEST_F(KindETest, BodyPagesAndLinksBeyondTheTablesAreNotStored) {
    book.pages = {{500, 11}};
    std::vector<Link> six;
    for (s32 i = 0; i < 6; i++) six.push_back({static_cast<u16>(600 + i), 10 * i, 0, 10 * i + 8, 10});
    book.links[{500, 0}] = six;
    CreateOne(500);
    Frame();
    EXPECT_EQ(Peek32(object + kPageCount), 8u);
    EXPECT_EQ(book.splits, 8u);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(Peek32(object + kPageStarts + 4 * i), object + kBodyBuf + i);
    EXPECT_EQ(Peek32(object + kLinkCount), 4u);
    EXPECT_EQ(Peek16(object + kLinks + 3 * 24 + 2), 603u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek8(object + kLinkOk + i), 1u);
    EXPECT_EQ(GuestText(object + kTitleBuf), "T11");
    EXPECT_EQ(LinksPrinted().size(), 4u);
}

TEST_F(KindETest, DrawPrintsTheBodyPageThenEachLinkInItsColourAndBoxesTheSelectedOne) {
    book.pages = {{500, 1}};
    CreateOne(500);
    Frame();
    ASSERT_EQ(Peek32(object + kStateF), 5u);
    // Two links followed: entries 0 and 1 are the ancestors of the entry on show (2). Their ids have
    // the top bit set and distinct neighbours, so that a signed or word read of one differs.
    constexpr u32 kAncestor = 0x8123, kOther = 0x8456, kShown = 0x0789;
    Plant32(object + kDepthF, 2);
    for (u32 d = 0; d < 3; d++) PlantDistinct(Entry(d), 12, 40 + d);
    Put16(Entry(0), 0x0222);
    Put16(Entry(1), kAncestor);
    Put16(Entry(2), kShown);
    Plant32(Entry(2) + 8, 2); // the third link is selected
    Plant32(object + kBodyPage, 1);
    PlantDistinct(object + kPageStarts, 32, 50);
    Plant32(object + kPageStarts + 4, object + kBodyBuf + 1);
    PlantDistinct(object + kLinkCount, 4 + 96 + 4, 60);
    // The printer reports three links and fills the scratch's four records whole (the fourth is
    // copied too, never read).
    static const Link boxes[4] = {
        {kAncestor, 6, 2, 30, 12},            // leads back: colour 87
        {kOther, 34, 2, 34, 12},              // not an ancestor (same low byte as none)
        {kShown, -0x88, -0x96, -0x20, -0x84}, // no ancestor; selected, left of and above the window
        {0x1111, 1, 1, 1, 1}};
    std::vector<u8> scratch(96);
    Fake(TextPrinterFwd61f4_routine.address, [&scratch](u32* r) {
        for (u32 i = 0; i < 96; i++) RecompWrite8(r[1] + i, 0x90 + i);
        WriteLinkRecords(r[1], boxes, 4);
        for (u32 i = 0; i < 96; i++) scratch[i] = RecompRead8(r[1] + i);
        return 3u;
    });
    callLog.calls.clear();
    const u32 content = Peek32(Slot(id) + kSlotContent), contentEnd = content + Peek32(Slot(id) + kSlotContentSize);
    fentest::MemoryWatch watch = WatchMemory();
    Call(WinKindEDraw_routine, {Slot(id)});
    std::vector<fentest::ChangedBytes> rows = {At32(object + kLinkCount, 3), At8(object + kLinkOk + 0, 0),
                                               At8(object + kLinkOk + 1, 1), At8(object + kLinkOk + 2, 1)};
    for (u32 i = 0; i < 96; i++) rows.push_back(At8(object + kLinks + i, scratch[i]));
    for (const auto& row : watch.AsLeftWithin({{kSlots, kScratch}, {content, contentEnd}})) rows.push_back(row);
    watch.ExpectChanges(rows);

    const u32 printer = book.printer;
    // The body at x 4 on the list's first row: MenuListRowY(list, 0) is the row-0 word itself.
    const u32 rowY = Peek32(object + kObjList + kListRow0Y);
    // (printer, window): once for the body, once a link.
    ExpectCallsTo(TextPrinterInit_routine, {{printer, id}, {printer, id}, {printer, id}, {printer, id}});
    ExpectCallsTo(TextPrinterSetOriginXY_routine, {{printer, 4, rowY},
                                                   {printer, 6, 2},
                                                   {printer, 34, 2},
                                                   {printer, static_cast<u32>(-0x88), static_cast<u32>(-0x96)}});
    // (printer, flags word, text): the body page's start, then each link's text.
    ExpectCallsTo(TextPrinterFwd6194_routine, {{printer, 0xB0D1, object + kBodyBuf + 1},
                                               {printer, 0x11C, kLinkTexts},
                                               {printer, 0x11C, kLinkTexts + 0x10},
                                               {printer, 0x11C, kLinkTexts + 0x20}});
    ExpectCallsTo(TextPrinterFwd6204_routine, {{printer}, {printer}, {printer}, {printer}});
    // The links' records go to a table of the draw's own, copied into the object above.
    const auto links = CallsTo(TextPrinterFwd61f4_routine.address);
    ASSERT_EQ(links.size(), 1u);
    const u32 table = links[0].r1; // in the draw's frame, apart from its printer
    EXPECT_GT(table, links[0].sp);
    EXPECT_TRUE(table >= printer + 304 || table + 4 <= printer) << std::hex << table << " " << printer;
    ExpectCallsTo(TextPrinterFwd61f4_routine, {{printer, table}});
    ExpectCallsTo(TextPrinterFwd6174_routine, {{printer, 87}, {printer, 76}, {printer, 76}}); // (printer, colour)
    // The selected link's box: (window, left, top, width; height, colour). Its left is below 0: the
    // width test is signed.
    ExpectCallsTo(TextFillRectTransparent_routine,
                  {{id, static_cast<u32>(-0x88), static_cast<u32>(-0x96), 0x68, 0x12, 46}});

    // A selected link whose box has no width gets no box.
    Plant32(Entry(2) + 8, 1);
    callLog.calls.clear();
    Call(WinKindEDraw_routine, {Slot(id)});
    ExpectCallsTo(TextFillRectTransparent_routine, {});
    EXPECT_EQ(CallsTo(TextPrinterFwd6204_routine.address).size(), 4u);
}

} // namespace
} // namespace kind_e_test
