// The grid mode's real message log for the routines that log: the message
// state's holder and SecondState block behind the holder's pool word, set up
// by the real SecondStateInit; the real tag formatter with its control tags
// and the log's separator; texts by id from the main program's ring (texts
// from the test's table). Doubled are only what stands behind words: the
// line sink (line, group flag, first-line flag), which records each line with
// the key the log wrote it for, and the shown test behind EntityShownCheck's
// word (entity, 0), which answers from the test's set.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/main_services.h"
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

template <class Self>
class WithMessageLog {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kLogHolder = 0x021E8000, kLogSecond = 0x021E9000, kLogTags = 0x021EC000,
                         kLogSeparator = 0x021EC100, kLogSink = 0x021ED000, kLogShownTest = 0x021ED100,
                         kLogButtons = 0x021ED200;

    void UseMessageLog() {
        using namespace ov29;
        self().UseTextsById();
        self().Plant32(kHolderPool, kLogHolder);
        self().Fill(kLogHolder, 12, 0);
        self().Plant32(kLogHolder + kHolderState, kLogSecond);
        self().Fill(kLogSecond, kSecondBytes, 0);
        ov29msg::PlantLogTags(*self().nds, kLogTags, kLogSeparator);
        logged.clear();
        self().Plant32(0x0234BB4C, kLogSink);
        self().Fake(kLogSink, [this](u32* r) {
            logged.push_back({RecompRead32(kLogHolder + kHolderKey), fentest::GuestString(r[0])});
        });
        shown.clear();
        self().Plant32(0x022E2738, kLogShownTest);
        self().Fake(kLogShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the shown test's second argument";
            return shown.count(r[0]) ? 1u : 0u;
        });
        // No button held: a stored line's leader-flag reset does not wait.
        self().Plant32(0x022F3088, kLogButtons);
        self().Put16(kLogButtons, 0);
        self().Call(SecondStateInit_routine, {});
    }
    // The text of message slot `slot` as the real naming left it.
    std::string SlotText(u32 slot) {
        const u32 text = self().Peek32(kLogSecond + ov29::kSsParams + 0x38 + 4 * slot);
        return text ? self().String(text) : std::string();
    }

    // The row window has taken every kept row, as the frames between two
    // actions let it: a later message finds room in the ring.
    void RowsTaken() { self().Put16(kLogSecond + ov29::kSsRead, self().Peek16(kLogSecond + ov29::kSsWrite)); }

    // The log's lines since the last call.
    std::vector<Logged> TakeLogged() { return std::exchange(logged, {}); }

    std::vector<Logged> logged;
    std::set<u32> shown; // the entities the shown test answers 1 for
};

} // namespace ov29real
