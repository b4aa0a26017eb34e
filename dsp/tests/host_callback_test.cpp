// The host callbacks behind the memory interface: the missing-callback error
// std::function gave, and callables owned and copied like std::function's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dsp/memory_interface.h"

namespace DspCore {
namespace host_callback_test {
namespace {

TEST(HostCallback, MissingCallbackIsABadFunctionCall) {
    MemoryCallbacks callbacks;
    MemoryInterfaceUnit miu;
    MemoryInterface memory{callbacks, miu};
    EXPECT_THROW(memory.ProgramRead(0), std::bad_function_call);
    EXPECT_THROW(memory.DataWrite(0, 1), std::bad_function_call);

    callbacks.read16 = std::function<u16(u32)>();
    EXPECT_FALSE(callbacks.read16);
    EXPECT_THROW(memory.DataRead(0), std::bad_function_call);
}

TEST(HostCallback, CopiesOwnTheirCallable) {
    auto count = std::make_shared<int>(0);
    HostCallback<u16(u32)> original = [count, calls = 0](u32 a) mutable {
        ++*count;
        return static_cast<u16>(a + ++calls);
    };
    EXPECT_EQ(original(10), 11);
    HostCallback<u16(u32)> copy = original;
    EXPECT_EQ(copy(10), 12) << "the copy starts from the original's state";
    EXPECT_EQ(original(10), 12) << "and goes on separately";
    original = HostCallback<u16(u32)>();
    EXPECT_EQ(copy(10), 13);
    EXPECT_EQ(*count, 4);
    copy = {};
    EXPECT_EQ(count.use_count(), 1) << "every held copy is released";
}

TEST(HostCallback, PlainFunctionReceivesItsContext) {
    u16 words[4] = {5, 6, 7, 8};
    HostCallback<u16(u32)> read{[](void* context, u32 a) { return static_cast<u16*>(context)[a >> 1]; }, words};
    EXPECT_EQ(read(4), 7);
}

} // namespace
} // namespace host_callback_test
} // namespace DspCore
