// Large zero-filled blocks taken straight from the system. Fresh anonymous
// pages read as zero without a pass over them and cost nothing until first
// touched, which matters where consoles are made often (every game test makes
// its own); the kernel may back them with huge pages.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace Tessarin {

struct ZeroedBlockFree {
    std::size_t bytes = 0;
    void operator()(void* block) const;
};

// `bytes` of zeroed memory; throws std::bad_alloc when the system has none.
void* AllocZeroedBlock(std::size_t bytes);

template <class T>
using ZeroedBlock = std::unique_ptr<T, ZeroedBlockFree>;

template <class T>
ZeroedBlock<T> MakeZeroedBlock(std::size_t bytes) {
    using Element = std::remove_extent_t<T>;
    return ZeroedBlock<T>(static_cast<Element*>(AllocZeroedBlock(bytes)), ZeroedBlockFree{bytes});
}

} // namespace Tessarin
