#pragma once
// Names for new documents that no other writer can take at the same time.
//
// A name is reserved by creating the document's image file exclusively (an
// empty file under the final name). The finished document is then renamed
// over that reservation, so two processes working in one batch (the
// workstation and `quire`, or two `quire` runs within the same second) never
// write under one name, and a new document never replaces an existing one.
// A reservation that is not kept is removed again, but only while it is
// still the empty file this process created. While reserved, the file is
// held under an exclusive lock: a batch recovery removes an empty document
// file only when nobody holds it.

#include <sys/types.h>

#include <string>

namespace quire {

class DocumentReservation {
  public:
    DocumentReservation() = default;
    ~DocumentReservation();
    DocumentReservation(DocumentReservation&& other) noexcept;
    DocumentReservation& operator=(DocumentReservation&& other) noexcept;
    DocumentReservation(const DocumentReservation&) = delete;
    DocumentReservation& operator=(const DocumentReservation&) = delete;

    // The reserved identifier and the image path it holds.
    const std::string& Id() const { return id_; }
    const std::string& Path() const { return path_; }
    explicit operator bool() const { return !path_.empty(); }

    // The document was written under the name: nothing is removed later.
    void Keep();
    // Removes the reserved file now if it is still the empty file made for
    // the reservation.
    void Release();

  private:
    friend DocumentReservation ReservePath(const std::string& path);
    friend DocumentReservation TryReserveDocument(const std::string& id, const std::string& ext);
    void CloseLock();
    std::string id_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int lock_ = -1;
};

// Reserves the file `path` by creating it empty. An empty reservation when
// anything of that name is there. Throws std::system_error when the file
// cannot be made for another reason.
DocumentReservation ReservePath(const std::string& path);

// Reserves root/id.ext. An empty reservation when a file of that name, or an
// index of that identifier, is already there (an index left behind would
// describe another document). Throws std::system_error when the file cannot
// be made for another reason.
DocumentReservation TryReserveDocument(const std::string& id, const std::string& ext = "tif");

// The identifier itself, else id_N for the first N from `startIndex` up to
// 1000 that can be reserved. Throws std::runtime_error when every name is
// taken.
DocumentReservation ReserveOnlyOneFileName(const std::string& id, const std::string& ext = "tif",
                                           int startIndex = 2);

// A fresh identifier (CreateDocumentID) whose image file root/id.tif is
// reserved: identifiers already taken in the batch are passed over. Throws
// std::runtime_error when no identifier can be reserved.
DocumentReservation ReserveNewDocumentID();

}  // namespace quire
