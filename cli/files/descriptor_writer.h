// The one way tessel hands bytes to an image writer: through a descriptor
// tessel opened itself, so the bytes reach the file it created and nowhere
// else, whatever happens to names in the folder meanwhile.
//
// Image writers differ in what they do when a write fails: some carry on
// and report success, libjpeg's default handler ends the process. So the
// writer is always told that a write succeeded; the first failure is kept
// and Finish() reports it once the writer is done.
#pragma once

#include <OpenImageIO/filesystem.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vexa::cli {

class DescriptorWriter final : public OIIO::Filesystem::IOProxy {
public:
    // Where the bytes go while the writer works: straight to the
    // descriptor, at the places the writer puts them, or into memory, to
    // reach the descriptor in one pass, in order, at Finish(). The second
    // is for small files kept in memory (a format's probe, a part to be
    // joined to others); standard output goes through a file of its own
    // (SpooledOutput), so that no whole image is held in memory.
    enum class Delivery { kInPlace, kWholeAtFinish };

    // Writes to `fd`, which stays the caller's to close; with kWholeAtFinish
    // `fd` may be -1 to keep the bytes in memory only (see bytes()). `name`
    // is for messages. In place, a descriptor that cannot seek (a pipe)
    // takes bytes in order only; a writer that seeks back on it fails with
    // ESPIPE.
    DescriptorWriter(int fd, const std::string& name, Delivery delivery = Delivery::kInPlace);
    ~DescriptorWriter() override;

    const char* proxytype() const override { return "tessel-descriptor"; }
    void close() override;
    bool seek(int64_t offset) override;
    size_t read(void* data, size_t size) override;
    size_t write(const void* data, size_t size) override;
    size_t pread(void* data, size_t size, int64_t offset) override;
    size_t pwrite(const void* data, size_t size, int64_t offset) override;
    size_t size() const override;
    void flush() const override;

    // Writes out what is buffered (with kWholeAtFinish, the whole file, once).
    // Returns 0, or the errno of the first write that failed.
    int Finish();

    // The whole file, with kWholeAtFinish.
    const std::vector<char>& bytes() const { return whole_; }

private:
    // These need mutex_ held.
    void Put(const char* data, std::size_t size, std::int64_t offset) const;
    void Drain() const;
    void Send(const char* data, std::size_t size, std::int64_t offset) const;
    void Fail(int error) const;

    int fd_;
    Delivery delivery_;
    bool seekable_;
    // flush() is const in the interface, so everything it touches is
    // mutable. Calls may come from several threads (pread/pwrite).
    mutable std::mutex mutex_;
    mutable std::vector<char> pending_;  // bytes for [pendingAt_, pendingAt_ + size)
    mutable std::int64_t pendingAt_ = 0;
    mutable std::int64_t end_ = 0;       // one past the furthest byte written
    mutable std::int64_t streamed_ = 0;  // bytes written to an unseekable descriptor
    mutable int error_ = 0;
    mutable std::vector<char> whole_;  // the file, with kWholeAtFinish
    bool delivered_ = false;
};

}  // namespace vexa::cli
