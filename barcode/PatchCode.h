#pragma once
// Patch codes: the separator marks of document capture. A patch is four
// parallel black bars, two wide and two narrow, with narrow spaces between
// them and no data; which bars are wide names the type. It stands near an
// edge of the sheet with its bars parallel to that edge, and is read from
// the edge inward, so a sheet fed in any of its four orientations reads the
// same type.

#include <optional>
#include <string>

#include "barcode/DibHandle.h"

enum class PatchType { Patch1, Patch2, Patch3, Patch4, Patch6, PatchT };

// "1", "2", "3", "4", "6" or "T".
std::string PatchName(PatchType type);
// The type named by PatchName's text, or none.
std::optional<PatchType> PatchFromName(const std::string& name);

// The patch on the page, or none. The record's resolution, where it gives
// one, rules out bars of sizes no printed patch has; without it any size
// from a few pixels up is taken. Throws std::invalid_argument for a record
// whose sizes do not describe its pixels.
std::optional<PatchType> ReadPatchCode(const DibRecord& page);
