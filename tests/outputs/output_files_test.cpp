#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/file.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "outputs/output_files.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) ADD_FAILURE() << "no " << path;
    return info.st_mode & 07777;
}

// "committed", or the text of the failure the action threw.
std::string outcome_of(const std::function<void()>& action) {
    try {
        action();
        return "committed";
    } catch (const RunFailure& failure) {
        return testing::message_of(failure);
    }
}

void write_text(ByteSink& sink, const std::string& text) { sink.write(text); }

class Umask {
public:
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    ~Umask() { umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

// A forked child running body; what body writes to its descriptor reaches
// the parent. Asked to, the child gives up root first (as the programs' own
// tests do), so that file permissions apply to it as to a user.
class Child {
public:
    explicit Child(const std::function<void(int to_parent)>& body, bool unprivileged = false) {
        int channel[2];
        if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(channel[0]);
            if (unprivileged && geteuid() == 0) {
                constexpr gid_t nogroup = 65534;
                constexpr uid_t nobody = 65534;
                if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(125);
            }
            body(channel[1]);
            _exit(0);
        }
        close(channel[1]);
        from_child_ = channel[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(from_child_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child's next line, without its '\n' ("" when it ended first).
    std::string read_line() {
        std::string line;
        char c;
        while (read(from_child_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void signal(int signal_number) const { ::kill(pid_, signal_number); }
    // Waits for the child's end and returns its wait status.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int from_child_ = -1;
};

void say(int fd, const std::string& text) {
    const std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(124);
}

bool exited_normally(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool unnamed_temporaries_supported(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string kind_name(Temporaries kind) { return kind == Temporaries::named ? "Named" : "Unnamed"; }

// A scratch directory that an unprivileged child may enter and write.
struct OpenDirectory {
    testing::ScratchDir scratch;
    fs::path dir = scratch.path();
    OpenDirectory() { fs::permissions(dir, fs::perms::all); }
};

class BothKinds : public ::testing::TestWithParam<Temporaries> {
protected:
    void SetUp() override {
        if (GetParam() == Temporaries::unnamed_where_supported && !unnamed_temporaries_supported(run.dir))
            GTEST_SKIP() << "the scratch directory's filesystem has no unnamed temporary files";
    }
    OpenDirectory run;
};

TEST_P(BothKinds, TwoOutputsAppearTogetherAtCommit) {
    PendingOutputs outputs(GetParam());
    write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
    write_text(outputs.add((run.dir / "b.png").string()), "beta");
    for (const std::string& name : testing::directory_listing(run.dir))
        EXPECT_TRUE(name != "a.bmp" && name != "b.png") << name << " appeared before the commit";
    outputs.commit();
    EXPECT_EQ(testing::directory_listing(run.dir), (std::vector<std::string>{"a.bmp", "b.png"}));
    EXPECT_EQ(contents(run.dir / "a.bmp"), "alpha");
    EXPECT_EQ(contents(run.dir / "b.png"), "beta");
}

// A flock on dir can be taken now (it is tried and let go at once).
bool lockable(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ADD_FAILURE() << "cannot open " << dir;
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return taken;
}

// Sets committed one after another under the same locks keep their
// directories locked from set to set, a directory a later set adds among
// them, until the locks are let go; a commit of its own leaves none held.
TEST_P(BothKinds, LocksStayHeldFromSetToSetUntilLetGo) {
    const fs::path other = run.dir / "other";
    fs::create_directory(other);
    {
        DirectoryLocks locks;
        PendingOutputs first(GetParam());
        write_text(first.add((run.dir / "a.bmp").string()), "alpha");
        first.commit(locks);
        EXPECT_FALSE(lockable(run.dir));
        EXPECT_TRUE(lockable(other));
        PendingOutputs second(GetParam());
        write_text(second.add((other / "b.npy").string()), "beta");
        write_text(second.add((run.dir / "c.bmp").string()), "gamma");
        second.commit(locks);
        EXPECT_FALSE(lockable(run.dir));
        EXPECT_FALSE(lockable(other));
    }
    EXPECT_TRUE(lockable(run.dir));
    EXPECT_TRUE(lockable(other));
    EXPECT_EQ(contents(run.dir / "a.bmp"), "alpha");
    EXPECT_EQ(contents(other / "b.npy"), "beta");
    EXPECT_EQ(contents(run.dir / "c.bmp"), "gamma");
    PendingOutputs alone(GetParam());
    write_text(alone.add((run.dir / "a.bmp").string()), "again");
    alone.commit();
    EXPECT_TRUE(lockable(run.dir));
    EXPECT_EQ(contents(run.dir / "a.bmp"), "again");
}

// Written back and completed, a set is still out of sight until its commit,
// and the object then takes a new set.
TEST_P(BothKinds, WrittenBackAndCompletedSetsAppearAtCommit) {
    PendingOutputs outputs(GetParam());
    write_text(outputs.add((run.dir / "a.bmp").string()), std::string(100000, 'a'));
    write_text(outputs.add((run.dir / "b.png").string()), "beta");
    const auto out_of_sight = [&] {
        for (const std::string& name : testing::directory_listing(run.dir))
            EXPECT_TRUE(name != "a.bmp" && name != "b.png") << name << " appeared before the commit";
    };
    outputs.write_back();
    out_of_sight();
    outputs.complete();
    out_of_sight();
    DirectoryLocks locks;
    outputs.commit(locks);
    EXPECT_EQ(testing::directory_listing(run.dir), (std::vector<std::string>{"a.bmp", "b.png"}));
    EXPECT_EQ(contents(run.dir / "a.bmp"), std::string(100000, 'a'));
    EXPECT_EQ(contents(run.dir / "b.png"), "beta");
    write_text(outputs.add((run.dir / "b.png").string()), "again");
    outputs.commit(locks);
    EXPECT_EQ(contents(run.dir / "b.png"), "again");
}

// A set whose file crosses the file-size limit as it is written back fails
// alone: its files are removed, and a set written back before it still
// completes and appears.
TEST_P(BothKinds, AWriteBackRefusedRemovesThatSetAlone) {
    const std::string first = (run.dir / "a.bmp").string();
    const std::string second = (run.dir / "b.png").string();
    Child child([&](int to_parent) {
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        PendingOutputs kept(GetParam());
        write_text(kept.add(first), std::string(900, 'a'));
        kept.write_back();
        PendingOutputs refused(GetParam());
        write_text(refused.add(second), std::string(5000, 'b'));
        std::string refusal = outcome_of([&] { refused.write_back(); });
        if (refusal.ends_with('\n')) refusal.pop_back();  // the message's own line end
        say(to_parent, refusal);
        say(to_parent, outcome_of([&] {
                kept.complete();
                kept.commit();
            }));
    });
    EXPECT_EQ(child.read_line(), second + " write error.");
    EXPECT_EQ(child.read_line(), "committed");
    EXPECT_TRUE(exited_normally(child.wait()));
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(contents(run.dir / "a.bmp"), std::string(900, 'a'));
}

// A file of tens of MiB goes to the disk in pieces as it is written, whether
// it comes in one write, in writes straddling the pieces or in small ones
// buffered between: every byte arrives, in order.
TEST_P(BothKinds, LargeOutputArrivesWhole) {
    std::string expected;
    std::uint32_t state = 12345;
    const auto pattern = [&](std::size_t bytes) {
        std::string part(bytes, '\0');
        for (char& byte : part) byte = static_cast<char>((state = state * 1103515245U + 12345U) >> 24);
        expected += part;
        return part;
    };
    PendingOutputs outputs(GetParam());
    ByteSink& sink = outputs.add((run.dir / "large.bmp").string());
    write_text(sink, pattern(54));
    write_text(sink, pattern((std::size_t{20} << 20) + 7));
    for (int i = 0; i < 300; ++i) write_text(sink, pattern(1000 + static_cast<std::size_t>(i)));
    write_text(sink, pattern((std::size_t{9} << 20) - 3));
    write_text(sink, pattern(5));
    outputs.commit();
    EXPECT_TRUE(contents(run.dir / "large.bmp") == expected);
}

TEST_P(BothKinds, UncommittedOutputsAreRemoved) {
    {
        PendingOutputs outputs(GetParam());
        write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
        write_text(outputs.add((run.dir / "b.png").string()), std::string(200000, 'b'));
    }
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{});
}

TEST_P(BothKinds, NeitherAppearsWhenTheSecondCannotBeOpened) {
    testing::write_file(run.dir / "a.bmp", "earlier");
    const std::string second = (run.dir / "absent" / "b.png").string();
    const std::string outcome = outcome_of([&] {
        PendingOutputs outputs(GetParam());
        write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
        write_text(outputs.add(second), "beta");
        outputs.commit();
    });
    EXPECT_EQ(outcome, second + " open error.\n");
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(contents(run.dir / "a.bmp"), "earlier");
}

TEST_P(BothKinds, DirectoryInTheTargetsPlaceIsAnOpenError) {
    fs::create_directory(run.dir / "a.bmp");
    const std::string target = (run.dir / "a.bmp").string();
    EXPECT_EQ(outcome_of([&] { PendingOutputs(GetParam()).add(target); }), target + " open error.\n");
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
}

// The first rename is refused: nothing is put in place, no temporary stays.
TEST_P(BothKinds, TargetTurnedIntoADirectoryBeforeCommitIsAnOpenError) {
    const std::string first = (run.dir / "a.bmp").string();
    const std::string outcome = outcome_of([&] {
        PendingOutputs outputs(GetParam());
        write_text(outputs.add(first), "alpha");
        write_text(outputs.add((run.dir / "b.png").string()), "beta");
        fs::create_directory(first);
        fs::create_directory(run.dir / "a.bmp" / "inside");
        outputs.commit();
    });
    EXPECT_EQ(outcome, first + " open error.\n");
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
}

TEST_P(BothKinds, ExistingTargetKeepsItsPermissionBits) {
    const Umask mask(077);
    testing::write_file(run.dir / "a.bmp", "earlier");
    fs::permissions(run.dir / "a.bmp", static_cast<fs::perms>(0640));
    PendingOutputs outputs(GetParam());
    write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
    outputs.commit();
    EXPECT_EQ(mode_of(run.dir / "a.bmp"), 0640u);
    EXPECT_EQ(contents(run.dir / "a.bmp"), "alpha");
}

TEST_P(BothKinds, NewTargetGetsTheUmasksPermissions) {
    for (const mode_t mask : {022, 027, 0}) {
        const Umask set(mask);
        const fs::path target = run.dir / ("new_" + std::to_string(mask));
        PendingOutputs outputs(GetParam());
        write_text(outputs.add(target.string()), "alpha");
        outputs.commit();
        EXPECT_EQ(mode_of(target), 0666u & ~mask) << "umask " << mask;
    }
}

// An output name that is a symlink is replaced by a file of the user's own,
// with the umask's permissions, never those of the file it pointed to,
// which is left as it was.
TEST_P(BothKinds, SymlinkReplacedGetsTheUmasksPermissionsNotItsTargets) {
    const Umask mask(022);
    for (const mode_t pointed_mode : {0600u, 0777u, 0640u}) {
        SCOPED_TRACE(pointed_mode);
        const fs::path pointed = run.dir / ("pointed_" + std::to_string(pointed_mode));
        const fs::path link = run.dir / ("link_" + std::to_string(pointed_mode) + ".bmp");
        testing::write_file(pointed, "theirs");
        fs::permissions(pointed, static_cast<fs::perms>(pointed_mode));
        fs::create_symlink(pointed.filename(), link);
        PendingOutputs outputs(GetParam());
        write_text(outputs.add(link.string()), "alpha");
        outputs.commit();
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(mode_of(link), 0644u);
        EXPECT_EQ(contents(link), "alpha");
        EXPECT_EQ(contents(pointed), "theirs");
        EXPECT_EQ(mode_of(pointed), pointed_mode);
    }
}

// A directory whose lock another process holds and never lets go: the
// commit waits as long as its locks were told to, then fails in one line
// naming the directory, nothing put in place and no temporary left; once
// the lock is let go, the same commit goes through.
TEST_P(BothKinds, ACommitGivesUpOnALockHeldTooLong) {
    const int holder = open(run.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const auto began = std::chrono::steady_clock::now();
    {
        DirectoryLocks locks(std::chrono::seconds(1));
        PendingOutputs outputs(GetParam());
        write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
        try {
            outputs.commit(locks);
            ADD_FAILURE() << "committed under another's lock";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(testing::message_of(failure, run.dir.string(), "DIR"),
                      "Directory 'DIR' stayed locked by another process for 1 s: the outputs were not put in place.\n");
        }
    }
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{});
    close(holder);
    PendingOutputs again(GetParam());
    write_text(again.add((run.dir / "a.bmp").string()), "alpha");
    again.commit();
    EXPECT_EQ(contents(run.dir / "a.bmp"), "alpha");
}

// A target whose path is as long as a path may be (PATH_MAX less its
// terminating zero) with a short name, in a deep directory chain: the
// temporary file must fit beside it.
TEST_P(BothKinds, TargetAtThePathLimitWithAShortName) {
    constexpr std::size_t longest_path = PATH_MAX - 1;
    const std::string name = "/x.bmp";
    std::string directory = run.dir.string();
    while (longest_path - directory.size() - name.size() >= 2) {
        const std::size_t room = longest_path - directory.size() - name.size() - 1;  // less the slash
        std::size_t length = std::min<std::size_t>(200, room);
        if (room - length == 1) --length;  // a lone byte left over could not be a component
        directory += '/';
        directory.append(length, 'd');
        fs::create_directory(directory);
    }
    const std::string target = directory + name;
    ASSERT_EQ(target.size(), longest_path);
    PendingOutputs outputs(GetParam());
    write_text(outputs.add(target), "deep");
    outputs.commit();
    EXPECT_EQ(contents(target), "deep");
    EXPECT_EQ(testing::directory_listing(directory), std::vector<std::string>{"x.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, BothKinds,
                         ::testing::Values(Temporaries::unnamed_where_supported, Temporaries::named),
                         [](const ::testing::TestParamInfo<Temporaries>& test_info) {
                             return kind_name(test_info.param);
                         });

TEST(UnnamedTemporaries, LeaveNoNameInTheDirectoryWhilePending) {
    const OpenDirectory run;
    if (!unnamed_temporaries_supported(run.dir)) GTEST_SKIP() << "no unnamed temporary files here";
    PendingOutputs outputs;
    write_text(outputs.add((run.dir / "a.bmp").string()), std::string(100000, 'a'));
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{});
}

TEST(UnnamedTemporaries, KillingTheRunLeavesNothing) {
    const OpenDirectory run;
    if (!unnamed_temporaries_supported(run.dir)) GTEST_SKIP() << "no unnamed temporary files here";
    Child child([&](int to_parent) {
        PendingOutputs outputs;
        write_text(outputs.add((run.dir / "a.bmp").string()), std::string(100000, 'a'));
        say(to_parent, "pending");
        for (;;) pause();
    });
    ASSERT_EQ(child.read_line(), "pending");
    child.signal(SIGKILL);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{});
}

class NamedTemporary : public ::testing::TestWithParam<std::string> {};

// A temporary file tells whose it is: ".<target>.tmp-" and six letters,
// beside the target, with as much of the target's name as the longest name
// leaves room for.
TEST_P(NamedTemporary, IsHiddenBesideTheTargetAndNamedForIt) {
    const OpenDirectory run;
    const std::string& name = GetParam();
    PendingOutputs outputs(Temporaries::named);
    write_text(outputs.add((run.dir / name).string()), "alpha");
    const std::vector<std::string> pending = testing::directory_listing(run.dir);
    ASSERT_EQ(pending.size(), 1u);
    const std::size_t kept = std::min<std::size_t>(name.size(), NAME_MAX - 12);
    EXPECT_EQ(pending[0].substr(0, pending[0].size() - 6), "." + name.substr(0, kept) + ".tmp-");
    EXPECT_LE(pending[0].size(), std::size_t{NAME_MAX});
    EXPECT_TRUE(std::all_of(pending[0].end() - 6, pending[0].end(),
                            [](unsigned char c) { return std::isalnum(c) != 0; }))
        << pending[0];
    outputs.commit();
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{name});
    EXPECT_EQ(contents(run.dir / name), "alpha");
}

INSTANTIATE_TEST_SUITE_P(Names, NamedTemporary,
                         ::testing::Values("x", "x.bmp", "seq_ft_128_1.bmp", std::string(NAME_MAX - 12, 'n'),
                                           std::string(NAME_MAX - 11, 'n'), std::string(NAME_MAX, 'n')),
                         [](const ::testing::TestParamInfo<std::string>& test_info) {
                             return "Length" + std::to_string(test_info.param.size());
                         });

struct SignalCase {
    Temporaries kind;
    int signal_number;
    const char* signal_name;
};

class SignalWhilePending : public ::testing::TestWithParam<SignalCase> {};

// The run ends by the signal itself (its exit status says which), and no
// temporary file stays behind.
TEST_P(SignalWhilePending, LeavesNoFileAndEndsTheRunBySignal) {
    const SignalCase& c = GetParam();
    const OpenDirectory run;
    const bool unnamed = c.kind == Temporaries::unnamed_where_supported && unnamed_temporaries_supported(run.dir);
    testing::write_file(run.dir / "a.bmp", "earlier");
    Child child([&](int to_parent) {
        std::signal(c.signal_number, SIG_DFL);  // whatever this process inherited, add() must install the cleanup
        const rlimit no_core{0, 0};             // the signals that dump core leave none in the working directory
        setrlimit(RLIMIT_CORE, &no_core);
        PendingOutputs outputs(c.kind);
        write_text(outputs.add((run.dir / "a.bmp").string()), std::string(100000, 'a'));
        write_text(outputs.add((run.dir / "b.png").string()), "beta");
        say(to_parent, "pending");
        for (;;) pause();
    });
    ASSERT_EQ(child.read_line(), "pending");
    EXPECT_EQ(testing::directory_listing(run.dir).size(), unnamed ? 1u : 3u);
    child.signal(c.signal_number);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(contents(run.dir / "a.bmp"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalWhilePending,
    ::testing::Values(SignalCase{Temporaries::unnamed_where_supported, SIGTERM, "Term"},
                      SignalCase{Temporaries::named, SIGTERM, "Term"}, SignalCase{Temporaries::named, SIGINT, "Int"},
                      SignalCase{Temporaries::named, SIGHUP, "Hup"}, SignalCase{Temporaries::named, SIGPIPE, "Pipe"},
                      SignalCase{Temporaries::named, SIGUSR1, "Usr1"}, SignalCase{Temporaries::named, SIGUSR2, "Usr2"},
                      SignalCase{Temporaries::named, SIGALRM, "Alrm"}, SignalCase{Temporaries::named, SIGQUIT, "Quit"},
                      SignalCase{Temporaries::named, SIGXCPU, "Xcpu"}, SignalCase{Temporaries::named, SIGVTALRM, "Vtalrm"},
                      SignalCase{Temporaries::named, SIGPROF, "Prof"}, SignalCase{Temporaries::named, SIGPOLL, "Poll"},
                      SignalCase{Temporaries::named, SIGPWR, "Pwr"}, SignalCase{Temporaries::named, SIGABRT, "Abrt"},
                      SignalCase{Temporaries::named, SIGRTMIN, "Rtmin"},
                      SignalCase{Temporaries::named, SIGRTMAX, "Rtmax"}),
    [](const ::testing::TestParamInfo<SignalCase>& test_info) {
        return kind_name(test_info.param.kind) + test_info.param.signal_name;
    });

// The files of a group of records waiting to be put in place, three each
// and named, are all pending at once, and a signal still removes every one.
TEST(SignalHandling, RemovesEveryFileOfAGroupPendingAtOnce) {
    constexpr int records = 33;
    const OpenDirectory run;
    Child child([&](int to_parent) {
        std::signal(SIGTERM, SIG_DFL);
        std::vector<std::unique_ptr<PendingOutputs>> group;
        for (int r = 0; r < records; ++r) {
            group.push_back(std::make_unique<PendingOutputs>(Temporaries::named));
            for (const char* extension : {".bmp", ".npy", ".bedgraph"})
                write_text(group.back()->add((run.dir / ("r" + std::to_string(r) + extension)).string()), "x");
            group.back()->write_back();
        }
        say(to_parent, "pending");
        for (;;) pause();
    });
    ASSERT_EQ(child.read_line(), "pending");
    EXPECT_EQ(testing::directory_listing(run.dir).size(), 3u * records);
    child.signal(SIGTERM);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{});
}

// A signal ignored when the run began (nohup) stays ignored, and a handler
// someone else installed (a sanitizer's) stays in charge: the cleanup takes
// only signals left to their default action.
TEST(SignalHandling, LeavesIgnoredSignalsAndOthersHandlersAlone) {
    const OpenDirectory run;
    Child child([&](int to_parent) {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGUSR1, [](int) {
            constexpr char line[] = "own handler\n";
            if (write(STDOUT_FILENO, line, sizeof line - 1) < 0) _exit(123);
        });
        if (dup2(to_parent, STDOUT_FILENO) < 0) _exit(124);
        PendingOutputs outputs(Temporaries::named);
        write_text(outputs.add((run.dir / "a.bmp").string()), "alpha");
        raise(SIGHUP);
        raise(SIGUSR1);
        outputs.commit();
        say(to_parent, "committed");
    });
    EXPECT_EQ(child.read_line(), "own handler");
    EXPECT_EQ(child.read_line(), "committed");
    EXPECT_TRUE(exited_normally(child.wait()));
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
}

// Runs writing the same three files at the same moment each put their set
// in place whole: whichever run came last, all three files are its own.
TEST(ConcurrentSets, AreCommittedOneAfterTheOther) {
    constexpr int runs = 16;
    constexpr int rounds = 40;
    const OpenDirectory run;
    const std::vector<std::string> targets = {(run.dir / "a.png").string(), (run.dir / "a.npy").string(),
                                              (run.dir / "a.bedgraph").string()};
    for (int round = 0; round < rounds; ++round) {
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (int r = 0; r < runs; ++r) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(start[1]);
                char byte;
                if (read(start[0], &byte, 1) != 0) _exit(124);  // every run starts as the parent lets go
                PendingOutputs outputs(r % 2 == 0 ? Temporaries::named : Temporaries::unnamed_where_supported);
                for (const std::string& target : targets) write_text(outputs.add(target), "run " + std::to_string(r));
                outputs.commit();
                _exit(0);
            }
            children.push_back(pid);
        }
        close(start[0]);
        close(start[1]);
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(exited_normally(status));
        }
        const std::string image = contents(targets[0]);
        EXPECT_EQ(contents(targets[1]), image) << "round " << round;
        EXPECT_EQ(contents(targets[2]), image) << "round " << round;
        EXPECT_EQ(testing::directory_listing(run.dir).size(), 3u);
    }
}

struct FileSizeCase {
    const char* name;
    Temporaries kind;
    std::size_t second_bytes;  // beyond the limit: refused at commit while buffered, else while written
};

class FileSizeLimit : public ::testing::TestWithParam<FileSizeCase> {};

// A limit on file size is a write error of the file that crosses it (exit
// status 0 here: the child was not killed by SIGXFSZ), and neither output
// appears.
TEST_P(FileSizeLimit, IsAWriteErrorAndNeitherOutputAppears) {
    const FileSizeCase& c = GetParam();
    const OpenDirectory run;
    testing::write_file(run.dir / "a.bmp", "earlier");
    const std::string second = (run.dir / "b.png").string();
    Child child([&](int to_parent) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        say(to_parent, outcome_of([&] {
                PendingOutputs outputs(c.kind);
                write_text(outputs.add((run.dir / "a.bmp").string()), std::string(900, 'a'));
                write_text(outputs.add(second), std::string(c.second_bytes, 'b'));
                outputs.commit();
            }));
    });
    EXPECT_EQ(child.read_line(), second + " write error.");
    EXPECT_TRUE(exited_normally(child.wait()));
    EXPECT_EQ(testing::directory_listing(run.dir), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(contents(run.dir / "a.bmp"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimit,
    ::testing::Values(FileSizeCase{"UnnamedAtCommit", Temporaries::unnamed_where_supported, 5000},
                      FileSizeCase{"UnnamedWhileWriting", Temporaries::unnamed_where_supported, 300000},
                      FileSizeCase{"NamedAtCommit", Temporaries::named, 5000},
                      FileSizeCase{"NamedWhileWriting", Temporaries::named, 300000}),
    [](const ::testing::TestParamInfo<FileSizeCase>& test_info) { return std::string(test_info.param.name); });

struct RefusedCase {
    const char* name;
    void (*prepare)(const fs::path& dir);  // as root, before the unprivileged child runs
    std::vector<std::string> listing;      // the directory before and after
};

class UnprivilegedRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(UnprivilegedRefusal, IsAnOpenErrorAndChangesNothing) {
    const RefusedCase& c = GetParam();
    const OpenDirectory run;
    c.prepare(run.dir);
    const std::string target = (run.dir / "a.bmp").string();
    Child child(
        [&](int to_parent) {
            say(to_parent, outcome_of([&] {
                    PendingOutputs outputs;
                    write_text(outputs.add(target), "alpha");
                    outputs.commit();
                }));
        },
        true);
    const std::string outcome = child.read_line();
    const int status = child.wait();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(outcome, target + " open error.");
    EXPECT_TRUE(exited_normally(status));
    EXPECT_EQ(testing::directory_listing(run.dir), c.listing);
    if (!c.listing.empty()) {
        EXPECT_EQ(contents(run.dir / "a.bmp"), "earlier");
    }
}

void read_only_target(const fs::path& dir) {
    testing::write_file(dir / "a.bmp", "earlier");
    fs::permissions(dir / "a.bmp", static_cast<fs::perms>(0444));
}

void read_only_directory(const fs::path& dir) { fs::permissions(dir, static_cast<fs::perms>(0555)); }

INSTANTIATE_TEST_SUITE_P(Cases, UnprivilegedRefusal,
                         ::testing::Values(RefusedCase{"ReadOnlyTarget", read_only_target, {"a.bmp"}},
                                           RefusedCase{"ReadOnlyDirectory", read_only_directory, {}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

}  // namespace
}  // namespace dnaspec
