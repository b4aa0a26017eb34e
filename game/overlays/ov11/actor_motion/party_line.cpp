// The party line: the leader's trail kept in the kind-1 block, the followers
// that walk along it with a speed of their own, and the trail's reset.
#include "game/overlays/ov11/actor_motion/party_line.h"

using namespace ov11;
using namespace ov11::actors;
using fen::s64;

namespace {
// Pool words of the frame update: the kind-1 global, the followers'
// spacing table (s32 by party entry) and the idle animation.
constexpr u32 kUpdateKind1Pool = 0x022FBA18, kSpacingPool = 0x022FBA20, kIdleAnimPool = 0x022FBA24;
constexpr u32 kResetKind1Pool = 0x022FBA64;
constexpr u32 kNone = ~0u;
constexpr u32 kSpeedStep = 0x100;
constexpr u32 kLagLimit = 60, kLagKeep = 5; // a follower 60 nodes behind jumps to 59 behind
constexpr u32 kEntryReach = 0x1800;         // per party position: the distance that still counts as close

// The step's guest stack: the new position {x, y}, then the way moved.
constexpr u32 kPos = 0x00, kMoved = 0x08, kStepFrame = 0x10;

inline s64 S(u32 v) { return static_cast<s32>(v); }
inline u32 Node(u32 block, u32 i) { return block + kTrailRing + i * kNodeSize; }
inline u32 Entry(u32 block, u32 k) { return block + k * kPartyEntrySize; }
inline u32 Mod64(s64 v) { return static_cast<u32>(((v % kTrailNodes) + kTrailNodes) % kTrailNodes); }

// out = IntAbs(v).
bool Abs(fen::Frame& f, u32* r, u32 v, u32& out) {
    r[0] = v;
    OV11_HELPER_CALL_NTH(IntAbs, 1);
    out = r[0];
    return true;
}
// out = the larger of abs(dx) and abs(dy).
bool Chebyshev(fen::Frame& f, u32* r, u32 dx, u32 dy, u32& out) {
    u32 ax, ay;
    if (!Abs(f, r, dx, ax) || !Abs(f, r, dy, ay)) return false;
    out = S(ax) > S(ay) ? ax : ay;
    return true;
}

// The follower step proper; the caller keeps the registers and the stack frame.
bool FollowerStep(fen::Frame& f, u32* r, u32 rec, u32 frame) {
    FEN_CYCLES(6);
    fen::St32(rec + kK1MoveMode, 0);
    const u32 k = fen::LdS16(rec + kK1FollowerIndex);
    if (k == 0) return true;
    fen::St16(rec + kK1AnimVariant, 0x300);
    fen::St16(rec + kK1AnimMode, 1);
    const u32 box = rec + kKind1.box;
    u32 px = fen::Ld32(box + kX0) + fen::Ld32(rec + kKind1.halfWidth);
    u32 py = fen::Ld32(box + kY0) + fen::Ld32(rec + kKind1.halfWidth + 4);
    const u32 px0 = px, py0 = py;
    const u32 block = fen::Ld32(fen::Ld32(kUpdateKind1Pool));
    const u32 e = Entry(block, k);
    const u32 head = fen::Ld32(block + kTrailHead);
    if (S(fen::Ld32(e + kPeCursor)) < 0) {
        if (S(head) < 0) return true;
        fen::St32(e + kPeSpeed, 0);
        fen::St32(e + kPeDistance, 0);
        fen::St32(e + kPeCursor, head);
    }

    // Walk along the trail on a budget of the entry's speed.
    s64 budget = S(fen::Ld32(e + kPeSpeed));
    for (;;) {
        FEN_CYCLES(12);
        const u32 n = Node(block, fen::Ld32(e + kPeCursor));
        const u32 dx = fen::Ld32(n + kNodeX) - px, dy = fen::Ld32(n + kNodeY) - py;
        bool stopped = false;
        for (u32* axis : {&px, &py}) {
            const u32 d = axis == &px ? dx : dy;
            if (S(d) > budget) {
                *axis += static_cast<u32>(budget);
                stopped = true;
            } else if (S(d) < -budget) {
                *axis -= static_cast<u32>(budget);
                stopped = true;
            } else {
                *axis = fen::Ld32(n + (axis == &px ? kNodeX : kNodeY));
            }
        }
        if (stopped) break;
        u32 walked;
        if (!Chebyshev(f, r, dx, dy, walked)) return false;
        budget -= S(walked);
        if (budget <= 0) break;
        const u32 cursor = fen::Ld32(e + kPeCursor);
        if (cursor == head) break;
        fen::St32(e + kPeCursor, Mod64(S(cursor) + 1));
    }

    // Distance along the trail to the head.
    FEN_CYCLES(10);
    const u32 cursor = fen::Ld32(e + kPeCursor);
    u32 ahead = 0;
    if (cursor != head) {
        for (u32 i = Mod64(S(cursor) + 1); i != Mod64(S(head)); i = Mod64(S(i) + 1)) {
            FEN_CYCLES(4);
            ahead += fen::Ld32(Node(block, i) + kNodeStep);
        }
    }
    const u32 n = Node(block, cursor);
    u32 toNode;
    if (!Chebyshev(f, r, fen::Ld32(n + kNodeX) - px, fen::Ld32(n + kNodeY) - py, toNode)) return false;
    const u32 distance = toNode + ahead;
    fen::St32(e + kPeDistance, distance);

    // Speed: slower when close to the member ahead, faster while lagging.
    FEN_CYCLES(10);
    const u32 before = Entry(block, k - 1);
    const u32 limit = fen::Ld32(before + kPeDistance) + fen::Ld32(fen::Ld32(kSpacingPool) + 4 * k);
    const u32 speed = fen::Ld32(e + kPeSpeed);
    if (S(distance) <= S(limit)) {
        if (S(speed) > 0) fen::St32(e + kPeSpeed, speed - kSpeedStep);
    } else if (S(distance) <= S(k * kEntryReach)) {
        if (S(speed) < S(kSpeedStep)) fen::St32(e + kPeSpeed, speed + kSpeedStep);
    } else {
        const u32 speedAhead = fen::Ld32(before + kPeSpeed);
        const u32 cap = S(speedAhead) > S(kSpeedStep) ? speedAhead : kSpeedStep;
        if (S(speed) < S(cap)) fen::St32(e + kPeSpeed, speed + kSpeedStep);
    }

    // Too far behind: jump along the trail.
    if (Mod64(S(head) - S(cursor) + kTrailNodes) >= kLagLimit) {
        const u32 to = Mod64(S(head) + kLagKeep);
        fen::St32(e + kPeCursor, to);
        px = fen::Ld32(Node(block, to) + kNodeX);
        py = fen::Ld32(Node(block, to) + kNodeY);
    }
    fen::St32(frame + kPos, px);
    fen::St32(frame + kPos + 4, py);
    r[0] = rec;
    r[1] = frame + kPos;
    OV11_HELPER_CALL_NTH(EntityKind1MoveTo, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) return true;

    // Turn one step toward the way moved.
    fen::St32(frame + kMoved, px - px0);
    fen::St32(frame + kMoved + 4, py - py0);
    r[0] = frame + kMoved;
    OV11_HELPER_CALL_NTH(DirFromDelta8, 1);
    r[1] = r[0];
    r[0] = fen::LdS8(rec + kKind1.facing);
    OV11_HELPER_CALL_NTH(DirStepToward, 1);
    FEN_CYCLES(8);
    fen::St8(rec + kKind1.facing, r[0]);

    // Walk, run or stand by the speed.
    const u32 now = fen::Ld32(e + kPeSpeed);
    u32 anim;
    if (S(now) > 0) {
        fen::St32(rec + kK1AnimTimer, 4);
        anim = S(now) <= 0x200 ? 0x800 : 0xA00;
    } else {
        fen::St32(rec + kK1AnimTimer, 0);
        anim = fen::Ld32(kIdleAnimPool);
    }
    if (fen::Ld32(rec + kKind1.flags) & kFlagHook) {
        r[0] = fen::LdS16(rec + kKind1.index);
        r[1] = kFlagHookBit;
        OV11_HELPER_CALL_NTH(EntityKind1SetFlags, 1);
    }
    FEN_CYCLES(8);
    const u32 facing = fen::LdS8(rec + kKind1.facing);
    if (fen::Ld8(rec + kKind1.animChanged) != 0 || fen::LdS16(rec + kKind1.anim) != anim ||
        fen::LdS8(rec + kK1AppliedFacing) != facing) {
        fen::St8(rec + kKind1.animChanged, 0);
        fen::St8(rec + kK1AppliedFacing, facing);
        fen::St16(rec + kKind1.anim, anim);
        r[0] = rec + kKind1.displayObject;
        r[1] = fen::LdS16(rec + kKind1.anim);
        r[2] = fen::LdS8(rec + kK1AppliedFacing);
        OV11_HELPER_CALL_NTH(Ov11ObjSetAnimation, 1);
    }
    return true;
}
} // namespace

namespace ov11::actors {

bool Kind1FollowerStep(fen::Frame& f, u32* r, u32 record) {
    const u32 frame = r[fen::SP] - kStepFrame;
    r[fen::SP] = frame;
    if (!FollowerStep(f, r, record, frame)) return false;
    r[fen::SP] = frame + kStepFrame;
    return true;
}

bool Kind1TrailRecord(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    const u32 global = fen::Ld32(kUpdateKind1Pool);
    const u32 block = fen::Ld32(global);
    fen::St32(block + kPeSpeed, 0);
    fen::St32(block + kPeDistance, 0);
    const u32 leader = fen::Ld32(global + 4);
    if (fen::LdS16(leader + kKind1.actorId) == kNone || !(fen::Ld32(leader + kKind1.flags) & kFlagParty)) {
        OV11_HELPER_CALL_NTH(EntityKind1TrailReset, 1);
        return true;
    }
    const u32 qx = fen::Ld32(leader + kKind1.box + kX0) + fen::Ld32(leader + kKind1.halfWidth);
    const u32 qy = fen::Ld32(leader + kKind1.box + kY0) + fen::Ld32(leader + kKind1.halfWidth + 4);
    const u32 head = fen::Ld32(block + kTrailHead);
    if (S(head) < 0) {
        FEN_CYCLES(12);
        fen::St32(block + kTrailHead, 0);
        fen::St32(Node(block, 0) + kNodeStep, 0);
        fen::St32(Node(block, 0) + kNodeX, qx);
        fen::St32(Node(block, 0) + kNodeY, qy);
        for (u32 k = 0; k < 3; k++) {
            fen::St32(Entry(block, k) + kPeSpeed, 0);
            fen::St32(Entry(block, k) + kPeDistance, 0);
            fen::St32(Entry(block, k) + kPeCursor, 0);
        }
        return true;
    }
    const u32 last = Node(block, head);
    u32 step;
    if (!Chebyshev(f, r, qx - fen::Ld32(last + kNodeX), qy - fen::Ld32(last + kNodeY), step)) return false;
    FEN_CYCLES(10);
    // The new node is written even when the leader stood still; only a move makes it the head.
    const u32 h = Mod64(S(head) + 1);
    fen::St32(Node(block, h) + kNodeStep, step);
    fen::St32(Node(block, h) + kNodeX, qx);
    fen::St32(Node(block, h) + kNodeY, qy);
    if (S(step) > 0) {
        fen::St32(block + kTrailHead, h);
        fen::St32(block + kPeSpeed, step);
    }
    return true;
}

} // namespace ov11::actors

// Empties the trail and unplaces the three party entries; the nodes stay.
FEN_FUNC(EntityKind1TrailReset) {
    FEN_CYCLES(14);
    const u32 block = fen::Ld32(fen::Ld32(kResetKind1Pool));
    fen::St32(block + kTrailHead, kNone);
    for (u32 k = 0; k < 3; k++) {
        fen::St32(Entry(block, k) + kPeSpeed, 0);
        fen::St32(Entry(block, k) + kPeDistance, 0);
        fen::St32(Entry(block, k) + kPeCursor, kNone);
    }
    FEN_RETURN_LR();
}
