// The game-state test over the real mode predicates and their records (the
// save mode word, the header's state word, the state table, the mode byte and
// the roster's team flags); the game-variable engine behind them is a double
// that answers the elements the predicates read.
#include <functional>
#include <map>
#include <utility>

#include "game/main/prompts/layout.h"
#include "game/main/roster/layout.h"
#include "game/main/roster/state_table/state_layout.h"
#include "game/overlays/ov03/tests/exchange_fixture.h"

namespace state_check_test {
namespace {
using namespace ov03test;

constexpr u32 kSelectState = 30, kCountState = 40; // the two predicates' state words
constexpr u32 kIdent = 0x02360000, kHeader = 0x02360100, kTableHead = 0x02360200, kTable = 0x02360300;
constexpr u32 kModeRecord = 0x02361F00, kRosterCell = 0x02361F10, kRoster = 0x02362000;

class Ov3StateCheckTest : public ExchangeTest {
protected:
    std::map<std::pair<u32, u32>, u32> vars; // (variable, element) -> value

    void SetUp() override {
        ExchangeTest::SetUp();
        Plant32(0x02048C08, kIdent);
        Plant32(0x02048CF0, kHeader);
        Plant32(0x0204E460, kSelectState);
        Plant32(0x0204E6F8, kCountState);
        Plant32(0x0205B9C4, kTableHead);
        Plant32(kTableHead + roster::kHeadTable, kTable);
        Plant32(0x0204AFCC, kModeRecord);
        Plant32(0x0205635C, kRosterCell);
        Plant32(kRosterCell, kRoster);
        // GameVarGetAt (context, variable, element) -> the element's value.
        Fake(GameVarGetAt_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "the global context";
            const auto it = vars.find({r[1], r[2]});
            return it == vars.end() ? 0u : it->second;
        });
        Reset();
    }
    // A game that passes every test: mode 1, nothing pending, query 4 answered.
    void Reset() {
        Fill(kTable, roster::kStateTableBytes, 0);
        Put8(kModeRecord, 0);
        Fill(kRoster + roster::kBlockTeamFlags, 4, 0);
        Put8(kRoster + roster::kBlockCurTeam, 1);
        Mode(1, 0);
        vars.clear();
        vars[{0x4E, 4}] = 1;
        fentest::callLog.calls.clear();
    }
    void Mode(u32 mode, u32 state) {
        Plant32(kIdent + prompts::kIdentMode, mode);
        Plant32(kHeader + prompts::kHeaderState, state);
    }
    void Entry(u32 i, u32 kind) { Put8(kTable + roster::kStateEntrySize * i + roster::kStKind, kind); }
};

TEST_F(Ov3StateCheckTest, OneOnlyWhenEveryTestHolds) {
    EXPECT_EQ(Call(Ov3GameStateOk_routine, {0x7F}).r0, 1u);

    struct Case {
        const char* what;
        std::function<void()> set;
        bool variablesAsked; // whether the tests got as far as game variable 50
    } cases[] = {
        {"the save waits in mode 2 with a kind-1 entry", [this] { Mode(2, kCountState), Entry(5, 1); }, false},
        {"a mode-2 selection is pending", [this] { Mode(2, kSelectState), Entry(3, 7); }, false},
        {"variable 50's active element names a mode",
         [this] {
             vars[{50, 1}] = 10, vars[{46, 1}] = 0xFE;
         },
         true},
        {"its third element is active",
         [this] {
             vars[{50, 2}] = 6;
         },
         true},
        {"query 4 is not answered",
         [this] {
             vars[{0x4E, 4}] = 0x100;
         },
         true},
        {"a kind-7 entry waits in mode 1", [this] { Entry(31, 7); }, true},
        {"the current team's flag is set", [this] { Put8(kRoster + roster::kBlockTeamFlags + 1, 2); }, true},
        {"the game is in mode 0", [this] { Mode(0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.set();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov3GameStateOk_routine, {0x7F}).r0, 0u);
        watch.ExpectUnchanged(); // a test only; r0 went in as 0x7F, no argument
        EXPECT_EQ(!CallsTo(GameVarGetAt_routine.address).empty(), c.variablesAsked);
    }
    // An active element whose mode value is -1 names no mode.
    Reset();
    vars[{50, 0}] = 6, vars[{46, 0}] = 0xFF;
    EXPECT_EQ(Call(Ov3GameStateOk_routine, {0x7F}).r0, 1u);
    // A mode-2 save in another state passes the first two tests, then fails mode 1.
    Reset();
    Mode(2, kCountState + 1);
    Entry(5, 1);
    EXPECT_EQ(Call(Ov3GameStateOk_routine, {0x7F}).r0, 0u);
    EXPECT_FALSE(CallsTo(GameVarGetAt_routine.address).empty());
}

} // namespace
} // namespace state_check_test
