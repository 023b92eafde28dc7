/*
 * Implements the file helpers on std::filesystem and POSIX calls. The quire building blocks throw
 * std::system_error. The global helpers wrap them: they catch every exception, log it, optionally
 * show a message box, and answer false. Writes that replace a target go through a TempFile beside
 * it and a rename, so the target is never left half written. Removal first makes folders writable,
 * so read-only contents can go too.
 */
#include "scan/store/FileHelpers.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace {

// FileDelete and FileCopy log under this source name, while FileExist and RenameFile log under
// kScanTitle instead.
constexpr const char* kGlobalSource = "Global";

void ThrowIf(const std::error_code& ec) {
    if (ec) throw std::system_error(ec);
}

std::vector<std::string> SplitPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // Empty pieces are dropped, so "//a/b/" gives "a" and "b". The <= lets a final piece without a
    // trailing slash be taken: for "/a/b", the end of "b" is the string's size.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The existence test of a path: an error other than "not there" is a
// failure of its own.
fs::file_status StatusOf(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec && st.type() != fs::file_type::not_found) throw std::system_error(ec);
    return st;
}

void MakeWritableFolders(const fs::path& folder) {
    std::error_code ec;
    // Owner read, write and execute are added before descending, so the folder's entries can be
    // listed and removed. Errors are ignored here and left for remove_all to report.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Only real subfolders are visited, so a link to a folder elsewhere never has its target's
        // permissions changed.
        if (it->is_directory(ec) && !it->is_symlink(ec)) MakeWritableFolders(it->path());
    }
}

}  // namespace

namespace quire {

void CreatePathWalk(const std::string& path, bool createFile) {
    // Only absolute paths are walked, so each accumulated prefix is a full path from "/".
    if (path.empty() || path.front() != '/') {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "not an absolute path");
    }
    const auto pieces = SplitPieces(path);
    std::string accumulated;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        accumulated += "/" + pieces[i];
        const bool last = i + 1 == pieces.size();
        // Only the last piece is treated as a file name. For "/a/b.d/c.txt", "/a" and "/a/b.d" are
        // made as folders and "c.txt" as a file.
        if (last && pieces[i].find('.') != std::string::npos) {
            // An existing regular file is kept as it is, not truncated.
            if (createFile && !fs::is_regular_file(StatusOf(accumulated))) {
                const int fd = ::open(accumulated.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0) throw std::system_error(errno, std::generic_category());
                ::close(fd);
            }
            return;
        }
        // An existing folder, or a link to one, is passed over. Anything else at that path makes
        // create_directory fail and the walk throw.
        if (fs::is_directory(StatusOf(accumulated))) continue;
        std::error_code ec;
        fs::create_directory(accumulated, ec);
        ThrowIf(ec);
    }
}

void ForceRemove(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a folder is removed as a link, and its
    // target is never made writable or emptied.
    const auto link = fs::symlink_status(path, ec);
    if (ec) throw std::system_error(ec);
    if (fs::is_directory(link)) MakeWritableFolders(path);
    fs::remove_all(path, ec);
    ThrowIf(ec);
}

void ReplaceFileContent(const fs::path& target, const std::string& data) {
    TempFile temp(target);
    const int fd = temp.fd();
    bool ok = true;
    const char* bytes = data.data();
    std::size_t left = data.size();
    while (ok && left > 0) {
        // write may write fewer bytes than asked, so the loop advances by n. An EINTR interruption
        // retries the same write.
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n >= 0;
        if (ok) {
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // fsync puts the data on disk before the rename publishes it, so the target never names a file
    // with part of its content missing.
    ok = ok && ::fsync(fd) == 0;
    // errno is captured right after a write or fsync failure, before Close can change it. A Close
    // failure replaces it only when everything before it succeeded.
    int error = errno;
    if (!temp.Close() && ok) {
        ok = false;
        error = errno;
    }
    // temp.Release is reached only after the rename succeeded. On any failure, the target keeps
    // its old content and the saved errno is thrown, or the rename's own errno when only the
    // rename failed.
    if (ok && ::rename(temp.path().c_str(), target.c_str()) == 0) {
        temp.Release();
        return;
    }
    if (ok) error = errno;
    throw std::system_error(error, std::generic_category(), "cannot write " + target.string());
}

void CopyOver(const fs::path& from, const fs::path& to) {
    TempFile temp(to);
    std::error_code ec;
    fs::copy_file(from, temp.path(), fs::copy_options::overwrite_existing, ec);
    // The rename happens only after a complete copy, so `to` is never a partial copy.
    if (!ec) fs::rename(temp.path(), to, ec);
    if (ec) throw std::system_error(ec);
    temp.Release();
}

}  // namespace quire

bool FileExist(const std::string& sFileName) {
    try {
        // A missing path answers false without logging; other status errors are logged below.
        return fs::is_regular_file(StatusOf(sFileName));
    } catch (...) {
        WriteLog("FileExist Err:" + quire::DescribeCurrentException() + " FileName:" + sFileName,
                 quire::kScanTitle);
        return false;
    }
}

bool RenameFile(const std::string& sSourcePath, const std::string& sTargetPath) {
    try {
        return FileMove(sSourcePath, sTargetPath, false);
    } catch (...) {
        WriteLog("RenameFile Err:" + quire::DescribeCurrentException() + " FileName:" + sSourcePath,
                 quire::kScanTitle);
        return false;
    }
}

bool FileDelete(const std::string& sPath, bool bShowMsg) {
    const std::string& path = sPath;
    try {
        // Empty, relative and missing paths, and anything that is neither a file nor a folder,
        // count as nothing to delete.
        if (GetPathType(path) == -1) return true;
        quire::ForceRemove(path);
        quire::DoEvents();
        return true;
    } catch (...) {
        const std::string description = quire::DescribeCurrentException();
        // The message box, when asked for, shows the description and the path on separate lines.
        // The log entry is written either way.
        if (bShowMsg) quire::MsgBox(description + "\r" + path, "FileDelete");
        WriteLog("FileDelete Err:" + description + " FileName:" + path, kGlobalSource);
        return false;
    }
}

bool FileCopy(const std::string& sSourcePath, const std::string& sTargetPath, bool bShowMsg) {
    try {
        // No placeholder is made at the target: the copy lands there by a
        // rename, so a failed copy leaves the target as it was.
        quire::CreatePathWalk(sTargetPath, false);
        quire::CopyOver(sSourcePath, sTargetPath);
        quire::DoEvents();
        return true;
    } catch (...) {
        const std::string description = quire::DescribeCurrentException();
        if (bShowMsg) {
            quire::MsgBox(description + "\r" + sSourcePath + "\r" + sTargetPath, "FileCopy");
        }
        WriteLog(
            "FileCopy Err:" + description + " fromPath:" + sSourcePath + "toPath:" + sTargetPath,
            kGlobalSource);
        return false;
    }
}

bool FileMove(const std::string& sSourcePath, const std::string& sTargetPath, bool bShowMsg) {
    try {
        // Copying a file onto itself and then deleting the source would lose it.
        std::error_code ec;
        // equivalent reports an error when either path is missing; that counts as two different
        // files, and the move goes on to the copy.
        if (fs::equivalent(sSourcePath, sTargetPath, ec)) return true;
        if (!FileCopy(sSourcePath, sTargetPath, bShowMsg)) return false;
        // The source is removed only after a successful copy, so a failed copy loses nothing.
        return FileDelete(sSourcePath, bShowMsg);
    } catch (...) {
        if (bShowMsg) {
            quire::MsgBox(
                quire::DescribeCurrentException() + "\r" + sSourcePath + "\r" + sTargetPath,
                "DialogFileMove");
        }
        return false;
    }
}

int GetPathType(const std::string& sPath) {
    try {
        // Relative paths are rejected before any status call, so they never resolve against the
        // working directory.
        if (sPath.empty() || sPath.front() != '/') return -1;
        const auto st = StatusOf(sPath);
        if (fs::is_regular_file(st)) return 1;
        if (fs::is_directory(st)) return 2;
        return -1;
    } catch (...) {
        return -1;
    }
}

bool CreatePath(const std::string& sPath) {
    try {
        const std::string& path = sPath;
        if (path.empty()) return false;
        const auto st = StatusOf(path);
        // The point test looks at the whole path, so "/a.b/c" is expected to be a file and "/a/b"
        // a folder. When the path already is that kind, nothing is created.
        if (path.find('.') != std::string::npos ? fs::is_regular_file(st) : fs::is_directory(st)) {
            return true;
        }
        quire::CreatePathWalk(path, true);
        return true;
    } catch (...) {
        return false;
    }
}

std::string GetFilePath(const std::string& sText, const std::string& sSeparator) {
    if (sSeparator.empty()) return {};
    // "/a/b/c.tif" gives "/a/b/". With a separator of several characters, the whole separator is
    // kept.
    const auto pos = sText.rfind(sSeparator);
    if (pos == std::string::npos) return {};
    return sText.substr(0, pos + sSeparator.size());
}

std::string GetFileNameNoExt(const std::string& sPath) {
    const auto slash = sPath.rfind('/');
    const std::string name = slash == std::string::npos ? sPath : sPath.substr(slash + 1);
    // The last point of the name decides, so "x.y.tif" gives "x.y" and ".db" gives an empty
    // result.
    const auto point = name.rfind('.');
    if (point == std::string::npos) {
        throw std::invalid_argument("the file name " + name + " has no extension");
    }
    return name.substr(0, point);
}

std::string GetFileExtName(const std::string& sPath) {
    const auto point = sPath.rfind('.');
    // "/a/x.tif" gives "tif". The search covers the whole text, not just the file name.
    return point == std::string::npos ? sPath : sPath.substr(point + 1);
}

std::string AddBackslash(const std::string& sPath) {
    // An empty path gives "/".
    if (!sPath.empty() && sPath.back() == '/') return sPath;
    return sPath + "/";
}
