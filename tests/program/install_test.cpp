// Installs the build tree into a scratch prefix, as a packager would, and
// checks that the programs and their manual pages land where users look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ScratchDir;

const std::vector<std::string> program_names = {"ft_spectrogram", "ar_spectrogram"};

std::string text_of(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The executable named program in a directory of PATH, like a shell finds it.
std::optional<fs::path> find_in_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream directories(path);
    for (std::string directory; std::getline(directories, directory, ':');) {
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

TEST(Install, ProgramsAndManualPagesLandUnderThePrefix) {
    const fs::path bindir = INSTALL_BINDIR;
    const fs::path mandir = INSTALL_MANDIR;
    // An absolute destination would ignore the prefix and write into the system.
    if (bindir.is_absolute() || mandir.is_absolute())
        GTEST_SKIP() << "this build installs to absolute directories " << bindir << " and " << mandir;
    ::unsetenv("DESTDIR");

    const ScratchDir prefix;
    const ProcessResult install = testing::run_program(
        CMAKE_COMMAND, {"--install", CMAKE_BINARY_DIR, "--prefix", prefix.path().string()}, prefix.path());
    ASSERT_EQ(install.exit_status, 0) << install.out << install.err;

    for (const std::string& name : program_names) {
        SCOPED_TRACE(name);
        const fs::path program = prefix.path() / bindir / name;
        ASSERT_TRUE(fs::is_regular_file(program));
        EXPECT_EQ(access(program.c_str(), X_OK), 0);
        const ProcessResult version = testing::run_program(program.string(), {"--version"}, prefix.path());
        EXPECT_EQ(version.out, name + " " SPECTROGRAM_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.exit_status, 0);

        const fs::path page = prefix.path() / mandir / "man1" / (name + ".1");
        ASSERT_TRUE(fs::is_regular_file(page));
        EXPECT_EQ(testing::read_file(page), testing::read_file(fs::path(MAN_PAGE_DIR) / (name + ".1")));
    }
}

// A program and the arguments that make it print its messages.
struct PageCase {
    std::string name;
    std::string program;
    std::vector<std::string> usage_args;  // a wrong number of arguments
    std::vector<std::string> run_args;    // a run on absent.txt
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class ManualPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManualPages, TitleLineNamesTheProgramAndItsVersion) {
    const std::string& name = GetParam().name;
    const std::string title = first_line(text_of(fs::path(MAN_PAGE_DIR) / (name + ".1")));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(title.rfind(".TH " + upper + " 1 ", 0), 0u) << title;
    EXPECT_NE(title.find("\"" + name + " " SPECTROGRAM_VERSION "\""), std::string::npos) << title;
}

// text with its first from replaced by to; unchanged (and so caught by the
// caller's comparison) when from does not occur.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string manual_page(const std::string& name) { return (fs::path(MAN_PAGE_DIR) / (name + ".1")).string(); }

TEST_P(ManualPages, FormatWithoutWarnings) {
    const std::optional<fs::path> groff = find_in_path("groff");
    if (!groff) GTEST_SKIP() << "groff is not installed";
    const ScratchDir dir;
    const ProcessResult lint =
        testing::run_program(groff->string(), {"-man", "-ww", "-z", manual_page(GetParam().name)}, dir.path());
    EXPECT_EQ(lint.err, "");
    EXPECT_EQ(lint.exit_status, 0);
}

// The messages a program really prints appear word for word in its manual.
TEST_P(ManualPages, QuoteTheMessagesTheProgramsPrint) {
    const std::optional<fs::path> groff = find_in_path("groff");
    if (!groff) GTEST_SKIP() << "groff is not installed";
    const PageCase& c = GetParam();
    const ScratchDir dir;
    std::vector<std::string> messages;
    // The usage line starts with the program as invoked, which the manual calls <program>.
    const std::string usage = testing::run_program(c.program, c.usage_args, dir.path()).out;
    ASSERT_EQ(usage.rfind(c.program, 0), 0u) << usage;
    messages.push_back("<program>" + usage.substr(c.program.size()));
    messages.push_back(testing::run_program(c.program, c.run_args, dir.path()).out);
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(100, 256, 0));
    messages.push_back(testing::run_program(c.program, c.run_args, dir.path()).out);
    // Messages that name a value: the manual writes the placeholder instead.
    std::vector<std::string> run_args = c.run_args;
    run_args[0] = ".";
    messages.push_back(replaced(testing::run_program(c.program, run_args, dir.path()).out, "'.'", "'<input_file>'"));
    testing::write_file(dir / "seq.txt", ">two bases\nAC\n");
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(1, 256, 0));
    run_args[0] = "seq.txt";
    messages.push_back(
        replaced(testing::run_program(c.program, run_args, dir.path()).out, "than 1 bases", "than N bases"));
    if (c.name == "ar_spectrogram")
        messages.push_back(testing::run_program(c.program, {"seq.txt", "0", "4"}, dir.path()).out);

    // Wide lines, so that no message is broken over two.
    const ProcessResult text = testing::run_program(
        groff->string(), {"-man", "-Tascii", "-P-cbou", "-rLL=400n", manual_page(c.name)}, dir.path());
    ASSERT_EQ(text.exit_status, 0);
    for (const std::string& message : messages) {
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(message.back(), '\n');
        const std::string line = message.substr(0, message.size() - 1);
        EXPECT_NE(text.out.find("       " + line + "\n"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPages,
    ::testing::Values(PageCase{"ft_spectrogram", FT_SPECTROGRAM_PATH, {"absent.txt"}, {"absent.txt", "32"}},
                      PageCase{"ar_spectrogram", AR_SPECTROGRAM_PATH, {"absent.txt", "32"}, {"absent.txt", "32", "4"}}),
    [](const ::testing::TestParamInfo<PageCase>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace dnaspec
