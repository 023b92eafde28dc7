/*
 * Builds classic little-endian TIFF files in memory, byte by byte, and saves them with one write.
 * Write lays down the header with a zero placeholder for the first directory's offset. AppendPage
 * then adds each page as its data, an optional bits-per-sample array and its directory, and
 * returns where that directory starts and where its own next-directory link sits. Write patches
 * the previous link with each new directory, so the chain is built front to back and the last link
 * stays zero. OldJpegPage encodes a ramp with Leptonica to give an old-style JPEG page its data.
 */
#include "support/HandMadeTiff.h"

#include <leptonica/allheaders.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quire::test {
namespace {

// A growing little-endian byte buffer: U16 and U32 append, while PutU32 overwrites four bytes
// already written.
class Bytes {
  public:
    std::vector<std::uint8_t> data;
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data.size()); }
    void U16(std::uint16_t v) {
        data.push_back(static_cast<std::uint8_t>(v));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void PutU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void Append(const std::vector<std::uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
    }
    // Pads to an even length so that the next offset falls on a word boundary, as TIFF offsets are
    // expected to.
    void Align() {
        if (data.size() % 2) data.push_back(0);
    }
};

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 short, 4 long
    std::uint32_t count;
    std::uint32_t value;  // inline value or offset
};

struct Placed {
    std::uint32_t directory;
    std::size_t link;  // where its link to the next directory sits
};

// Appends one page: its data, its values, then its directory.
Placed AppendPage(Bytes& out, const HandMadePage& page) {
    out.Align();
    const std::uint32_t dataAt = out.Size();
    out.Append(page.data);
    out.Align();
    // Several bits-per-sample shorts do not fit the four-byte value field (three take six bytes),
    // so they go into an array here and the entry points at it. With one sample the value stays
    // inline and bitsAt stays zero.
    std::uint32_t bitsAt = 0;
    if (page.samplesPerPixel > 1) {
        bitsAt = out.Size();
        for (int s = 0; s < page.samplesPerPixel; ++s) out.U16(page.bitsPerSample);
    }
    // Three samples take 6 or 2 depending on the JPEG flag, one-bit pages take 0, and other
    // one-sample pages take 1; an 8-bit grey page gets 1.
    const std::uint16_t photometric = page.samplesPerPixel == 3 ? (page.oldJpeg ? 6 : 2)
                                      : page.bitsPerSample == 1 ? 0
                                                                : 1;
    // Entries are kept in ascending tag order. A single strip covers the whole page: rows per
    // strip equal the height and the byte count equals the data size.
    std::vector<Entry> entries = {
        {256, 4, 1, page.width},
        {257, 4, 1, page.height},
        {258, 3, page.samplesPerPixel, page.samplesPerPixel > 1 ? bitsAt : page.bitsPerSample},
        {259, 3, 1, page.oldJpeg ? 6u : 1u},
        {262, 3, 1, photometric},
        {273, 4, 1, dataAt},
        {277, 3, 1, page.samplesPerPixel},
        {278, 4, 1, page.height},
        {279, 4, 1, static_cast<std::uint32_t>(page.data.size())},
    };
    // These two entries point at the same bytes as the strip, so one JFIF stream serves both.
    if (page.oldJpeg) {
        entries.push_back({513, 4, 1, dataAt});
        entries.push_back({514, 4, 1, static_cast<std::uint32_t>(page.data.size())});
    }
    const std::uint32_t ifd = out.Size();
    out.U16(static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        out.U16(e.tag);
        out.U16(e.type);
        out.U32(e.count);
        // A single short sits in the low two bytes of the value field, padded with two zeros;
        // anything else is written as a full 32-bit value or offset.
        if (e.type == 3 && e.count == 1) {
            out.U16(static_cast<std::uint16_t>(e.value));
            out.U16(0);
        } else {
            out.U32(e.value);
        }
    }
    // Remembers the zero link so that Write can patch it once the following page is placed.
    const std::size_t link = out.data.size();
    out.U32(0);
    return {ifd, link};
}

void Save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data.data()),
               static_cast<std::streamsize>(bytes.data.size()));
    // Only the flush is tested, but a failed open or write leaves the stream failed too, so any of
    // them throws.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

void Write(const std::filesystem::path& path, const std::vector<const HandMadePage*>& pages) {
    Bytes out;
    // Offset 4 holds the first directory's offset, which stays zero until a page is placed; with
    // no pages it stays zero.
    out.data = {'I', 'I', 42, 0};
    out.U32(0);
    std::size_t link = 4;
    for (const HandMadePage* page : pages) {
        const Placed placed = AppendPage(out, *page);
        out.PutU32(link, placed.directory);
        link = placed.link;
    }
    Save(path, out);
}

}  // namespace

void WriteHandMadeTiff(const std::filesystem::path& path, const std::vector<HandMadePage>& pages) {
    std::vector<const HandMadePage*> list;
    for (const auto& page : pages) list.push_back(&page);
    Write(path, list);
}

// Every element points at the same one-pixel page, so its byte is appended once per page. Each
// page takes 116 bytes (one data byte padded to two, then 2 + 9 × 12 + 4 directory bytes), so
// 32768 pages come to about 3.8 MB.
void WriteTinyPages(const std::filesystem::path& path, int count) {
    HandMadePage page;
    page.data = {0};
    Write(path, std::vector<const HandMadePage*>(static_cast<std::size_t>(count), &page));
}

HandMadePage OldJpegPage(std::uint32_t width, std::uint32_t height, std::uint16_t samples) {
    PIX* pix = pixCreate(static_cast<int>(width), static_cast<int>(height), samples == 3 ? 32 : 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The ramp runs from 0 at the left to 255 at the right edge: width 5 gives 0, 63, 127,
            // 191, 255. A width of 1 divides by 1 and gives 0.
            const auto v = static_cast<l_uint32>(x * 255 / (width > 1 ? width - 1 : 1));
            if (samples == 3) {
                l_uint32 rgb = 0;
                // In colour the ramp drives red up and blue down, with green fixed at 128.
                composeRGBPixel(static_cast<l_int32>(v), 128, static_cast<l_int32>(255 - v), &rgb);
                pixSetPixel(pix, static_cast<l_int32>(x), static_cast<l_int32>(y), rgb);
            } else {
                pixSetPixel(pix, static_cast<l_int32>(x), static_cast<l_int32>(y), v);
            }
        }
    }
    l_uint8* jpeg = nullptr;
    size_t size = 0;
    // Quality 95, not progressive; the Pix is freed before a failure throws.
    const bool failed = pixWriteMemJpeg(&jpeg, &size, pix, 95, 0) != 0;
    pixDestroy(&pix);
    if (failed) throw std::runtime_error("cannot encode the JPEG stream");
    HandMadePage page;
    page.width = width;
    page.height = height;
    page.samplesPerPixel = samples;
    page.bitsPerSample = 8;
    page.oldJpeg = true;
    // The stream is copied into the page before Leptonica's buffer is released.
    page.data.assign(jpeg, jpeg + size);
    lept_free(jpeg);
    return page;
}

}  // namespace quire::test
