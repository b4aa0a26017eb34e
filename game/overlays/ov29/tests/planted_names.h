// Creature names written by the real FormatCreatureName and the main
// program's name routines under it, for fixtures that have the main
// program's services (texts by id, the formatter): the 128-byte text
// records behind TextBuffer128At's word, the kind names by text id ("Kind<k>"
// for the first kinds), both kind-name formats as "<value>:<name>", and a
// current team of four members named "Ally0".."Ally3". The routine
// ForwardByte1 continues at through its pool word lies in the ROM: a test
// routine that copies the member's name. A second-side creature of kind k is
// then "78:Kind<k>" in the plain style, a party creature its member's name.
// (The main services' UseCreatureNames and creature_names.h plant formats
// and names of their own; a test that calls one after this one gets those.)
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "game/main/roster/layout.h"
#include "game/tests/fixture/main_services.h"

namespace ov29planted {
using fen::u32;

constexpr u32 kNameRecords = 0x023D4000, kNameFormat = 0x023D4C00, kMemberNameRoutine = 0x023D4E00;
constexpr u32 kRosterCell = 0x023D4400, kRosterBlock = 0x023CB000, kMemberRecords = 0x023D4900;
constexpr u32 kKindNameText = 0x221F, kNamedKinds = 600;

template <class Self>
class WithPlantedNames {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // `kindTableCell` is the word holding the kind table's base (the class
    // byte chooses the format); texts by id and the formatter must be in use.
    // `onName` sees each call before the routine runs.
    void UsePlantedNames(u32 kindTableCell, std::function<void(u32*)> onName = {}) {
        self().Plant32(0x02024FC4, kNameRecords);
        self().Fill(kNameRecords, 8 * 128, 0);
        self().Plant32(0x020524F4, kindTableCell);
        self().PlantString(kNameFormat, "%d:%s");
        self().Plant32(0x020524F8, kNameFormat);
        self().Plant32(0x020524FC, kNameFormat);
        for (u32 k = 0; k < kNamedKinds; k++) ov29services::texts[kKindNameText + k] = "Kind" + std::to_string(k);
        self().Plant32(0x020563B8, kRosterCell);
        self().Plant32(kRosterCell, kRosterBlock);
        self().Plant32(kRosterBlock + roster::kBlockCurRecords, kMemberRecords);
        self().Fill(kMemberRecords, 4 * roster::kTeamRecSize, 0);
        for (u32 i = 0; i < 4; i++) TeamMemberName(i, "Ally" + std::to_string(i));
        // ForwardByte1's routine (buffer, name, selected flag): the name in the buffer.
        self().Plant32(0x020585D4, kMemberNameRoutine);
        self().Fake(kMemberNameRoutine, [](u32* r) {
            EXPECT_LT(r[2], 2u) << "the selected flag";
            fentest::PutGuestString(r[0], fentest::GuestString(r[1]).substr(0, roster::kNameBytes));
        });
        self().Ov29Through(FormatCreatureName_routine.address, &FormatCreatureName, std::move(onName));
    }
    // The name of current-team member i (0..3).
    void TeamMemberName(u32 i, const std::string& name) {
        const u32 at = kMemberRecords + roster::kTeamRecSize * i + roster::kRecName;
        self().Fill(at, roster::kNameBytes, 0);
        self().PlantString(at, name.substr(0, roster::kNameBytes - 1));
    }
    // The plain name of a second-side creature of kind k.
    static std::string PlainKindName(u32 k) { return "78:Kind" + std::to_string(k); }
};

} // namespace ov29planted
