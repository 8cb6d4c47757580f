// The input is a command line: tokens separated by NUL bytes, at most 16.
// Parsing either gives options, or a text to print, or fails with an option
// error (one line, named); whatever it accepts obeys the option rules: a
// token that reads as a negative integer before "--" stays a positional
// value, and every token after "--" is positional as it stands.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "program/messages.hpp"
#include "cli/options.hpp"
#include "base/run_failure.hpp"
#include "ft/ft_analysis.hpp"
#include "ft/ft_program.hpp"
#include "fuzz_support.hpp"

namespace {

bool negative_integer(const std::string& token) {
    return token.size() > 1 && token[0] == '-' &&
           std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dnaspec;
    std::vector<std::string> tokens = {"ft_spectrogram"};
    std::string current;
    for (std::size_t i = 0; i < size && tokens.size() < 17; ++i) {
        if (data[i] == 0) {
            tokens.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && tokens.size() < 17) tokens.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& token : tokens) argv.push_back(token.c_str());

    try {
        const ParsedCommandLine parsed =
            parse_command_line(ft_program.command_line, static_cast<int>(argv.size()), argv.data());
        if (parsed.print) {
            FUZZ_CHECK(!parsed.print->empty(), "an empty text to print");
            return 0;
        }
        const std::vector<std::string>& positional = parsed.options.positional;
        const auto marker = std::find(tokens.begin() + 1, tokens.end(), std::string("--"));
        for (auto t = tokens.begin() + 1; t != marker; ++t)
            if (negative_integer(*t) && (t == tokens.begin() + 1 || (*(t - 1))[0] != '-'))
                FUZZ_CHECK(std::find(positional.begin(), positional.end(), *t) != positional.end(),
                           "the negative integer '" + *t + "' is not a positional value");
        if (marker != tokens.end()) {
            const std::vector<std::string> after(marker + 1, tokens.end());
            FUZZ_CHECK(positional.size() >= after.size() &&
                           std::equal(after.begin(), after.end(),
                                      positional.end() - static_cast<std::ptrdiff_t>(after.size())),
                       "the tokens after '--' are not the last positional values");
        }
        FUZZ_CHECK(parsed.options.scale.range_db > 0.0, "a range of no dB was accepted");
    } catch (const RunFailure& failure) {
        const auto* option = std::get_if<failure::Option>(&failure.failure);
        FUZZ_CHECK(option != nullptr, "parsing failed with a failure that is not an option error");
        const std::string text = failure_text(failure.failure, {"ft_spectrogram", "ft_spectrogram", ""});
        FUZZ_CHECK(text.find('\n') == text.size() - 1, "an option error of more than one line");
    }
    return 0;
}
