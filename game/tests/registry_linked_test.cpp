#include <gtest/gtest.h>

#include <map>

#include "registry_manifest.h"
#include "runtime/registry.h"

namespace registry_linked_test {
namespace {

// Every row written under game/ (routines and test doubles alike) must reach
// the registry: an object file the linker dropped would leave its routines
// silently interpreted.
TEST(GameRegistry, EveryWrittenRowIsLinked) {
    std::map<int, int> linked;
    for (const RegistryEntry& e : RecompLinkedRegistry()) linked[e.overlay]++;
    std::map<int, int> written;
    for (const RegistryManifestRow& row : kRegistryManifest)
        if (row.rows) written[row.overlay] += row.rows;
    EXPECT_EQ(linked, written);
}

} // namespace
} // namespace registry_linked_test
