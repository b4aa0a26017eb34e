// The phrase editor's fixture: the references block and a work object
// planted behind every routine's literal word, phrase lists made by the real
// list creator on the real heap, texts by id through the real scratch ring,
// the real C-library formatter, the phrase window in the real window module's
// slot table (its content clear, rewind and cursor request for real), and the
// interface sounds through the real sound-id table veneer.
#pragma once

#include <string>

#include "game/overlays/ov01/tests/screens_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace ov01test {

class PhraseTest : public ScreensTest {
protected:
    static constexpr u32 kRefs = kStatics + 0xC0, kWork = kStatics + 0x2000, kWordTable = kStatics + 0x3000,
                         kKinds = kStatics + 0x3200, kSpecialA = kStatics + 0x3300, kSpecialB = kStatics + 0x3320,
                         kPhraseWindow = 3;
    void SetUp() override {
        ScreensTest::SetUp();
        UseTextsById();
        UseFormatter();
        PlantPools({0x023352E8, 0x02335204, 0x02334D6C, 0x0233527C, 0x02334E4C, 0x02335084, 0x02335150, 0x023355C4,
                    0x02335628},
                   kRefs);
        Plant32(kRefs + kRefsWordTable, kWordTable);
        Plant32(kRefs + kRefsWork, kWork);
        Fill(kWork, 2456, 0);
        Put8(kWork + kPwPhraseWindow, kPhraseWindow);
        Plant32(kWork + kPwKinds, kKinds);
        PlantString(kSpecialA, "[SP:A]");
        PlantString(kSpecialB, "[SP:B]");
        Plant32(0x02335720, kSpecialA);
        Plant32(0x02335724, kSpecialB);
        UseWindow(kPhraseWindow);
        UseInterfaceSounds();
        listA = NewList(18);
        listB = NewList(36);
        Plant32(kWork + kPwPhraseA, listA);
        Plant32(kWork + kPwPhraseB, listB);
        ForgetCalls();
    }
    // The calls and the marker placed so far forgotten.
    void ForgetCalls() {
        ScreensTest::ForgetCalls();
        CursorRequest();
    }
    u32 NewList(u32 n) { return Call(Ov1WordListCreate_routine, {n}).r0; }
    // Inserts `word` into `list` (planted in a scratch string first).
    u32 Insert(u32 list, const std::string& word) {
        PlantString(kStatics + 0x3400, word);
        return CallSeeingWidths(Ov1WordListInsert_routine, {list, kStatics + 0x3400});
    }
    std::vector<std::string> Words(u32 list) {
        std::vector<std::string> out;
        for (u32 i = 0; i < Peek32(list + kWlCount); i++)
            out.push_back(String(Peek32(Peek32(list + kWlEntries) + 4 * i)));
        return out;
    }
    u32 Cursor(u32 list) { return Peek32(list + kWlCursor); }
    u32 CursorChars(u32 list) { return Peek32(list + kWlCursorChars); }
    static std::vector<u32> Sounds() { return UiSounds(); }
    // The marker the phrase window's cursor request holds when it was
    // placed since the last look: mode, x, y.
    std::vector<u32> Marker() { return CursorRequest(); }

    u32 listA = 0, listB = 0;
};

} // namespace ov01test
