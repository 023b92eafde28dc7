#pragma once
// Document identifiers: "D", the local time as MMDDHHMMSS, then a
// per-process counter of at least three digits ("D1215051012007"). The
// counter starts at 0 with the process and is not kept between runs, so
// identifiers are unique within one run only.

#include <string>

class Utility {
  public:
    std::string CreateDocumentID() const;
};

namespace quire {

// The counter is 16-bit: after 32767 it starts again at 0 rather than
// failing, so a long session never runs out of identifiers (two identifiers
// collide only if 32768 are made within the same second).
std::string CreateDocumentID();

}  // namespace quire
