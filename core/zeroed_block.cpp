#include "core/zeroed_block.h"

#include <sys/mman.h>

#include <new>

namespace Tessarin {

void* AllocZeroedBlock(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: fewer page faults where the kernel allows huge pages.
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void ZeroedBlockFree::operator()(void* block) const {
    if (block != nullptr) ::munmap(block, bytes);
}

} // namespace Tessarin
