#pragma once
// Shared by the fuzz targets: a scratch directory for the files a target
// writes, and the check that turns a broken invariant into a crash, which is
// what libFuzzer records as a finding.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "program/messages.hpp"

namespace dnaspec::fuzz {

// Stops the run with a message; libFuzzer saves the input that got here.
[[noreturn]] inline void broken(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                                                               \
    do {                                                                                                          \
        if (!(condition)) ::dnaspec::fuzz::broken(__FILE__, __LINE__, std::string(#condition) + " -- " + (what)); \
    } while (false)

// The text a failure shows the user (the usage line of the Fourier program).
inline std::string message_of(const RunFailure& failure) {
    return failure_text(failure.failure,
                        {"ft_spectrogram", "ft_spectrogram", "  input_file  window_length  [seq_offset]  [entry]"});
}

inline std::filesystem::path make_scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dnaspec-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

const std::filesystem::path& scratch_dir();

inline void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
}

// One directory per process under $TMPDIR (or /tmp), removed with its
// contents at exit; run_fuzzers.sh also points TMPDIR into its own scratch
// directory, so a process that dies leaves nothing behind after the script.
inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = make_scratch_dir();
    // Registered once dir is complete, so it runs before dir is destroyed.
    [[maybe_unused]] static const int registered = std::atexit(remove_scratch_dir);
    return dir;
}

// Entries of the scratch directory, to check that a run left exactly what it should.
inline int scratch_entries() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch_dir())) ++n;
    return n;
}

inline void write_bytes(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

// The bytes as one gzip member, as gzip(1) writes it.
inline std::vector<unsigned char> gzip_bytes(const unsigned char* data, std::size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(size)) + 32);
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The lines of a file of these bytes, without their ends: a line ends at
// LF, at CRLF or at a lone CR, and a UTF-8 byte-order mark opening the file
// belongs to no line.
inline std::vector<std::string> whole_lines(const unsigned char* data, std::size_t size) {
    std::vector<std::string> lines;
    std::size_t at = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        lines.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ++end;
        at = end + 1;
    }
    return lines;
}

inline bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace dnaspec::fuzz
