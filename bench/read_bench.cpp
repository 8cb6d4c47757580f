// One record read as the programs read it (read_record, no buffer limit), with
// nothing drawn: the time of reading alone, and the peak memory it needs.
//   read_bench FILE [ENTRY]
// Prints the record's name, its positions, its first and last codes and the
// process's peak resident size.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

#include "base/run_failure.hpp"
#include "input/chosen_record.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: read_bench FILE [ENTRY]\n");
        return 1;
    }
    const long long entry = argc == 3 ? std::atoll(argv[2]) : 1;
    try {
        const dnaspec::SequenceRecord record = dnaspec::read_record(argv[1], entry, dnaspec::unlimited_capacity);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const bool empty = record.bases.empty();
        std::printf("%s: %zu positions, first code %d, last code %d, peak %ld KiB\n", record.name.c_str(),
                    record.bases.size(), empty ? -1 : record.bases.front(), empty ? -1 : record.bases.back(),
                    usage.ru_maxrss);
    } catch (const dnaspec::RunFailure&) {
        std::fprintf(stderr, "read_bench: the record could not be read\n");
        return 1;
    }
    return 0;
}
