#pragma once
// The bytes of an indexed FASTA file at any offset of its text: a plain file
// by large reads at the offset, a bgzip file through htslib's blocks, placed
// by the checked .gzi (htslib is never given the .gzi, and its messages are
// silenced: the failures say what went wrong). Also the state an open
// IndexedFasta holds, shared by the index's checks and the reading.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <htslib/bgzf.h>

#include "base/run_failure.hpp"
#include "input/fasta_index.hpp"
#include "input/indexed_fasta.hpp"

namespace dnaspec {

namespace fai {

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
};

struct BgzfCloser {
    void operator()(BGZF* file) const noexcept { bgzf_close(file); }
};

}  // namespace fai

struct IndexedFastaState {
    std::string fai_path;
    std::vector<fai::FaiLine> lines;  // in the order of the file
    std::unordered_map<std::string, std::size_t> by_name;
    // A plain file: its descriptor.
    fai::FileDescriptor file;
    // A bgzip file: the open stream and its blocks (the first at 0, 0).
    std::unique_ptr<BGZF, fai::BgzfCloser> bgzf;
    std::string gzi_path;
    std::vector<fai::Block> blocks;
    long long position = 0;       // of the next byte read_some gives
    bool past_end = false;        // position lies beyond every block
    long long seeked_block = -1;  // the block a seek placed the next read in, until that read
};

namespace fai {

// The IndexMismatch failure of index (the .fai or the .gzi) of fasta.
[[noreturn]] void mismatch(const IndexedFasta& fasta, const std::string& index, failure::IndexFault fault,
                           long long line = 0, std::string record = {});
// The IndexMismatch failure of fasta's .fai.
[[noreturn]] void fai_mismatch(const IndexedFasta& fasta, failure::IndexFault fault, long long line = 0,
                               std::string record = {});

// htslib reports its failures on standard error itself; ours say what failed.
void silence_htslib();

// Reads go on from position, sequentially. Throws the .gzi's IndexMismatch
// where it placed no block.
void seek(const IndexedFasta& fasta, long long position);

// Reads into buffer, up to size bytes; 0 at the end of the file. Throws the
// .gzi's IndexMismatch where it placed a read on no block, SequenceRead when
// the file cannot be read.
std::size_t read_some(const IndexedFasta& fasta, char* buffer, std::size_t size);

// Bytes from a position on, one at a time or in runs, through a large
// buffer with scan_slack readable bytes after every run (base_letters.hpp).
class Stream {
public:
    Stream(const IndexedFasta& fasta, long long position, long long stop);
    // The next run of at most limit bytes; empty at the end of the file or of the stretch.
    std::string_view take(long long limit);
    // The next byte, or -1 at the end.
    int next() {
        const std::string_view run = take(1);
        return run.empty() ? -1 : static_cast<unsigned char>(run[0]);
    }

private:
    const IndexedFasta& fasta_;
    long long left_;
    std::vector<char> buffer_;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
};

}  // namespace fai
}  // namespace dnaspec
