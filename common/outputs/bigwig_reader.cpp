#include "outputs/bigwig_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include <bigWig.h>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

[[noreturn]] void not_bigwig(const std::string& path) {
    fail(failure::PieceUnfit{failure::PieceFault::not_bigwig, path, {}, {}, 0, 0});
}

// libBigWig reports its own troubles on standard error, several lines of
// its own wording; the run's failure is its one line. Standard error is set
// aside meanwhile (the gather reads on one thread).
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Intervals come this many blocks (of up to 1024 intervals) at a time.
constexpr std::uint32_t blocks_at_once = 64;

}  // namespace

struct BigWigReader::File {
    bigWigFile_t* handle = nullptr;
    ~File() {
        if (handle) bwClose(handle);
    }
};

BigWigReader::BigWigReader(const std::string& path) : path_(path), file_(std::make_unique<File>()) {
    // The library's buffers are set up once, for local files.
    static std::once_flag started;
    std::call_once(started, [] { bwInit(1 << 17); });
    const QuietStandardError quiet;
    // Its magic number first: the library reads any file it is given as one.
    if (bwIsBigWig(path.c_str(), nullptr) != 1) not_bigwig(path);
    file_->handle = bwOpen(path.c_str(), nullptr, "r");
    if (!file_->handle || !file_->handle->cl) not_bigwig(path);
    // Its indexes lie at its end: a file cut short ends before one of them.
    // An index's header is 48 bytes.
    const bigWigHdr_t& header = *file_->handle->hdr;
    std::error_code unknown;
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(path, unknown));
    bool within = !unknown && header.indexOffset + 48 <= size;
    for (std::uint16_t level = 0; within && level < header.nLevels; ++level)
        within = header.zoomHdrs->indexOffset[level] + 48 <= size;
    if (!within) not_bigwig(path);
    bases_covered_ = static_cast<long long>(header.nBasesCovered);
    const chromList_t& listed = *file_->handle->cl;
    for (std::int64_t i = 0; i < listed.nKeys; ++i) records_.push_back({listed.chrom[i], listed.len[i]});
}

BigWigReader::~BigWigReader() = default;

void BigWigReader::intervals(const TrackRecord& record,
                             const std::function<void(std::span<const TrackPoint>)>& add) const {    struct DestroysIterator {
        void operator()(bwOverlapIterator_t* iterator) const { bwIteratorDestroy(iterator); }
    };
    const QuietStandardError quiet;
    std::unique_ptr<bwOverlapIterator_t, DestroysIterator> iterator(
        bwOverlappingIntervalsIterator(file_->handle, record.name.c_str(), 0,
                                       static_cast<std::uint32_t>(record.length), blocks_at_once));
    std::vector<TrackPoint> batch;
    while (iterator && iterator->data) {
        const bwOverlappingIntervals_t& got = *iterator->intervals;
        batch.clear();
        for (std::uint32_t i = 0; i < got.l; ++i) batch.push_back({got.start[i], got.end[i], got.value[i]});
        add(batch);
        iterator.reset(bwIteratorNext(iterator.release()));
    }
    if (!iterator) not_bigwig(path_);
}

}  // namespace dnaspec
