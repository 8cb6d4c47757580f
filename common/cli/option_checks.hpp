#pragma once
// The checks of the options given, and their values turned into the run's
// Options: every value read strictly, every combination that cannot run
// refused with the Option failure naming it, before anything is read or
// written.

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "cli/program_command_line.hpp"

namespace dnaspec {

// The value of every option given, by its long name ("--rows"); "" for a
// flag. An option that keeps every value is added once for each.
class GivenOptions {
public:
    void add(std::string name, std::string value) { values_.emplace_back(std::move(name), std::move(value)); }
    // The value of name, the last where it has several.
    std::optional<std::string> operator()(const std::string& name) const {
        std::optional<std::string> found;
        for (const auto& [given, value] : values_)
            if (given == name) found = value;
        return found;
    }
    // Every value of name, in the order given.
    std::vector<std::string> all(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& [given, value] : values_)
            if (given == name) found.push_back(value);
        return found;
    }
    bool empty() const { return values_.empty(); }
    // The names of the options given, in the order given, once each.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& given : values_)
            if (std::find(found.begin(), found.end(), given.first) == found.end()) found.push_back(given.first);
        return found;
    }

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// An option value read strictly: an optional sign and digits, the whole text,
// from least to the largest 32-bit integer. Throws the Option failure naming
// option otherwise, and the allowed range where the value is out of it.
int strict_int(const std::string& text, const std::string& option,
               int least = std::numeric_limits<int>::min());

// The scale and the taper of a run that does not choose them. Summarised
// columns are painted in decibels, the way spectra are read, from windows
// whose mean is taken off before a Hann taper, which leaves no band above
// frequency 0; the positional form, and --summary sample, which draws its
// picture, keep the linear scale and the raised cosine.
ScaleKind default_scale(bool any_option, ColumnSummary summary);
Taper default_taper(bool any_option, ColumnSummary summary);

// Sets options from the options given (the positional arguments and
// any_option already set), in the order the checks are listed; an option
// not given takes the default the table shows (the scale and the taper
// those above). Throws the Option failure of
// the first check that fails.
void check_options(const ProgramCommandLine& program, const GivenOptions& given, Options& options);

}  // namespace dnaspec
