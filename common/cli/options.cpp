#include "cli/options.hpp"

#include <algorithm>
#include <memory>
#include <cctype>
#include <set>
#include <string_view>

#include <CLI/CLI.hpp>

#include "base/run_failure.hpp"
#include "cli/option_checks.hpp"
#include "cli/option_choices.hpp"
#include "cli/option_table.hpp"

namespace dnaspec {
namespace {

// Lets an argument such as -500 through as a number rather than an option. Only digits may follow
// the sign, so "-" alone, "-1.5" and "-5x" are not matched.
bool reads_as_negative_integer(const std::string& token) {
    return token.size() > 1 && token[0] == '-' &&
           std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Applied to the tokens the parser left over, to tell a mistyped option from a positional
// argument. A lone "-" is too short to count as an option.
bool looks_like_option(const std::string& token) {
    return token.size() > 1 && token[0] == '-' && !reads_as_negative_integer(token);
}

// The help text's first line is the usage line the positional form prints,
// then the description, then the options.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}
    // Empty because make_usage already prints the description below the usage line; returning it
    // here as well would show it twice.
    std::string make_description(const CLI::App*) const override { return ""; }
    // The usage string is given at construction and the name argument is ignored, so the line does
    // not depend on how the program was called.
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "Usage: " + usage_ + " [options]\n\n" + app->get_description() + "\n";
    }

private:
    std::string usage_;
};

}  // namespace

ParsedCommandLine parse_command_line(const ProgramCommandLine& program, int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    const std::string path = argc > 0 ? argv[0] : program.name;

    CLI::App app(description_of(program), program.name);
    // --help names the program as the user knows it, not the path it was run by.
    app.formatter(std::make_shared<HelpFormatter>(program.name + std::string(program.usage_arguments)));
    app.allow_extras();
    // An option given twice takes its last value, as command lines usually do.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("-V,--version", std::string(program.name) + " " SPECTROGRAM_VERSION);
    std::vector<std::string> positional;
    app.add_option("arguments", positional)->expected(0, -1)->group("");
    // CLI11 keeps a reference to each value and flag.
    const std::size_t option_count = option_table().size();
    std::vector<std::string> values(option_count);
    std::vector<std::vector<std::string>> kept(option_count);  // those of options keeping several
    const std::unique_ptr<bool[]> flags = std::make_unique<bool[]>(option_count);
    std::vector<CLI::Option*> table(option_count);
    std::set<std::string> value_names;
    for (std::size_t i = 0; i < option_count; ++i) {
        const OptionEntry& entry = option_table()[i];
        if (entry.value == nullptr) {
            table[i] = app.add_flag(entry.names, flags[i], entry.help);
            continue;
        }
        if (entry.values == OptionValues::last) {
            table[i] = app.add_option(entry.names, values[i], entry.help);
        } else {
            table[i] = app.add_option(entry.names, kept[i], entry.help)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            // One value each time it is given, the next token a positional
            // argument (and --help shows no "...").
            if (entry.values == OptionValues::each) table[i]->expected(1)->allow_extra_args(false);
        }
        table[i]->type_name(entry.value);
        if (entry.shown_default != nullptr) table[i]->default_str(entry.shown_default);
        for (const std::string& name : table[i]->get_lnames()) value_names.insert("--" + name);
        for (const std::string& name : table[i]->get_snames()) value_names.insert("-" + name);
    }

    // The options end at "--": what follows is positional, whatever it reads like.
    int option_end = 1;
    while (option_end < argc && std::string(argv[option_end]) != "--") ++option_end;
    // A value option at the end of the options has nothing to take.
    if (option_end > 1 && value_names.count(argv[option_end - 1]) != 0)
        fail_option("option '" + std::string(argv[option_end - 1]) + "' needs a value");
    for (int i = 1; i < option_end; ++i) {
        const std::string token = argv[i];
        if (!token.empty() && token.back() == '=' && value_names.count(token.substr(0, token.size() - 1)) != 0)
            fail_option("option '" + token.substr(0, token.size() - 1) + "' needs a value");
    }

    // A value of --limits may begin with '-' (-20:-5), which would read as an
    // option: it is handed over joined to its name, as --limits=-20:-5.
    std::vector<std::string> joined;
    for (int i = 0; i < option_end; ++i) {
        if (i + 1 < option_end && std::string_view(argv[i]) == "--limits") {
            joined.push_back(std::string("--limits=") + argv[++i]);
            continue;
        }
        joined.emplace_back(argv[i]);
    }
    std::vector<const char*> joined_argv;
    for (const std::string& token : joined) joined_argv.push_back(token.c_str());

    try {
        app.parse(static_cast<int>(joined_argv.size()), joined_argv.data());
    } catch (const CLI::CallForHelp&) {
        parsed.print = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        parsed.print = std::string(version.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        fail_option(error.what());
    }
    for (const std::string& extra : app.remaining())
        if (looks_like_option(extra)) fail_option("unknown option '" + extra + "'");
    options.positional = positional;
    for (const std::string& extra : app.remaining()) options.positional.push_back(extra);
    for (int i = option_end + 1; i < argc; ++i) options.positional.emplace_back(argv[i]);
    GivenOptions given;
    for (std::size_t i = 0; i < option_count; ++i) {
        if (table[i]->count() == 0) continue;
        const std::string name = long_name(option_table()[i].names);
        if (option_table()[i].values == OptionValues::last) given.add(name, values[i]);
        for (const std::string& value : kept[i]) given.add(name, value);
    }
    options.any_option = !given.empty();
    check_options(program, given, options);
    // The program by its own name, as a user repeats the command, so that
    // what an output says does not depend on where the program lies.
    options.command.emplace_back(program.name);
    for (int i = 1; i < argc; ++i) options.command.emplace_back(argv[i]);
    return parsed;
}

// These give back the spelling that the command line accepts for each value, taken from the same
// arrays that parse it.
const char* option_name(ColumnSummary summary) { return key_of(summary, summaries); }
const char* option_name(Taper taper) { return key_of(taper, tapers); }
const char* option_name(ScaleKind kind) { return key_of(kind, scales); }

}  // namespace dnaspec
