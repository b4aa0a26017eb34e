// The real naming of grid entities down to the creature names, for a
// fixture with the main program's services (main_services.h) and the
// entity tables (game/tests/fixture/grid_entities.h): FormatEntityName and FormatCreatureName
// write into the message slots through the 128-byte text records; a
// party-side actor is named by its member record's name, any other by its
// kind's name in the game's kind format. The names are the test's: member
// record n is "M<n>", kind k "K<k>", so that a slot shows who was named.
#pragma once

#include <string>

#include "game/main/roster/layout.h"
#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29names {
using fen::u32;

template <class Self>
class WithCreatureNames {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kNameKinds = 0x02280000, kNameKindsPtr = 0x02294800, kNameRecords = 0x02294000,
                         kNameFormats = 0x02294400, kNameRosterCell = 0x02294600, kNameRoster = 0x02294900,
                         kNameMembers = 0x0229E200, kNameCopy = 0x0229E400;
    static constexpr u32 kKindNameText = 0x221F, kKindFold = 600;

    // The kind format for a kind of class 0 is "B%d:%s:%d", so a creature of
    // kind k outside the party reads "B78:K<k>:189".
    void UseCreatureNames() {
        self().UseTextsById();
        self().UseFormatter();
        self().Plant32(0x02024FC4, kNameRecords);
        self().Fill(kNameRecords, 8 * 128, 0);
        self().Plant32(0x020524F4, kNameKindsPtr);
        self().Plant32(kNameKindsPtr, kNameKinds);
        self().Fill(kNameKinds, roster::kKindEntrySize * 1200, 0);
        self().Plant32(0x020524F8, kNameFormats);
        self().Plant32(0x020524FC, kNameFormats + 0x20);
        self().PlantString(kNameFormats, "A%d:%s");
        self().PlantString(kNameFormats + 0x20, "B%d:%s:%d");
        // The current team's member records and the routine their names go
        // through (buffer, the record's name): a plain copy.
        self().Plant32(0x020563B8, kNameRosterCell);
        self().Plant32(kNameRosterCell, kNameRoster);
        self().Plant32(kNameRoster + roster::kBlockCurRecords, kNameMembers);
        self().Fill(kNameMembers, roster::kTeamRecSize * ov29::kPartySlots, 0);
        for (u32 n = 0; n < ov29::kPartySlots; n++)
            self().PlantString(kNameMembers + roster::kTeamRecSize * n + roster::kRecName, "M" + std::to_string(n));
        self().Plant32(0x020585D4, kNameCopy);
        self().Fake(kNameCopy, [this](u32* r) { fentest::PutGuestString(r[0], self().String(r[1])); });
    }
    // Actor `slot` (put already) named: member record `slot` for a party
    // slot, and its kind's text.
    void NameActor(u32 slot) {
        const u32 kind = self().Peek16(self().ActorData(slot) + ov29::kDataKindId);
        ov29services::texts[kKindNameText + kind % kKindFold] = "K" + std::to_string(kind);
        if (slot < ov29::kPartySlots) self().Put16(self().ActorData(slot) + ov29::kDataMember, slot);
    }
    // The name actor `slot` gets: a party-side actor its member record's,
    // any other its kind's.
    std::string ActorName(u32 slot) {
        const u32 d = self().ActorData(slot);
        return self().Peek8(d + ov29::kDataSide) == 0
                   ? "M" + std::to_string(self().Peek16(d + ov29::kDataMember))
                   : "B78:K" + std::to_string(self().Peek16(d + ov29::kDataKindId)) + ":189";
    }
    // The text in message slot `slot` of the state block at `second`.
    std::string SlotText(u32 second, u32 slot) {
        const u32 text = self().Peek32(second + ov29::kSsParams + 0x38 + 4 * slot);
        return text ? self().String(text) : std::string();
    }
};

} // namespace ov29names
