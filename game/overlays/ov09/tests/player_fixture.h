// Overlay 9's shared test set-up: the overlay loaded, a track list and a
// player record in guest memory, and the player's services as the main
// program gives them: the real lid test and pad input (input channel 0's
// record planted), the real sound veneers and interface-sound table with
// recording targets behind them, and overlay 1's display entry (no
// translation) as a recording double checked against its contract.
// SndIsActiveIdA stays a double: its answer comes from the sound client's
// request records and locks, which these tests do not lay out.
#pragma once

#include <vector>

#include "game/declarations/routines.h"
#include "game/overlays/ov09/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov09test {
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kPlayer = 0x02140000, kEntries = 0x02140100, kPlayerMenu = 0x02140200, kSnapshot = 0x02140400;
constexpr u32 kFrameControl = 0x02141000, kKeyState = 0x02141100, kChannel = 0x02141200, kSoundIds = 0x02141300;
// Where the sound veneers and the interface-sound table lead.
constexpr u32 kPlayTarget = 0x02190F00, kStopTarget = 0x02190F10, kFadeTarget = 0x02190F20, kLoopTarget = 0x02190F30,
              kUiSoundTarget = 0x02190F40;
constexpr u32 kUiSoundBase = 0x70; // interface sound n has sound id 0x70 + n
constexpr u32 kLidClosed = 0x8000;
constexpr u32 kLockedKeys = 0x0F03; // the game's mask word: A, B, R, L, X, Y in the tests

// Row of the track list: title text id, sound id.
struct Track {
    u16 title, sound;
};

template <class Base>
class WithPlayer : public Base {
protected:
    void SetUpPlayer() {
        this->PlantOverlaySignature(9);
        activeSound = 0;
        looping = 0;
        displays.clear();
        // LidIsClosed: the frame-control record and the key-state halfword.
        this->Plant32(0x020035E0, kFrameControl);
        this->Fill(kFrameControl, 32, 0);
        this->Plant32(0x02003B90, kKeyState);
        this->Put16(kKeyState, 0);
        // MaskRecordStep on channel 0.
        this->Plant32(0x020062C0, kChannel);
        this->Plant32(0x020062C4, 0x0FFF);
        this->Fill(kChannel, 68, 0);
        // The sound veneers' targets and the interface-sound table.
        this->Plant32(0x02017B60, kPlayTarget);
        this->Plant32(0x02017B78, kStopTarget);
        this->Plant32(0x02017B84, kFadeTarget);
        this->Plant32(0x02017B14, kLoopTarget);
        this->Plant32(0x02017CE4, kSoundIds);
        this->Plant32(0x02017CE8, kUiSoundTarget);
        for (u32 n = 0; n < 8; n++) this->Put16(kSoundIds + 2 * n, kUiSoundBase + n);
        this->RemoveRow(SndPlayFromIdTable_routine.address);
        for (u32 a : {kPlayTarget, kStopTarget, kFadeTarget, kUiSoundTarget}) this->Spy(a);
        this->Fake(kLoopTarget, [this](u32*) { return looping; });
        this->Fake(SndIsActiveIdA_routine.address, [this](u32* r) {
            EXPECT_NE(r[0], 0u) << "only a row with a sound is asked about";
            return r[0] == activeSound ? 1u : 0u;
        });
        this->Plant32(ov09::kLockedKeysPool, kLockedKeys);
        // TouchInRect's two touch masks: a press, no release.
        this->Plant32(0x02006D44, ov09::kTouchPressed);
        this->Plant32(0x02006D48, 0);
        // Overlay 1's display entry: (what shows, its player), 0 with none.
        this->Fake(ov09::kOv1DisplayEntry, [this](u32* r) {
            EXPECT_LE(r[0], ov09::kDisplayPairList);
            if (r[0] == ov09::kDisplayNone) {
                EXPECT_EQ(r[1], 0u);
            } else {
                EXPECT_NE(r[1], 0u);
            }
            displays.push_back({r[0], r[1]});
        });
        // A menu object with interface sounds on, for the player's own tests.
        this->Fill(kPlayerMenu, 248, 0);
        this->Plant32(kPlayerMenu + 16, 0x10);
    }

    // The window module's list core runs for real instead of the window
    // fixture's host models of it (a page turn goes on with its re-pagination).
    void UseRealListCore() {
        for (const fen::Routine* model :
             {&ListCorePaginate_routine, &ListCoreAutoPitch_routine, &ListCoreCursorUpWrap_routine,
              &ListCoreCursorDownWrap_routine, &ListCorePageNext_routine, &ListCorePagePrev_routine,
              &ListCorePageFwd10_routine, &ListCorePageBack10_routine, &ListCoreHasPages_routine,
              &ListCoreHasPages_at_0203336C_routine, &ListCorePageCount_routine, &ListCoreMarkRect_routine,
              &ListCoreMarkStart_routine})
            this->RemoveRow(model->address);
        for (u32 pool : {0x02032808u, 0x02032828u, 0x02032860u, 0x02032890u})
            this->Plant32(pool, ListCorePaginate_routine.address);
    }

    // The track list and a player initialised over it by the real Ov9Head.
    void PlantTracks(const std::vector<Track>& tracks, u16 endSound = 0x77) {
        u32 at = kEntries;
        for (const Track& t : tracks) {
            this->Put16(at, t.title);
            this->Put16(at + 2, t.sound);
            at += 4;
        }
        this->Put16(at, 0);
        this->Put16(at + 2, endSound);
        this->Fill(kPlayer, ov09::kTpSize, 0xA5);
        this->Call(Ov9Head_routine, {kPlayer, kEntries});
    }

    // The pad keys newly pressed in the coming frame (input channel 0).
    void Press(u32 keys) {
        this->Put8(kChannel + 16, 1);
        this->Put16(kChannel + 18, keys);
        this->Put16(kChannel + 20, 0);
    }
    void Lid(bool closed) { this->Put16(kKeyState, closed ? kLidClosed : 0); }

    s32 P32(u32 off) { return static_cast<s32>(this->Peek32(kPlayer + off)); }
    u8 P8(u32 off) { return this->Peek8(kPlayer + off); }
    void SetP32(u32 off, s32 v) { this->Plant32(kPlayer + off, static_cast<u32>(v)); }
    void SetP8(u32 off, u8 v) { this->Put8(kPlayer + off, v); }

    // Interface sounds played, by table entry, and the sound ids started.
    std::vector<u32> UiSounds() {
        std::vector<u32> out;
        for (const fentest::Call& c : this->CallsTo(kUiSoundTarget)) out.push_back(c.r0 - kUiSoundBase);
        return out;
    }
    std::vector<u32> Started() {
        std::vector<u32> out;
        for (const fentest::Call& c : this->CallsTo(kPlayTarget)) out.push_back(c.r0);
        return out;
    }
    size_t Stops() { return this->CallsTo(kStopTarget).size(); }
    void ForgetCalls() {
        fentest::callLog.calls.clear();
        displays.clear();
    }

    struct Display {
        u32 what, player;
        bool operator==(const Display&) const = default;
    };
    std::vector<Display> displays;
    u32 activeSound = 0; // the id SndIsActiveIdA reports as sounding
    u32 looping = 0;     // what the sound manager's loop query answers
};

} // namespace ov09test
