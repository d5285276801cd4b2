#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/single_instance.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx::platform {
namespace {

// Sets an environment variable for the object's life (unset: nullptr).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        saved_ = old ? old : "";
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, saved_.c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

// A runtime folder of the user's own and a lock folder of the test's own.
class SingleInstance : public ::testing::Test {
protected:
    std::string Runtime() const { return dir_.file("runtime"); }
    std::string Locks() const { return dir_.file("locks"); }
    void SetUp() override {
        ::chmod(dir_.path().c_str(), 0711);
        std::filesystem::create_directory(Runtime());
    }

    test::TempDir dir_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.file("runtime").c_str()};
    ScopedEnv locks_{"QX_LOCK_DIR", dir_.file("locks").c_str()};
};

using State = SingleInstanceGuard::State;
using Scope = SingleInstanceGuard::Scope;

TEST_F(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    for (const Scope scope : {Scope::Machine, Scope::User}) {
        SCOPED_TRACE(scope == Scope::Machine ? "machine" : "user");
        {
            SingleInstanceGuard first("QXMP", scope);
            EXPECT_EQ(first.state(), State::Acquired) << first.Problem();
            SingleInstanceGuard second("QXMP", scope);
            EXPECT_TRUE(second.HeldByAnother());
            SingleInstanceGuard other("QXUtil", scope);
            EXPECT_EQ(other.state(), State::Acquired) << "the two programs guard different names";
        }
        SingleInstanceGuard again("QXMP", scope);
        EXPECT_EQ(again.state(), State::Acquired);
    }
}

// The machine's guard is in the shared lock folder whether the user has a
// runtime folder or not; the user's guard is in the runtime folder, and in
// the shared one without it (runuser, su, a service).
TEST_F(SingleInstance, WhereEachScopeKeepsItsLock) {
    const std::string shared = Locks() + "/QXMP.lock";
    EXPECT_EQ(SingleInstanceGuard::LockFilePath("QXMP", Scope::Machine), shared);
    EXPECT_EQ(SingleInstanceGuard::LockFilePath("QXMP", Scope::User), Runtime() + "/QXMP.lock");
    {
        SingleInstanceGuard station("QXMP", Scope::Machine);
        EXPECT_EQ(station.state(), State::Acquired) << station.Problem();
        EXPECT_TRUE(std::filesystem::exists(shared));
        EXPECT_FALSE(std::filesystem::exists(Runtime() + "/QXMP.lock"));
    }
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(SingleInstanceGuard::LockFilePath("QXMP", Scope::User), shared);
    SingleInstanceGuard first("QXMP", Scope::User);
    EXPECT_EQ(first.state(), State::Acquired) << first.Problem();
    EXPECT_TRUE(SingleInstanceGuard("QXMP", Scope::Machine).HeldByAnother());
}

// Whether a guard of the scope can be taken in a process of its own, with
// its own runtime folder, as another user when there is one to be.
bool OtherLoginAcquires(Scope scope, const std::string& runtime) {
    return test::RunAsUser(-1, [&] {
               ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
               return SingleInstanceGuard("QXMP", scope).state() == State::Acquired;
           }) == test::ChildOutcome::True;
}

// Two desktop logins, each with its runtime folder: one station on the PC,
// whoever started first; a utility for each.
TEST_F(SingleInstance, TwoLoginsShareTheMachinesGuardButNotTheUsers) {
    const std::string otherRuntime = dir_.file("other-runtime");
    ASSERT_TRUE(std::filesystem::create_directory(otherRuntime));
    test::GiveToUser(otherRuntime);
    ::chmod(otherRuntime.c_str(), 0700);
    {
        SingleInstanceGuard station("QXMP", Scope::Machine);
        ASSERT_EQ(station.state(), State::Acquired) << station.Problem();
        EXPECT_FALSE(OtherLoginAcquires(Scope::Machine, otherRuntime)) << "a second station ran";
    }
    EXPECT_TRUE(OtherLoginAcquires(Scope::Machine, otherRuntime)) << "the first station let go";
    SingleInstanceGuard utility("QXMP", Scope::User);
    ASSERT_EQ(utility.state(), State::Acquired) << utility.Problem();
    EXPECT_TRUE(OtherLoginAcquires(Scope::User, otherRuntime)) << "the other login has a utility of its own";
}

TEST_F(SingleInstance, KilledInstanceDoesNotBlockTheNext) {
    for (const Scope scope : {Scope::Machine, Scope::User}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            SingleInstanceGuard mine("QXMP", scope);
            const char held = mine.state() == State::Acquired ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, 'y');
        EXPECT_TRUE(SingleInstanceGuard("QXMP", scope).HeldByAnother());
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(SingleInstanceGuard("QXMP", scope).state(), State::Acquired);
    }
}

TEST_F(SingleInstance, UnopenableLockFileGuardsNothing) {
    struct Case {
        Scope scope;
        const char* variable;
        const char* shownPath;
    };
    for (const Case& c : {Case{Scope::User, "XDG_RUNTIME_DIR", "missing/QXMP.lock"},
                          Case{Scope::Machine, "QX_LOCK_DIR", "missing/locks"}}) {
        SCOPED_TRACE(c.variable);
        const std::string missing = dir_.file("missing") + (c.scope == Scope::Machine ? "/locks" : "");
        const ScopedEnv elsewhere(c.variable, missing.c_str());
        SingleInstanceGuard guard("QXMP", c.scope);
        EXPECT_EQ(guard.state(), State::Unavailable);
        EXPECT_FALSE(guard.HeldByAnother());
        EXPECT_NE(guard.Problem().find(c.shownPath), std::string::npos) << guard.Problem();
    }
}

}  // namespace
}  // namespace qx::platform
