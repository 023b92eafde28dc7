#include "scan/scanning/SaneImage.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quire::sane {

namespace {

struct Frame {
    SANE_Parameters params{};
    std::vector<std::uint8_t> bytes;
    int lines = 0;
};

// What a pipe holds before its writer blocks.
constexpr size_t kPipeCapacity = 64 * 1024;
constexpr auto kReaderExitWait = std::chrono::seconds(1);

std::vector<pid_t> ThreadIds() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        try {
            ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        } catch (const std::exception&) {
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool ThreadAlive(pid_t id) {
    std::error_code ec;
    return std::filesystem::exists("/proc/self/task/" + std::to_string(id), ec);
}

// Backends that feed a frame from a reader thread end that thread with an
// asynchronous cancel the moment the frame's last bytes are read, and a
// thread cancelled while it frees its buffer on the way out leaves the
// allocator locked for good. Once the rest of the frame fits in the pipe the
// reader has nothing left to do but finish: let it end before taking the
// last bytes. A reader that lingers is waited for a moment only.
void LetReadersFinish(std::vector<pid_t>& readers) {
    const auto deadline = std::chrono::steady_clock::now() + kReaderExitWait;
    while (!readers.empty() && std::chrono::steady_clock::now() < deadline) {
        std::erase_if(readers, [](pid_t id) { return !ThreadAlive(id); });
        if (!readers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    readers.clear();
}

Frame ReadFrame(Device& device, const std::atomic<bool>& cancel, std::vector<pid_t>& readers) {
    Frame frame;
    Check(sane_get_parameters(device.handle(), &frame.params), "sane_get_parameters");
    const auto& p = frame.params;
    if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0)
        throw ScannerError(ScanErrorKind::Failed, "empty scan line");
    if (p.lines > 0) frame.bytes.reserve(static_cast<size_t>(p.bytes_per_line) * p.lines);
    const size_t expected = p.lines > 0 ? static_cast<size_t>(p.bytes_per_line) * p.lines : 0;
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (;;) {
        if (cancel) throw ScannerError(ScanErrorKind::Cancelled);
        if (expected > 0 && !readers.empty() &&
            expected - std::min(expected, frame.bytes.size()) <= kPipeCapacity)
            LetReadersFinish(readers);
        SANE_Int got = 0;
        SANE_Status status =
            sane_read(device.handle(), buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
        if (status == SANE_STATUS_EOF) break;
        Check(status, "sane_read");
        frame.bytes.insert(frame.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    // Hand scanners do not know the height beforehand; every full line counts.
    frame.lines = static_cast<int>(frame.bytes.size() / static_cast<size_t>(p.bytes_per_line));
    if (p.lines > 0 && frame.lines > p.lines) frame.lines = p.lines;
    if (frame.lines == 0) throw ScannerError(ScanErrorKind::Failed, "no image data");
    return frame;
}

// One sample of a line as 0..255; a set 1-bit sample is full intensity.
std::uint8_t Sample(const std::uint8_t* line, int depth, int index) {
    switch (depth) {
        case 1:
            return (line[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, line + 2 * index, 2);
            return static_cast<std::uint8_t>(v >> 8);
        }
        default:
            return line[index];
    }
}

PixPtr GreyPix(const Frame& f) {
    const int w = f.params.pixels_per_line;
    const int bpl = f.params.bytes_per_line;
    if (f.params.depth == 1) {
        // SANE's 1-bit grey marks black with 1, like leptonica's 1 bpp.
        PixPtr pix(pixCreate(w, f.lines, 1));
        const int bytes = std::min(bpl, (w + 7) / 8);
        for (int y = 0; y < f.lines; ++y) {
            l_uint32* dst = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
            const std::uint8_t* src = f.bytes.data() + static_cast<size_t>(y) * bpl;
            for (int b = 0; b < bytes; ++b) SET_DATA_BYTE(dst, b, src[b]);
        }
        return pix;
    }
    PixPtr pix(pixCreate(w, f.lines, 8));
    for (int y = 0; y < f.lines; ++y) {
        l_uint32* dst = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        const std::uint8_t* src = f.bytes.data() + static_cast<size_t>(y) * bpl;
        for (int x = 0; x < w; ++x) SET_DATA_BYTE(dst, x, Sample(src, f.params.depth, x));
    }
    return pix;
}

// Writes one colour channel (0 red, 1 green, 2 blue) of `f` into `pix`;
// `stride` and `offset` pick the channel's samples out of a line.
void PutChannel(Pix* pix, const Frame& f, int channel, int stride, int offset) {
    const int w = std::min(f.params.pixels_per_line, static_cast<int>(pixGetWidth(pix)));
    const int h = std::min(f.lines, static_cast<int>(pixGetHeight(pix)));
    static constexpr int kShift[3] = {L_RED_SHIFT, L_GREEN_SHIFT, L_BLUE_SHIFT};
    for (int y = 0; y < h; ++y) {
        l_uint32* dst = pixGetData(pix) + y * pixGetWpl(pix);
        const std::uint8_t* src = f.bytes.data() + static_cast<size_t>(y) * f.params.bytes_per_line;
        for (int x = 0; x < w; ++x) {
            l_uint32 v = Sample(src, f.params.depth, x * stride + offset);
            dst[x] = (dst[x] & ~(0xffu << kShift[channel])) | (v << kShift[channel]);
        }
    }
}

}  // namespace

SANE_Status StartFrame(Device& device, std::vector<pid_t>& readers) {
    const std::vector<pid_t> before = ThreadIds();
    const SANE_Status status = sane_start(device.handle());
    readers.clear();
    for (pid_t id : ThreadIds())
        if (!std::binary_search(before.begin(), before.end(), id)) readers.push_back(id);
    return status;
}

PixPtr ReadPage(Device& device, const std::atomic<bool>& cancel, std::vector<pid_t>& readers) {
    Frame first = ReadFrame(device, cancel, readers);
    PixPtr pix;
    switch (first.params.format) {
        case SANE_FRAME_GRAY:
            pix = GreyPix(first);
            break;
        case SANE_FRAME_RGB:
            pix.reset(pixCreate(first.params.pixels_per_line, first.lines, 32));
            for (int c = 0; c < 3; ++c) PutChannel(pix.get(), first, c, 3, c);
            break;
        case SANE_FRAME_RED:
        case SANE_FRAME_GREEN:
        case SANE_FRAME_BLUE: {
            pix.reset(pixCreate(first.params.pixels_per_line, first.lines, 32));
            Frame frame = std::move(first);
            for (;;) {
                PutChannel(pix.get(), frame, frame.params.format - SANE_FRAME_RED, 1, 0);
                if (frame.params.last_frame) break;
                Check(StartFrame(device, readers), "sane_start");
                frame = ReadFrame(device, cancel, readers);
            }
            break;
        }
        default:
            throw ScannerError(ScanErrorKind::Unsupported,
                               "image format " + std::to_string(first.params.format));
    }
    return pix;
}

}  // namespace quire::sane
