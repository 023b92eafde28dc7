#pragma once
// Releases the library-wide shared objects: the PageHelper, the barcode
// service object and whatever the higher layers registered (the scanner
// settings loader). Hosts reach it through the controls' Terminate.

#include <functional>

namespace quire {

void CloseGlobalVariable();

// Adds a release step to CloseGlobalVariable. Layers above the document
// store register theirs once, at start-up of their module.
void RegisterSharedObjectRelease(std::function<void()> release);

}  // namespace quire
