// The grid mode's real message log for the routines that log: the message
// state's holder and SecondState block behind the holder's pool word, set up
// by the real SecondStateInit; the real tag formatter with its control tags
// and the log's separator; texts by id from the main program's ring (texts
// from the test's table). Doubled are only what stands behind words: the
// line sink (line, group flag, first-line flag), which records each line with
// the key the log wrote it for, and the shown test behind EntityShownCheck's
// word (entity, 0), which answers from the test's set. On request, the real
// naming of actors down to the creature names (UseCreatureNames).
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/main_services.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace ov29real {
using fen::u32;

// A line as the sink received it, with the key of its message.
struct Logged {
    u32 key;
    std::string text;
    bool operator==(const Logged&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Logged& l) {
    return os << std::hex << l.key << std::dec << " \"" << l.text << '"';
}

template <class Base>
class WithMessageLog : public ov29services::WithMainServices<Base> {
protected:
    static constexpr u32 kLogHolder = 0x021E8000, kLogSecond = 0x021E9000, kLogTags = 0x021EC000,
                         kLogSeparator = 0x021EC100, kLogSink = 0x021ED000, kLogShownTest = 0x021ED100,
                         kLogButtons = 0x021ED200;

    void UseMessageLog() {
        using namespace ov29;
        this->UseTextsById();
        this->Plant32(kHolderPool, kLogHolder);
        this->Fill(kLogHolder, 12, 0);
        this->Plant32(kLogHolder + kHolderState, kLogSecond);
        this->Fill(kLogSecond, kSecondBytes, 0);
        ov29msg::PlantLogTags(*this->nds, kLogTags, kLogSeparator);
        logged.clear();
        this->Plant32(0x0234BB4C, kLogSink);
        this->Fake(kLogSink, [this](u32* r) {
            logged.push_back({RecompRead32(kLogHolder + kHolderKey), fentest::GuestString(r[0])});
        });
        shown.clear();
        this->Plant32(0x022E2738, kLogShownTest);
        this->Fake(kLogShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the shown test's second argument";
            return shown.count(r[0]) ? 1u : 0u;
        });
        // No button held: a stored line's leader-flag reset does not wait.
        this->Plant32(0x022F3088, kLogButtons);
        this->Put16(kLogButtons, 0);
        this->Call(SecondStateInit_routine, {});
    }
    // The real FormatCreatureName and the name routines under it: the name
    // into a 128-byte text record, a party actor under its member record's
    // name, any other under its kind's name text ("K<kind>", text 0x221F +
    // kind) in the kind formats planted here (class 0: "B<value>:<name>:189").
    // Doubled is only the routine behind the member-name word (buffer, name,
    // selected flag), which copies the name.
    static constexpr u32 kNameRecords = 0x021EE000, kNameKindFormats = 0x021EE400, kNameRosterCell = 0x021EE480,
                         kNameMembers = 0x021EE500, kNameMemberCopy = 0x021EE700;
    static constexpr u32 kNameRoster = kNameRosterCell + 0x10 - 0x984C; // only its member-records word is read
    void UseCreatureNames() {
        this->UseFormatter();
        this->Plant32(0x02024FC4, kNameRecords);
        this->Fill(kNameRecords, 8 * 128, 0);
        this->Plant32(0x020524F8, kNameKindFormats);
        this->Plant32(0x020524FC, kNameKindFormats + 0x20);
        this->PlantString(kNameKindFormats, "A%d:%s");
        this->PlantString(kNameKindFormats + 0x20, "B%d:%s:%d");
        this->Plant32(0x020563B8, kNameRosterCell);
        this->Plant32(kNameRosterCell, kNameRoster);
        this->Plant32(kNameRoster + 0x984C, kNameMembers);
        this->Fill(kNameMembers, 104 * 4, 0);
        this->Plant32(0x020585D4, kNameMemberCopy);
        this->Fake(kNameMemberCopy, [this](u32* r) { fentest::PutGuestString(r[0], this->String(r[1])); });
    }
    // Party member `member`'s record named `name`.
    void MemberName(u32 member, const std::string& name) { this->PlantString(kNameMembers + 104 * member + 94, name); }
    // The kind text "K<kind>" of a second-side actor's name.
    void KindName(u32 kind) { ov29services::texts[0x221F + kind] = "K" + std::to_string(kind); }
    // The text of message slot `slot` as the real naming left it.
    std::string SlotText(u32 slot) {
        const u32 text = this->Peek32(kLogSecond + ov29::kSsParams + 0x38 + 4 * slot);
        return text ? this->String(text) : std::string();
    }

    // The log's lines since the last call.
    std::vector<Logged> TakeLogged() { return std::exchange(logged, {}); }

    std::vector<Logged> logged;
    std::set<u32> shown; // the entities the shown test answers 1 for
};

} // namespace ov29real
