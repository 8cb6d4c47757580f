// One record read as the programs read it (read_record, no buffer limit), with
// nothing drawn: the time of reading alone, and the peak memory it needs.
//   read_bench FILE [ENTRY]
// Prints the record's name, its positions, a sum of its codes (so that the
// reading cannot be left out) and the process's peak resident size.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

#include "base/run_failure.hpp"
#include "input/sequence_reader.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: read_bench FILE [ENTRY]\n");
        return 1;
    }
    const long long entry = argc == 3 ? std::atoll(argv[2]) : 1;
    try {
        const dnaspec::SequenceRecord record = dnaspec::read_record(argv[1], entry, dnaspec::unlimited_capacity);
        unsigned long long sum = 0;
        for (const dnaspec::NucleotideCode code : record.bases) sum += code;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%s: %zu positions, code sum %llu, peak %ld KiB\n", record.name.c_str(), record.bases.size(), sum,
                    usage.ru_maxrss);
    } catch (const dnaspec::RunFailure&) {
        std::fprintf(stderr, "read_bench: the record could not be read\n");
        return 1;
    }
    return 0;
}
