// The map screen's script commands: they only write request fields of the
// record (and raise the activity flag for page, jump and glide requests); the
// screen's frame routines act on them. Without a record they do nothing.
#include "game/overlays/ov11/task_manager/map_screen/map_screen_layout.h"

using namespace ov11mapscreen;

namespace {
constexpr u32 kGlideModeBySpeed = 2, kGlideModeTimed = 3, kGlideSpeed = 0x200;

inline void RequestPage(u32* r, u32 screen, u32 page, u32 animated) {
    fen::St8(r, screen + kMsPendingPage, page);
    fen::St8(r, screen + kMsPendingAnimated, animated);
    fen::St8(r, screen + kMsActive, 1);
}

inline void ForceLevel(u32* r, u32 screen, u32 key, u32 level) {
    fen::St32(r, screen + kMsForcedLevels + fen::Lsl(key, 2), level);
    fen::St8(r, screen + kMsForcedPending, 1);
}
} // namespace

// Sets the requested view mode; an existing screen showing another mode
// re-applies its current page in the new one.
FEN_FUNC(TaskGroup3SetCurrent) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kRootPool);
    fen::St32(r, r[1] + kRootViewMode, r[0]);
    r[1] = fen::Ld32(r, r[1] + kRootScreen);
    if (r[1] != 0 && fen::Ld32(r, r[1] + kMsViewMode) != r[0]) {
        FEN_CYCLES(4);
        RequestPage(r, r[1], fen::Ld8(r, r[1] + kMsPage), 0);
    }
    FEN_RETURN_LR();
}

// Asks for page r0.
FEN_FUNC(TaskGroup3SetPage) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) RequestPage(r, r[1], r[0], 0);
    FEN_RETURN_LR();
}

// Asks for page r0 with its arrival animation.
FEN_FUNC(TaskGroup3SetPageAnimated) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) RequestPage(r, r[1], r[0], 1);
    FEN_RETURN_LR();
}

// Asks the view to jump to location r0.
FEN_FUNC(TaskGroup3SetHalfwordB) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) {
        fen::St16(r, r[1] + kMsJumpKey, r[0]);
        fen::St8(r, r[1] + kMsActive, 1);
    }
    FEN_RETURN_LR();
}

// Asks the view to glide to location r0 at two pixels a frame.
FEN_FUNC(TaskGroup3MoveViewTo) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) {
        FEN_CYCLES(3);
        fen::St16(r, r[1] + kMsGlideKey, r[0]);
        fen::St32(r, r[1] + kMsGlideMode, kGlideModeBySpeed);
        fen::St32(r, r[1] + kMsGlideSpeed, kGlideSpeed);
        fen::St8(r, r[1] + kMsActive, 1);
    }
    FEN_RETURN_LR();
}

// Asks the view to glide to location r0 in r1 frames.
FEN_FUNC(TaskGroup3MoveViewTimed) {
    FEN_CYCLES(5);
    r[2] = Screen(r);
    if (r[2] != 0) {
        FEN_CYCLES(3);
        fen::St16(r, r[2] + kMsGlideKey, r[0]);
        fen::St32(r, r[2] + kMsGlideMode, kGlideModeTimed);
        fen::St32(r, r[2] + kMsGlideCount, r[1]);
        fen::St8(r, r[2] + kMsActive, 1);
    }
    FEN_RETURN_LR();
}

// Forces location r0's marker to level 1 (the key is not checked).
FEN_FUNC(TaskGroup3SetMarkerLevel1) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) ForceLevel(r, r[1], r[0], 1);
    FEN_RETURN_LR();
}

// Forces location r0's marker to level 2 (the key is not checked).
FEN_FUNC(TaskGroup3SetMarkerLevel2) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) ForceLevel(r, r[1], r[0], 2);
    FEN_RETURN_LR();
}

// Asks for the highlight marker on location r0, or none with -1.
FEN_FUNC(TaskGroup3SetHalfwordA) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) {
        fen::St16(r, r[1] + kMsHighlightKey, r[0]);
        fen::St8(r, r[1] + kMsHighlightPending, 1);
    }
    FEN_RETURN_LR();
}

// Asks for a text window with text r0, or only the close with -1.
FEN_FUNC(TaskGroup3ShowText) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        fen::St8(r, r[1] + kMsTextPending, 1);
        fen::St16(r, r[1] + kMsTextId, r[0]);
        fen::St8(r, r[1] + kMsTextCleared, 0);
    }
    FEN_RETURN_LR();
}
