// The POSIX lease: a lock file that another process's hold excludes, and that is free again once
// that process has ended, however it ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/Os.h"

namespace {

TEST(PosixLease, ALiveHolderExcludesOthersAndItsEndFreesTheLease) {
    std::random_device random;
    const std::string name = "Global\\Vesperon.test/lease " + std::to_string(random());
    os::Os& system = os::System();

    // In one process a lease is held once.
    os::LeaseHandle first = 0, second = 0;
    ASSERT_EQ(system.TakeLease(name, first), os::LeaseTake::Taken);
    EXPECT_EQ(system.TakeLease(name, second), os::LeaseTake::Held);
    EXPECT_EQ(second, 0);
    system.ReleaseLease(first);
    ASSERT_EQ(system.TakeLease(name, first), os::LeaseTake::Taken);
    system.ReleaseLease(first);

    // Another process holds it until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::LeaseHandle held = 0;
        const char taken = system.TakeLease(name, held) == os::LeaseTake::Taken ? 'T' : 'F';
        if (::write(ready[1], &taken, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(taken, 'T');
    EXPECT_EQ(system.TakeLease(name, first), os::LeaseTake::Held);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(system.TakeLease(name, first), os::LeaseTake::Taken);
    system.ReleaseLease(first);
    system.ReleaseLease(0);  // ignored
}

}  // namespace
