// The POSIX lease: a lock file that another process's hold excludes, and that is free again once
// that process has ended, however it ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/ShutdownEventUnit.h"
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

// A lease's file goes with its release, so that they do not pile up in the folder, and never
// lets two holders believe they both hold it: processes that take and let go of one lease as fast
// as they can never hold it together.
TEST(PosixLease, TheFileGoesWithTheReleaseAndTwoNeverHoldTogether) {
    std::random_device random;
    const std::string name = "Vesperon.count.test." + std::to_string(random());
    const char* folder = std::getenv("TMPDIR");
    const std::filesystem::path file =
        std::filesystem::path(folder && *folder ? folder : "/tmp") / (name + ".lease");
    os::Os& system = os::System();
    os::LeaseHandle lease = 0;
    ASSERT_EQ(system.TakeLease(name, lease), os::LeaseTake::Taken);
    EXPECT_TRUE(std::filesystem::exists(file));
    system.ReleaseLease(lease);
    EXPECT_FALSE(std::filesystem::exists(file));

    struct Shared {
        std::atomic<int> holders, overlaps, takes;
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared{{0}, {0}, {0}};
    pid_t children[3];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child != 0) continue;
        for (int i = 0; i < 3000; ++i) {
            os::LeaseHandle held = 0;
            if (system.TakeLease(name, held) != os::LeaseTake::Taken) continue;
            shared->takes++;
            if (shared->holders.fetch_add(1) != 0) shared->overlaps++;
            ::usleep(20);  // held for a moment, as a count holds it
            shared->holders.fetch_sub(1);
            system.ReleaseLease(held);
        }
        ::_exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->takes.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    ::munmap(memory, sizeof(Shared));
}

// Two programs that give the event file's path differently (through a link, with "..", or
// relative to another folder) take one lease for one occurrence.
TEST(PosixLease, OneEventFileHasOneLeaseHoweverItsPathIsGiven) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path root =
        fs::temp_directory_path() / ("vesperon-paths-" + std::to_string(random()));
    fs::create_directories(root / "Program Files" / "Config");
    fs::create_directory_symlink(root / "Program Files", root / "PROGRA~1");
    const std::string file = (root / "Program Files" / "Config" / "Vesperon.ini").string();
    const TDateTime day = EncodeDate(2026, 12, 13);
    const std::string lease = OccurrenceLeaseName("Action1", day, file);
    for (const fs::path& other :
         {root / "PROGRA~1" / "Config" / "Vesperon.ini",
          root / "Program Files" / "Config" / ".." / "Config" / "Vesperon.ini"}) {
        SCOPED_TRACE(other.string());
        EXPECT_EQ(OccurrenceLeaseName("Action1", day, other.string()), lease);
    }
    // The record, not made yet, keeps its name; the folder above it is resolved.
    EXPECT_EQ(os::System().LongFullPath((root / "PROGRA~1" / "Config" / "new.done").string()),
              fs::canonical(root / "Program Files" / "Config").string() + "/new.done");
    EXPECT_NE(OccurrenceLeaseName("Action1", day, file + "x"), lease);
    // A name relative to the current folder is full whether or not its file exists yet.
    const fs::path before = fs::current_path();
    fs::current_path(root / "Program Files" / "Config");
    const std::string canonicalFolder = fs::canonical(fs::current_path()).string();
    EXPECT_EQ(os::System().LongFullPath("new.done"), canonicalFolder + "/new.done");
    EXPECT_EQ(os::System().LongFullPath("Vesperon.ini"), canonicalFolder + "/Vesperon.ini");
    fs::current_path(before);
    fs::remove_all(root);
}

}  // namespace
