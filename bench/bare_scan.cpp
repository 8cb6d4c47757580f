// The floor a reader of sequence files is measured against: the file's bytes
// seen once and each counted by a table (the four bases, other letters, line
// ends, other bytes), with nothing parsed and nothing kept.
//   bare_scan read FILE   large reads (1 MiB) into one buffer
//   bare_scan mmap FILE   the file mapped, read in place
//   bare_scan keep FILE   large reads, and each byte's class also stored in
//                         a fresh array of the file's size: the floor of a
//                         reader that keeps a byte a base
//   bare_scan isal FILE   a gzip file inflated by ISA-L's streaming inflate
//                         into one buffer, its bytes counted the same way
//   bare_scan inflate FILE  the same inflate with no counting: ISA-L alone
//   bare_scan inflate-keep FILE  ISA-L inflating straight into one fresh
//                         array of the length the member records: the inflate
//                         and the fresh pages of a reader that keeps a byte a
//                         base, on one thread
// Prints the counts, so the work cannot be left out.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/igzip_lib.h>

namespace {

constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

constexpr std::array<std::uint8_t, 256> byte_class = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(7);
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + 32] = 5;
    for (const char* p = "ACGT"; *p != '\0'; ++p)
        table[static_cast<unsigned char>(*p)] = table[*p + 32] = static_cast<std::uint8_t>(1 + (p - "ACGT"));
    table['\n'] = table['\r'] = 6;
    return table;
}();

using Counts = std::array<std::uint64_t, 8>;

void count(const unsigned char* bytes, std::size_t size, Counts& counts) {
    // Four sets of counters, so that runs of one letter do not wait on one counter.
    std::uint64_t lanes[4][8] = {};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++lanes[0][byte_class[bytes[i]]];
        ++lanes[1][byte_class[bytes[i + 1]]];
        ++lanes[2][byte_class[bytes[i + 2]]];
        ++lanes[3][byte_class[bytes[i + 3]]];
    }
    for (; i < size; ++i) ++lanes[0][byte_class[bytes[i]]];
    for (int k = 0; k < 8; ++k) counts[k] += lanes[0][k] + lanes[1][k] + lanes[2][k] + lanes[3][k];
}

int fail(const char* what) {
    std::perror(what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_scan read|mmap|keep|isal|inflate|inflate-keep FILE\n");
        return 1;
    }
    const std::string mode = argv[1];
    const int fd = ::open(argv[2], O_RDONLY);
    if (fd < 0) return fail(argv[2]);
    Counts counts{};
    std::uint64_t total = 0;
    if (mode == "mmap") {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return fail("fstat");
        const auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) return fail("mmap");
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        count(static_cast<const unsigned char*>(mapped), size, counts);
        total = size;
    } else if (mode == "keep") {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return fail("fstat");
        // Storage had once and written once, as a record's bases are.
        auto kept = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(info.st_size));
        auto buffer = std::make_unique_for_overwrite<unsigned char[]>(buffer_bytes);
        for (ssize_t got; (got = ::read(fd, buffer.get(), buffer_bytes)) > 0;
             total += static_cast<std::uint64_t>(got)) {
            count(buffer.get(), static_cast<std::size_t>(got), counts);
            for (ssize_t i = 0; i < got; ++i) kept[total + static_cast<std::size_t>(i)] = byte_class[buffer[i]];
        }
        if (total > 0) std::printf("last class kept %d\n", kept[total - 1]);
    } else if (mode == "read") {
        auto buffer = std::make_unique_for_overwrite<unsigned char[]>(buffer_bytes);
        for (ssize_t got; (got = ::read(fd, buffer.get(), buffer_bytes)) > 0; total += static_cast<std::uint64_t>(got))
            count(buffer.get(), static_cast<std::size_t>(got), counts);
    } else if (mode == "isal" || mode == "inflate") {
        const bool counting = mode == "isal";
        auto in = std::make_unique_for_overwrite<unsigned char[]>(buffer_bytes);
        auto out = std::make_unique_for_overwrite<unsigned char[]>(buffer_bytes);
        auto state = std::make_unique<inflate_state>();
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_GZIP;
        bool ended = false;
        while (!ended) {
            const ssize_t got = ::read(fd, in.get(), buffer_bytes);
            if (got < 0) return fail("read");
            if (got == 0) break;
            state->next_in = in.get();
            state->avail_in = static_cast<std::uint32_t>(got);
            while (state->avail_in > 0 && !ended) {
                state->next_out = out.get();
                state->avail_out = static_cast<std::uint32_t>(buffer_bytes);
                if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
                    std::fprintf(stderr, "damaged gzip\n");
                    return 1;
                }
                const std::size_t made = buffer_bytes - state->avail_out;
                if (counting) count(out.get(), made, counts);
                total += made;
                // One member is enough for the floor: the files measured hold one.
                ended = state->block_state == ISAL_BLOCK_FINISH;
            }
        }
    } else if (mode == "inflate-keep") {
        struct stat info {};
        unsigned char tail[4];
        if (::fstat(fd, &info) != 0 || info.st_size < 18 || ::pread(fd, tail, 4, info.st_size - 4) != 4)
            return fail("the recorded length");
        const std::size_t size = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (std::size_t{tail[3]} << 24);
        auto kept = std::make_unique_for_overwrite<unsigned char[]>(size);
        auto in = std::make_unique_for_overwrite<unsigned char[]>(buffer_bytes);
        auto state = std::make_unique<inflate_state>();
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_GZIP;
        state->next_out = kept.get();
        state->avail_out = static_cast<std::uint32_t>(size);
        for (ssize_t got; state->block_state != ISAL_BLOCK_FINISH && (got = ::read(fd, in.get(), buffer_bytes)) > 0;) {
            state->next_in = in.get();
            state->avail_in = static_cast<std::uint32_t>(got);
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
                std::fprintf(stderr, "damaged gzip\n");
                return 1;
            }
        }
        total = size - state->avail_out;
        if (total > 0) std::printf("last byte kept %d\n", kept[total - 1]);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 1;
    }
    std::printf("%llu bytes: A %llu C %llu G %llu T %llu other letters %llu line ends %llu other %llu\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(counts[1]),
                static_cast<unsigned long long>(counts[2]), static_cast<unsigned long long>(counts[3]),
                static_cast<unsigned long long>(counts[4]), static_cast<unsigned long long>(counts[5]),
                static_cast<unsigned long long>(counts[6]), static_cast<unsigned long long>(counts[7]));
    return 0;
}
