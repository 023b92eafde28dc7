#pragma once
// Turns the data of one started SANE scan into a leptonica picture: 1-bit
// grey as 1 bpp (1 = black), grey as 8 bpp, colour (one RGB frame or three
// single-colour frames) as 32 bpp; 16-bit samples keep their high byte.

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <vector>

#include <leptonica/allheaders.h>

#include "scan/scanning/SaneDevice.h"

namespace quire::sane {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// sane_start, noting in `readers` the threads the backend started for the
// frame (those that feed it through a pipe).
SANE_Status StartFrame(Device& device, std::vector<pid_t>& readers);

// Reads every frame of the page whose StartFrame succeeded. Stops with
// ScannerError on a read error or when `cancel` turns true (Cancelled).
PixPtr ReadPage(Device& device, const std::atomic<bool>& cancel, std::vector<pid_t>& readers);

}  // namespace quire::sane
