#pragma once
// Where a file format's bytes go: a file being written, or a string in memory.
// Writers put their fields through a sink and know nothing of files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dnaspec {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    void write(std::string_view text) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
};

// Collects everything written into bytes.
class StringSink final : public ByteSink {
public:
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override { bytes_.append(bytes.begin(), bytes.end()); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace dnaspec
