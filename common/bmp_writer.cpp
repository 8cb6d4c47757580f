#include "common/bmp_writer.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/run_failure.hpp"

namespace dnaspec {
namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The temporary file starts private (mode 0600); give it the permissions a
// newly created file would have under the process's umask.
void apply_default_permissions(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

}  // namespace

std::string bmp_header(int width, int height) {
    const std::uint32_t pixel_bytes =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3U;
    std::string header;
    header += 'B';
    header += 'M';
    put32(header, 54 + pixel_bytes);  // file size
    put16(header, 0);                 // reserved
    put16(header, 0);
    put32(header, 54);                // offset of the pixel data
    put32(header, 40);                // size of the information header
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));  // positive: bottom row first
    put16(header, 1);                 // colour planes
    put16(header, 24);                // bits per pixel
    put32(header, 0);                 // no compression
    put32(header, pixel_bytes);
    put32(header, 11811);             // 300 pixels per inch, both ways
    put32(header, 11811);
    put32(header, 0);                 // no palette
    put32(header, 0);
    return header;
}

void write_bmp(const std::string& file_name, const Canvas& canvas, int width, int height) {
    const std::size_t pixel_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3U;
    // An existing image the user may not write is kept, as opening it for
    // writing would refuse; replacing it by rename would not ask.
    if (::access(file_name.c_str(), F_OK) == 0 && ::access(file_name.c_str(), W_OK) != 0)
        fail(failure::OutputOpen{file_name});
    // A short hidden name beside the target: any name the target may have
    // leaves room for it in the same directory.
    const std::size_t slash = file_name.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1)) + ".spectrogram-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail(failure::OutputOpen{file_name});
    apply_default_permissions(fd);

    const std::string header = bmp_header(width, height);
    bool ok = write_all(fd, reinterpret_cast<const unsigned char*>(header.data()), header.size()) &&
              write_all(fd, canvas.data(), pixel_bytes);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        fail(failure::OutputWrite{file_name});
    }
    if (std::rename(temporary.c_str(), file_name.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail(failure::OutputOpen{file_name});
    }
}

}  // namespace dnaspec
