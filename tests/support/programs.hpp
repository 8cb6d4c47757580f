#pragma once
// The opening every test of the whole programs shares: the two programs as
// this build made them, each as a program under test with the positional
// values most tests draw with, and what tells a run the unprivileged user
// could not start. Header only: FT_SPECTROGRAM_PATH and AR_SPECTROGRAM_PATH
// are given to each test by add_spectrogram_test, not to the support library.

#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace dnaspec::testing {

inline const std::string ft_program = FT_SPECTROGRAM_PATH;
inline const std::string ar_program = AR_SPECTROGRAM_PATH;

// The Fourier program with arguments after the sequence file.
inline ProgramUnderTest ft(std::vector<std::string> arguments = {"128"}) {
    return {ft_program, std::move(arguments), "ft"};
}

// The autoregressive program with arguments after the sequence file.
inline ProgramUnderTest ar(std::vector<std::string> arguments = {"100", "8"}) {
    return {ar_program, std::move(arguments), "ar"};
}

// Both programs, for ::testing::ValuesIn.
inline const std::vector<ProgramUnderTest> both_programs = {ft(), ar()};

// The program's own name, as it shows it in its messages: "ft_spectrogram".
inline std::string program_name(const ProgramUnderTest& program) { return program.name + "_spectrogram"; }

// The image a positional run derives from a sequence file named stem plus an
// extension: "seq_ft_128_1.bmp".
inline std::string positional_image(const ProgramUnderTest& program, const std::string& stem) {
    std::string name = stem + "_" + program.name;
    for (const std::string& argument : program.arguments) name += "_" + argument;
    return name + "_1.bmp";
}

// AddressSanitizer reserves terabytes of address space at start-up and its
// leak checker starts a thread at exit: a program built with it cannot run
// under an address-space or a process limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
inline constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool address_sanitizer = false;
#endif

// The child could not become the unprivileged user (125) or that user could
// not execute the program (127: a build tree inside a private directory).
inline bool could_not_start(const ProcessResult& result) {
    return result.exit_status == 127 || result.exit_status == 125;
}

}  // namespace dnaspec::testing
