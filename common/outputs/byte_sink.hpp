#pragma once
// Where a file format's bytes go: a file being written, or a string in memory.
// Writers put their fields through a sink and know nothing of files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/run_failure.hpp"

namespace dnaspec {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends bytes. Throws this destination's failure (see fail) when they
    // cannot be kept; the destination is then unusable.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    void write(std::string_view text) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // Throws the failure of this destination, for a writer whose own encoder
    // failed part way: a file's OutputWrite failure, memory's for a string.
    [[noreturn]] virtual void fail() const = 0;
};

// A destination whose bytes already written can be written again: for a
// format whose header holds sizes and offsets known only at its end.
class PatchableSink : public ByteSink {
public:
    // The bytes written so far.
    virtual std::uint64_t size() const = 0;
    // Replaces the bytes at offset (all of them already written) with bytes.
    // Throws as write does.
    virtual void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// Little-endian fields, as the binary formats store them.
inline void put_u16le(ByteSink& sink, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    sink.write(bytes);
}

inline void put_u32le(ByteSink& sink, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    sink.write(bytes);
}

// Collects everything written into bytes; running out of memory (std::bad_alloc)
// is its only failure.
class StringSink final : public PatchableSink {
public:
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::uint64_t size() const override { return bytes_.size(); }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), reinterpret_cast<const char*>(bytes.data()),
                       bytes.size());
    }
    [[noreturn]] void fail() const override { fail_memory(); }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }  // leaves the sink empty

private:
    std::string bytes_;
};

}  // namespace dnaspec
