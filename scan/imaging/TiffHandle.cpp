// libtiff handles: files, descriptors and memory buffers, each collecting
// its own error messages so that a failure names what went wrong and where.

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "scan/imaging/TiffFile.h"
#include "scan/store/WriteLog.h"

namespace quire::imaging {

namespace fs = std::filesystem;

// Wraps libtiff handles opened on a path, on a file descriptor or on a caller's byte vector, and
// turns their failures into exceptions that carry libtiff's own message. Each Tiff owns a
// heap-allocated Context. It is registered as the error handler's user data and, for memory files,
// as the client data that the Mem callbacks read, write and seek through. Because the Context
// lives on the heap, moving a Tiff keeps that pointer valid. CollectError keeps only the latest
// message in the context, and Throw adds it and the handle's name to the exception it raises. A
// writer should end with Close, which flushes and reports failure, while the destructor closes
// quietly.
struct Tiff::Context {
    std::string name;
    bool writing = false;
    // Only the newest libtiff error is kept: each call to CollectError overwrites it, and Throw
    // appends it to its text when it is not empty.
    std::string lastError;
    // Memory files only.
    std::vector<std::uint8_t>* buffer = nullptr;
    // Read and write offset into *buffer. It may lie past the end after a seek; reads there return
    // nothing and the next write grows the buffer up to it.
    std::uint64_t position = 0;
};

namespace {

// Formats the message into a 1024-byte array, so longer text is cut short. It prefixes the module
// when there is one, logs the text with the handle's name, and returns 1 to tell libtiff the
// message was handled.
int CollectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* context = static_cast<Tiff::Context*>(user);
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    context->lastError = module && *module ? std::string(module) + ": " + text : text;
    WriteLog("libtiff-" + context->lastError + " (" + context->name + ")", kScanTitle);
    return 1;
}

// Warnings (unknown tags and the like) say nothing about whether a page can
// be used; they are dropped.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Every open path builds its options here, so the errors of each handle land in that handle's own
// context; the options object is freed when the returned pointer goes out of scope, after the open
// call.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions(Tiff::Context* context) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, context);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
    // Sizes in a damaged file would otherwise let libtiff ask for any amount.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
    return options;
}

tmsize_t MemRead(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Tiff::Context*>(h);
    // Counts the bytes left from the current position, and gives zero at or past the end. Example:
    // a 100-byte buffer at position 90 asked for 20 gives 10 bytes, a short read.
    const auto available = c->buffer->size() > c->position ? c->buffer->size() - c->position : 0;
    const auto n = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size));
    // libtiff asks for nothing at times, with no buffer to fill.
    if (n > 0) std::memcpy(data, c->buffer->data() + c->position, n);
    c->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Tiff::Context*>(h);
    const auto end = c->position + static_cast<std::uint64_t>(size);
    // Writing past the end grows the buffer first, and resize fills any gap left by a seek with
    // zeros. Example: size 10, position 16 and 4 bytes give a 20-byte buffer with bytes 10 to 15
    // zero.
    if (end > c->buffer->size()) c->buffer->resize(end);
    // An empty strip is written as nothing from no buffer.
    if (size > 0)
        std::memcpy(c->buffer->data() + c->position, data, static_cast<std::size_t>(size));
    c->position = end;
    return size;
}

// Any other whence leaves the position unchanged; the new position is returned, as libtiff
// expects.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* c = static_cast<Tiff::Context*>(h);
    switch (whence) {
        case SEEK_SET:
            c->position = offset;
            break;
        case SEEK_CUR:
            c->position += offset;
            break;
        case SEEK_END:
            c->position = c->buffer->size() + offset;
            break;
    }
    return c->position;
}

// The buffer belongs to the caller, so closing does nothing. Mapping reports failure, which makes
// libtiff read through MemRead instead.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Tiff::Context*>(h)->buffer->size(); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

Tiff::Tiff(TIFF* tif, std::unique_ptr<Context> context) : tif_(tif), context_(std::move(context)) {}

Tiff::Tiff(Tiff&& other) noexcept
    : tif_(std::exchange(other.tif_, nullptr)), context_(std::move(other.context_)) {}

// Closes the handle this object holds before taking the other's, so no libtiff handle is left
// open. The context moves with it, so messages still carry the right name.
Tiff& Tiff::operator=(Tiff&& other) noexcept {
    if (this != &other) {
        if (tif_) TIFFClose(tif_);
        tif_ = std::exchange(other.tif_, nullptr);
        context_ = std::move(other.context_);
    }
    return *this;
}

// Closes without checking the flush; a writer that needs to know whether its data reached the
// target calls Close first.
Tiff::~Tiff() {
    if (tif_) TIFFClose(tif_);
}

Tiff Tiff::Open(const fs::path& path, const char* mode) {
    auto context = std::make_unique<Context>();
    // Any mode not starting with 'r' marks the handle as writing, which decides the exception type
    // that Throw raises.
    context->writing = mode[0] != 'r';
    context->name = path.string();
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options.get());
    if (!tif) {
        throw TiffError("cannot open TIFF " + path.string() +
                        (context->lastError.empty() ? "" : ": " + context->lastError));
    }
    return Tiff(tif, std::move(context));
}

// On failure the descriptor is closed here because libtiff did not take it, so a caller such as
// OpenWriter need not close its duplicate.
Tiff Tiff::OpenFd(int fd, const std::string& name, const char* mode) {
    auto context = std::make_unique<Context>();
    context->writing = mode[0] != 'r';
    context->name = name;
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFFdOpenExt(fd, name.c_str(), mode, options.get());
    if (!tif) {
        ::close(fd);
        throw TiffError("cannot open TIFF " + name + ": " + context->lastError);
    }
    return Tiff(tif, std::move(context));
}

Tiff Tiff::OpenMemory(std::vector<std::uint8_t>& buffer, const char* mode) {
    auto context = std::make_unique<Context>();
    context->writing = mode[0] != 'r';
    context->name = "memory";
    context->buffer = &buffer;
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFClientOpenExt("memory", mode, context.get(), MemRead, MemWrite, MemSeek,
                                  MemClose, MemSize, MemMap, MemUnmap, options.get());
    if (!tif) throw TiffError("cannot open TIFF in memory: " + context->lastError);
    return Tiff(tif, std::move(context));
}

// Builds text such as "cannot write TIFF: <libtiff message> (memory)", adding the context's latest
// error and its name when they are present.
void Tiff::Throw(const std::string& what) const {
    std::string text = what;
    if (context_ && !context_->lastError.empty()) text += ": " + context_->lastError;
    if (context_) text += " (" + context_->name + ")";
    // A failure while writing is the target's (full disk, no permission);
    // while reading it is the file's content.
    if (context_ && context_->writing) throw ImagingError(kImagWriteFailed, text);
    throw TiffError(text);
}

// Does nothing on a closed handle. TIFFFlush returning 1 means success. The handle is closed and
// cleared either way, so the destructor does not close it twice, and the context stays behind to
// name the file in the exception.
void Tiff::Close() {
    if (!tif_) return;
    const bool flushed = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    if (!flushed) Throw("cannot write TIFF");
}

}  // namespace quire::imaging
