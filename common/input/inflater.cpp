/*
 * Inflates gzip members step by step through one of two interchangeable bodies, ISA-L or zlib,
 * picked when the program is built. The library's state lives in State and carries a member across
 * calls, so start_member must run before the first step of each member. Each step lends the
 * caller's buffers to the library, then turns what is left of them into the new input position and
 * the count written.
 */
#include "input/inflater.hpp"

#include <cstdint>

#if DNASPEC_INFLATE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

namespace dnaspec {

#if DNASPEC_INFLATE_ISAL
struct Inflater::State {
    inflate_state state;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {}

void Inflater::start_member() {
    isal_inflate_init(&state_->state);
    // Set after the init, which clears the flag: without it ISA-L would expect bare deflate data,
    // with no gzip header or trailer.
    state_->state.crc_flag = ISAL_GZIP;
}

InflateStep Inflater::step(const char*& in, std::size_t& in_bytes, char* out, std::size_t room, std::size_t& written) {
    inflate_state& s = state_->state;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    s.avail_in = static_cast<std::uint32_t>(in_bytes);
    s.next_out = reinterpret_cast<std::uint8_t*>(out);
    s.avail_out = static_cast<std::uint32_t>(room);
    const int code = isal_inflate(&s);
    written += room - s.avail_out;
    // At a member's end ISA-L gives back the bytes it had read ahead,
    // which may lie before this call's input (the caller keeps them).
    in = reinterpret_cast<const char*>(s.next_in);
    in_bytes = s.avail_in;
    if (code != ISAL_DECOMP_OK) return InflateStep::damaged;
    return s.block_state == ISAL_BLOCK_FINISH ? InflateStep::member_end : InflateStep::going;
}

Inflater::~Inflater() = default;

std::string_view inflate_library() { return "ISA-L"; }
#else
struct Inflater::State {
    z_stream stream{};
    bool open = false;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {}

Inflater::~Inflater() {
    if (state_->open) inflateEnd(&state_->stream);
}

void Inflater::start_member() {
    if (!state_->open) {
        // Adding 16 makes zlib accept only the gzip wrapper, with the largest window. If the setup
        // fails, open stays false and step answers damaged.
        state_->open = inflateInit2(&state_->stream, 16 + MAX_WBITS) == Z_OK;
    } else {
        inflateReset(&state_->stream);
    }
}

InflateStep Inflater::step(const char*& in, std::size_t& in_bytes, char* out, std::size_t room, std::size_t& written) {
    if (!state_->open) return InflateStep::damaged;
    z_stream& stream = state_->stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream.avail_in = static_cast<uInt>(in_bytes);
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(room);
    const int code = inflate(&stream, Z_NO_FLUSH);
    // Adds to the caller's count: with room 100 and 30 bytes left over, written grows by 70.
    written += room - stream.avail_out;
    in += in_bytes - stream.avail_in;
    in_bytes = stream.avail_in;
    if (code == Z_STREAM_END) return InflateStep::member_end;
    // Z_BUF_ERROR means only that no progress was possible with this input and room; the stream
    // can go on once it has more.
    if (code == Z_OK || code == Z_BUF_ERROR) return InflateStep::going;
    return InflateStep::damaged;
}

std::string_view inflate_library() { return "zlib"; }
#endif

}  // namespace dnaspec
