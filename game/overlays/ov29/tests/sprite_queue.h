// TileGraphicsQueue's words for tests that let it run: the view at the
// caller's ModeState view cell, the template, the two look tables, the mask
// and an empty sprite queue of 128 entries over 320 levels.
#pragma once

#include "game/tests/fixture/game_test.h"

namespace ov29test {

struct SpriteQueueCells {
    Tessarin::u32 viewX, templ, flips, looks, mask, cell, queue, heads, entries;
};
constexpr Tessarin::u32 kSpriteQueueOam = 32, kSpriteQueueCount = 64, kSpriteQueueLevels = 320,
                        kSpriteQueueCapacity = 128;

inline void PlantSpriteQueue(fentest::TestConsole& c, const SpriteQueueCells& q) {
    const auto fill = [&](Tessarin::u32 at, Tessarin::u32 n, Tessarin::u8 v) {
        for (Tessarin::u32 i = 0; i < n; i++) c.ARM9Write8(at + i, v);
    };
    c.Poke32(0x02345A24, q.viewX);
    c.Poke32(0x02345A28, q.templ);
    c.Poke32(0x02345A2C, q.flips);
    c.Poke32(0x02345A30, q.looks);
    c.Poke32(0x02345A34, q.mask);
    c.Poke32(0x02345A38, q.cell);
    c.Poke32(q.cell, q.queue);
    fill(q.templ, 8, 0);
    fill(q.flips, 16, 0);
    fill(q.looks, 16, 0);
    fill(q.queue, 112, 0);
    c.Poke32(q.queue + kSpriteQueueOam + 0, kSpriteQueueCapacity);
    c.Poke32(q.queue + kSpriteQueueOam + 4, kSpriteQueueLevels);
    c.Poke32(q.queue + kSpriteQueueOam + 12, q.heads);
    c.Poke32(q.queue + kSpriteQueueOam + 16, q.entries);
    fill(q.heads, 2 * kSpriteQueueLevels, 0xFF);
    c.Poke32(0x0201BA98, 0xFF); // the queue's y mask
}

} // namespace ov29test
