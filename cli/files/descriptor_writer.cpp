/*
 * Carries an image writer's bytes to a file descriptor. Put gathers adjoining pieces into one
 * pending block that Drain and Send pass on or, for kWholeAtFinish, builds the output in memory
 * until Finish sends it. Writes report their full size even after a failure: the first error is
 * kept, later bytes are dropped, and Finish returns that error, so it must be called last and its
 * result checked. Put, Drain and Send expect mutex_ to be held by the caller.
 */
#include "descriptor_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace vexa::cli {
namespace {

// Some writers hand over a byte at a time (the PNM header and rows); a
// buffer this size turns that into few system calls.
constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

}  // namespace

// Asking lseek for the current position moves nothing and fails on a pipe, which is how seekable_
// is found.
DescriptorWriter::DescriptorWriter(int fd, const std::string& name, Delivery delivery)
    : IOProxy(name, Write),
      fd_(fd),
      delivery_(delivery),
      seekable_(delivery == Delivery::kInPlace && lseek(fd, 0, SEEK_CUR) >= 0) {}

// Sends nothing and leaves the descriptor open: bytes still pending are lost unless Finish or a
// flush came first.
DescriptorWriter::~DescriptorWriter() = default;

// The first error wins, as later ones tend to follow from it. An error of 0 becomes EIO so that a
// failure cannot pass for success.
void DescriptorWriter::Fail(int error) const {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void DescriptorWriter::Put(const char* data, std::size_t size, std::int64_t offset) const {
    if (error_ != 0 || size == 0) return;
    end_ = std::max<std::int64_t>(end_, offset + std::int64_t(size));
    if (delivery_ == Delivery::kWholeAtFinish) {
        try {
            // Only ever grows, so patching an early offset keeps the bytes behind it; a gap left
            // by a seek reads as zeros.
            if (whole_.size() < std::size_t(end_)) whole_.resize(std::size_t(end_), '\0');
        } catch (const std::bad_alloc&) {
            Fail(ENOMEM);
            return;
        }
        std::copy(data, data + size, whole_.begin() + offset);
        return;
    }
    const std::int64_t pendingEnd = pendingAt_ + std::int64_t(pending_.size());
    if (!pending_.empty() && offset == pendingEnd && pending_.size() + size <= kBufferBytes) {
        pending_.insert(pending_.end(), data, data + size);
        return;
    }
    // A piece that does not continue the pending block, such as a header patched at offset 0, must
    // wait until that block is sent, so that later writes land over earlier ones.
    Drain();
    if (size >= kBufferBytes) {
        Send(data, size, offset);  // large blocks go straight out
        return;
    }
    pendingAt_ = offset;
    pending_.assign(data, data + size);
}

void DescriptorWriter::Drain() const {
    if (!pending_.empty()) Send(pending_.data(), pending_.size(), pendingAt_);
    pending_.clear();
}

void DescriptorWriter::Send(const char* data, std::size_t size, std::int64_t offset) const {
    if (error_ != 0) return;
    if (!seekable_ && offset != streamed_) {
        // A pipe cannot go back to patch what it already sent.
        Fail(ESPIPE);
        return;
    }
    // One call may take only part of the data, so the loop moves on by what was accepted.
    while (size > 0) {
        const ssize_t done =
            seekable_ ? ::pwrite(fd_, data, size, offset) : ::write(fd_, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            Fail(done < 0 ? errno : EIO);
            return;
        }
        data += done;
        size -= std::size_t(done);
        offset += done;
    }
    if (!seekable_) streamed_ = offset;
}

void DescriptorWriter::close() { flush(); }

bool DescriptorWriter::seek(int64_t offset) {
    if (offset < 0) return false;
    m_pos = offset;
    return true;
}

size_t DescriptorWriter::write(const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    Put(static_cast<const char*>(data), size, m_pos);
    m_pos += int64_t(size);
    return size;
}

size_t DescriptorWriter::pwrite(const void* data, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    Put(static_cast<const char*>(data), size, offset);
    return size;
}

size_t DescriptorWriter::pread(void* data, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delivery_ == Delivery::kWholeAtFinish) {
        if (offset < 0 || std::size_t(offset) >= whole_.size()) return 0;
        const std::size_t got = std::min(size, whole_.size() - std::size_t(offset));
        std::copy_n(whole_.begin() + offset, got, static_cast<char*>(data));
        return got;
    }
    // Writers that read back (TIFF directories) must see what they wrote.
    Drain();
    if (!seekable_ || error_ != 0) return 0;
    char* at = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t done = ::pread(fd_, at + got, size - got, offset + int64_t(got));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        got += std::size_t(done);
    }
    return got;
}

// Takes no lock itself, because pread does and a std::mutex cannot be locked twice by one thread.
size_t DescriptorWriter::read(void* data, size_t size) {
    const size_t got = pread(data, size, m_pos);
    m_pos += int64_t(got);
    return got;
}

size_t DescriptorWriter::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(end_);
}

void DescriptorWriter::flush() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Drain();
}

int DescriptorWriter::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delivery_ == Delivery::kWholeAtFinish) {
        // delivered_ keeps a second call from sending the output again.
        if (!delivered_ && fd_ >= 0) Send(whole_.data(), whole_.size(), 0);
        delivered_ = true;
        return error_;
    }
    Drain();
    return error_;
}

}  // namespace vexa::cli
