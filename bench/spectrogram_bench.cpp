// Times both programs on seeded synthetic records of 2 kbp to 50 Mbp and on
// the example genome, beside the full evaluation where its cube fits in
// memory, and checks that the two give the same image.
//   spectrogram_bench <bin dir> <example genome> [sizes in bases ...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The time and peak are filled in for a failed run too, so ok must be read first; it is true only
// after a normal exit with status 0.
struct Measurement {
    bool ok = false;
    double seconds = 0;
    long peak_kib = 0;
};

// Runs argv in cwd with its output discarded; wall time and peak resident memory.
Measurement measure(const std::vector<std::string>& argv, const fs::path& cwd) {
    std::vector<char*> args;
    // execv wants writable char pointers. They point into this copy, which must not change size
    // once they are taken.
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child changes directory, so the parent's relative paths keep their meaning.
        // _exit leaves without running the exit handlers inherited from the parent.
        if (chdir(cwd.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) _exit(126);
        // There is no PATH search, and the directory has already changed, so args[0] must be an
        // absolute path. execv returns only on failure.
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
    // all children waited for so far.
    wait4(pid, &status, 0, &usage);
    Measurement m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_kib = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

void write_synthetic(const fs::path& path, long long bases, unsigned seed) {
    std::mt19937_64 random(seed);
    std::ofstream out(path);
    out << ">synthetic record of " << bases << " bases, seed " << seed << "\n";
    std::string line;
    const char letters[] = "ACGT";
    for (long long i = 0; i < bases; ++i) {
        // Stretches with a codon bias, so the pictures hold a band as genes do.
        const bool coding = (i / 20000) % 2 == 1 && i % 3 == 0 && random() % 2 == 0;
        // In the odd stretches, starting with bases 20000 to 39999, every third base is G with
        // probability 1/2 + 1/2 * 1/4 = 0.625 instead of 0.25. A record of 2000 bases has no such
        // stretch.
        line += coding ? 'G' : letters[random() % 4];
        // The second test writes out a short last line: 2000 bases make 28 lines of 70 and one of
        // 40.
        if (line.size() == 70 || i + 1 == bases) {
            out << line << '\n';
            line.clear();
        }
    }
}

std::vector<char> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long long physical_memory_bytes() { return static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <bin dir> <example genome> [sizes ...]\n", argv[0]);
        return 2;
    }
    // Made absolute because the children run in other directories and the links to the record are
    // resolved from there.
    const fs::path bin = fs::absolute(argv[1]);
    const fs::path example = fs::absolute(argv[2]);
    std::vector<long long> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty()) sizes = {2000, 100000, 1000000, 10000000, 50000000};

    // The process id keeps simultaneous benchmarks apart, and the two subdirectories keep images
    // of the same name from overwriting each other.
    const fs::path work = fs::temp_directory_path() / ("spectrogram-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "sampled");
    fs::create_directories(work / "full");

    struct Record {
        std::string name;
        fs::path file;
        long long bases;
    };
    std::vector<Record> records;
    records.push_back({"lambda (example)", example, 48502});
    for (const long long n : sizes) {
        const fs::path file = work / ("synthetic_" + std::to_string(n) + ".fna");
        // The fixed seed gives the same record on each run, so timings can be compared.
        write_synthetic(file, n, 20261222);
        records.push_back({std::to_string(n) + " bp", file, n});
    }

    constexpr int frequency_points = 256;
    constexpr int display_columns = 2000;
    std::printf("%-18s %-4s %10s %10s %12s %12s %9s  %s\n", "record", "prog", "time s", "peak MiB", "full time s",
                "full MiB", "speed-up", "image");
    for (const Record& record : records) {
        const long long buffer = record.bases + 1000;
        for (const char* dir : {"sampled", "full"}) {
            std::ofstream parameters(work / dir / "parameters1.txt");
            parameters << "bench\n\n\n\n\n\n" << buffer << "\n" << frequency_points << "\n" << display_columns << "\n";
            // create_symlink throws if the name exists, so the previous record's link goes first.
            // The constant name seq.fna also keeps the image names constant.
            fs::remove(work / dir / "seq.fna");
            fs::create_symlink(record.file, work / dir / "seq.fna");
        }
        for (const bool ar : {false, true}) {
            const std::vector<std::string> program_args =
                ar ? std::vector<std::string>{"seq.fna", "128", "10"} : std::vector<std::string>{"seq.fna", "128"};
            std::vector<std::string> sampled_cmd = {(bin / (ar ? "ar_spectrogram" : "ft_spectrogram")).string()};
            sampled_cmd.insert(sampled_cmd.end(), program_args.begin(), program_args.end());
            const Measurement sampled = measure(sampled_cmd, work / "sampled");

            // The full cube holds 5 planes of 256 rows and one column per base.
            const long long cube_bytes =
                5LL * frequency_points * std::max<long long>(record.bases, display_columns) * 4;
            Measurement full;
            std::string image = "-";
            // At 1 Mbp the cube takes 5 * 256 * 1000000 * 4 bytes, about 5.1 GB, so the full run
            // needs a machine with more than about 10.2 GB.
            const bool fits = cube_bytes + buffer < physical_memory_bytes() / 2;
            if (fits) {
                std::vector<std::string> full_cmd = {(bin / "spectrogram_reference").string(), ar ? "ar" : "ft"};
                full_cmd.insert(full_cmd.end(), program_args.begin(), program_args.end());
                full = measure(full_cmd, work / "full");
                // These names repeat the window and order given in program_args, so the two must
                // change together.
                const std::string name = ar ? "seq_ar_128_10_1.bmp" : "seq_ft_128_1.bmp";
                // Compared byte by byte now, since the next record's runs use the same file names.
                image = contents(work / "sampled" / name) == contents(work / "full" / name) ? "identical" : "DIFFERENT";
            }
            std::printf("%-18s %-4s %10.3f %10.1f", record.name.c_str(), ar ? "ar" : "ft", sampled.seconds,
                        static_cast<double>(sampled.peak_kib) / 1024.0);
            if (fits)
                std::printf(" %12.3f %12.1f %8.1fx  %s\n", full.seconds, static_cast<double>(full.peak_kib) / 1024.0,
                            full.seconds / sampled.seconds, image.c_str());
            else
                std::printf(" %12s %12s %9s  %s\n", "(no room)", "-", "-", "-");
            // full.ok stays false when the full run was skipped, so it counts only if fits is
            // true.
            if (!sampled.ok || (fits && !full.ok)) std::printf("  a run failed\n");
            std::fflush(stdout);
        }
    }
    // remove_all deletes the links themselves and does not follow them, so the example genome
    // stays in place.
    fs::remove_all(work);
    return 0;
}
