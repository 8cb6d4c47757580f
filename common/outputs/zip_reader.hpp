#pragma once
// The members of a zip archive, read as input from anyone: every length,
// offset and count of the end record, the Zip64 records, the central
// directory, its extra fields and the local headers is checked against the
// bytes the file holds before it is used, and a deflated member is inflated
// into room grown as its bytes arrive, never into room its header claims.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace dnaspec {

class ZipReader {
public:
    // Reads path's central directory. Throws the Option failure "cannot open
    // matrix archive 'path'" when it cannot be opened, and the Option failure
    // of refusal (the whole text after the program's name) when it is not a
    // zip archive whose members this reader takes: stored or deflated, not
    // encrypted, each name once, every structure within the file.
    ZipReader(const std::string& path, std::string refusal);

    bool has(const std::string& name) const;

    // The member's size as its directory entry declares it.
    std::uint64_t declared_size(const std::string& name) const;

    // The first length bytes of the member, or all of it when it is shorter;
    // a member this reader cannot take is refused.
    std::string head(const std::string& name, std::size_t length);

    // The whole member, which must be exactly its declared size, at most
    // most bytes, and match its CRC-32; anything else is refused before more
    // than most bytes are held.
    std::string whole(const std::string& name, std::uint64_t most);

    // Throws the refusal.
    [[noreturn]] void refuse() const;

private:
    struct Member {
        int method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    const Member& member(const std::string& name) const;
    std::string read_at(std::uint64_t offset, std::uint64_t length);
    std::string read_member(const std::string& name, std::uint64_t length, bool whole);
    void read_directory();

    std::string path_;
    std::string refusal_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t size_ = 0;
    std::map<std::string, Member> members_;
};

}  // namespace dnaspec
