#pragma once
// One gzip member at a time through the inflate library the build chose
// (ISA-L where it was found, else zlib), which checks the member's header,
// its CRC-32 and its length.

#include <cstddef>
#include <memory>
#include <string_view>

namespace dnaspec {

enum class InflateStep { going, member_end, damaged };

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Starts the next member.
    void start_member();

    // Inflates from [in, in + in_bytes) into [out, out + room): advances in
    // and in_bytes past what it took and adds what it wrote to written. At a
    // member's end in may move back, before this call's input, over bytes the
    // library had read ahead.
    InflateStep step(const char*& in, std::size_t& in_bytes, char* out, std::size_t room, std::size_t& written);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Which inflate library the build reads gzip through ("ISA-L" or "zlib").
std::string_view inflate_library();

}  // namespace dnaspec
