#include "input/indexed_fasta_bytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include <unistd.h>

#include <htslib/hts.h>
#include <htslib/hts_log.h>

#include "input/base_letters.hpp"

namespace dnaspec {

void IndexedFastaStateDeleter::operator()(IndexedFastaState* state) const noexcept { delete state; }

namespace fai {
namespace {

constexpr std::size_t read_size = 1 << 20;

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd >= 0) ::close(fd);
}

void mismatch(const IndexedFasta& fasta, const std::string& index, failure::IndexFault fault, long long line,
              std::string record) {
    fail(failure::IndexMismatch{index, fasta.path, fault, line, std::move(record)});
}

void fai_mismatch(const IndexedFasta& fasta, failure::IndexFault fault, long long line, std::string record) {
    mismatch(fasta, fasta.state->fai_path, fault, line, std::move(record));
}

void silence_htslib() { [[maybe_unused]] static const bool silenced = (hts_set_log_level(HTS_LOG_OFF), true); }

void seek(const IndexedFasta& fasta, long long position) {
    IndexedFastaState& state = *fasta.state;
    state.position = position;
    if (!state.bgzf) return;
    const auto block = std::prev(std::upper_bound(state.blocks.begin(), state.blocks.end(), position,
                                                  [](long long p, const Block& b) { return p < b.uncompressed; }));
    const long long within = position - block->uncompressed;
    // Beyond the last block's capacity lies no byte of the file.
    state.past_end = within >= block_capacity;
    if (state.past_end) return;
    // htslib loads the block at the first read, which fails where the .gzi
    // placed no block, or placed position beyond the block's end.
    state.seeked_block = block->compressed;
    if (bgzf_seek(state.bgzf.get(), (static_cast<std::int64_t>(block->compressed) << 16) | within, SEEK_SET) < 0)
        mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
}

std::size_t read_some(const IndexedFasta& fasta, char* buffer, std::size_t size) {
    IndexedFastaState& state = *fasta.state;
    if (state.bgzf) {
        if (state.past_end) return 0;
        const ssize_t got = bgzf_read(state.bgzf.get(), buffer, size);
        // Where the .gzi placed a read (past the first block, at 0) no block
        // header or too few bytes, the .gzi is at fault; a block that fails
        // to inflate is the file's.
        const bool placed_by_gzi = state.seeked_block > 0;
        state.seeked_block = -1;
        if (got < 0 && placed_by_gzi && (state.bgzf->errcode & (BGZF_ERR_HEADER | BGZF_ERR_MISUSE)) != 0)
            mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
        if (got < 0) fail(failure::SequenceRead{fasta.path});
        state.position += got;
        return static_cast<std::size_t>(got);
    }
    for (;;) {
        const ssize_t got = ::pread(state.file.fd, buffer, size, state.position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(failure::SequenceRead{fasta.path});
        state.position += got;
        return static_cast<std::size_t>(got);
    }
}

Stream::Stream(const IndexedFasta& fasta, long long position, long long stop) : fasta_(fasta), left_(stop - position) {
    seek(fasta, position);
}

std::string_view Stream::take(long long limit) {
    if (at_ == size_) {
        if (left_ <= 0) return {};
        const auto want = static_cast<std::size_t>(std::min<long long>(left_, read_size));
        if (buffer_.size() < want + scan_slack) buffer_.resize(want + scan_slack);
        size_ = read_some(fasta_, buffer_.data(), want);
        at_ = 0;
        left_ -= static_cast<long long>(size_);
        if (size_ == 0) left_ = 0;
    }
    const std::size_t n = std::min<std::size_t>(size_ - at_, static_cast<std::size_t>(limit));
    const std::string_view run(buffer_.data() + at_, n);
    at_ += n;
    return run;
}

}  // namespace fai
}  // namespace dnaspec
