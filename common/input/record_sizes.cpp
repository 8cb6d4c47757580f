/*
 * Reads a tab-separated list of record names and lengths into a vector, keeping the file's order.
 * The first line that breaks the form or repeats a name ends the reading through fault, so no
 * partial list is returned. An empty file gives an empty list.
 */
#include "input/record_sizes.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <unordered_set>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

[[noreturn]] void fault(const std::string& path, long long line, std::string text) {
    fail(failure::SizesFault{path, line, std::move(text)});
}

}  // namespace

std::vector<RecordSize> read_record_sizes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fault(path, 0, "cannot be opened");
    std::vector<RecordSize> sizes;
    std::unordered_set<std::string> names;
    std::string line;
    for (long long number = 1; std::getline(file, line); ++number) {
        if (line.ends_with('\r')) line.pop_back();
        const std::size_t tab = line.find('\t');
        // The length ends at a second tab or at the line's end, so further columns are ignored.
        const std::size_t length_end = std::min(line.find('\t', tab + 1), line.size());
        long long length = -1;
        if (tab != std::string::npos && tab > 0) {
            const char* first = line.data() + tab + 1;
            const char* last = line.data() + length_end;
            const auto [ptr, ec] = std::from_chars(first, last, length);
            // The number must fill its field: "12x" stops before last and is refused. A parsed
            // negative number is caught by the test below.
            if (ec != std::errc() || ptr != last || first == last) length = -1;
        }
        if (length < 0) fault(path, number, "expected a record's name, a tab and its length");
        std::string name = line.substr(0, tab);
        if (!names.insert(name).second) fault(path, number, "lists record '" + name + "' a second time");
        sizes.push_back({std::move(name), length});
    }
    // getline also stops at a plain end of file; only bad() tells a read error from it.
    if (file.bad()) fault(path, 0, "cannot be read");
    return sizes;
}

}  // namespace dnaspec
