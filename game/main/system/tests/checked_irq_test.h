// The IPC fixture with its interrupt-restore double checked: a restore must
// hand back what its own disable gave (0x80 plus the nesting depth), so that a
// routine restoring another register's value shows wherever it masks.
#pragma once

#include "game/declarations/main.h"
#include "game/tests/fixture/ipc_test.h"

namespace systemtest {

class CheckedIrqTest : public fentest::IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        Fake(SysIrqRestore_routine.address, [this](fentest::u32* r) {
            EXPECT_EQ(r[0], 0x80u + static_cast<fentest::u32>(irqDepth - 1))
                << "a restore hands back what its own disable gave";
            restoreRows.push_back({0x80u + static_cast<fentest::u32>(irqDepth - 1)});
            irqRestores.push_back(r[0]);
            irqDepth--;
        });
    }
    // Every restore the log still holds compared whole against the nesting it closed; a test that
    // doubles the restore itself, or clears the log, compares the tail it can.
    void TearDown() override {
        const size_t seen = fentest::callLog.To(SysIrqRestore_routine.address).size();
        if (restoreRows.size() >= seen)
            ExpectCallsTo(SysIrqRestore_routine,
                          {restoreRows.end() - static_cast<std::ptrdiff_t>(seen), restoreRows.end()});
        IpcTest::TearDown();
    }
    std::vector<fentest::ArgList> restoreRows;
};

} // namespace systemtest
