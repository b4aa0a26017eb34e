// RepeatFirst: every element copied from the first, nothing past the end.
#include <gtest/gtest.h>

#include <vector>

#include "core/repeat_first.h"

namespace Tessarin {
namespace {

TEST(RepeatFirst, CopiesTheFirstElementOverExactlyCountElements) {
    struct Case {
        std::size_t size, count;
    };
    for (const Case c : {Case{1, 1}, Case{4, 2}, Case{8, 3}, Case{4, 1000}, Case{8, 0x40000}, Case{3, 7}}) {
        std::vector<u8> bytes(c.size * (c.count + 1), 0xEE);
        for (std::size_t i = 0; i < c.size; i++) bytes[i] = u8(0x10 + i);
        RepeatFirst(bytes.data(), c.size, c.count);
        for (std::size_t i = 0; i < c.size * c.count; i++)
            ASSERT_EQ(bytes[i], u8(0x10 + i % c.size)) << c.size << "x" << c.count << " at " << i;
        for (std::size_t i = c.size * c.count; i < bytes.size(); i++)
            ASSERT_EQ(bytes[i], 0xEE) << c.size << "x" << c.count << " wrote past the end at " << i;
    }
}

} // namespace
} // namespace Tessarin
