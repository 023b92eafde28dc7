#pragma once
// The scan library's file helpers. Every path is a full path text: an
// absolute path with "/" between its pieces, taken exactly as given (never
// trimmed: blanks belong to names). None of them throws except
// GetFileNameNoExt on a name without an extension; failures are logged and
// answered with false.

#include <filesystem>
#include <string>

// Whether a regular file exists at the path. On failure logs
// "FileExist Err:<description> FileName:<path>" and answers false.
bool FileExist(const std::string& sFileName);

// Moves the file without messages (FileMove).
bool RenameFile(const std::string& sSourcePath, const std::string& sTargetPath);

// Deletes the file, or the folder with everything in it, read-only entries
// included. Nothing at the path, an empty or a relative path is success.
bool FileDelete(const std::string& sPath, bool bShowMsg = false);

// Copies over any existing target, read-only ones included, creating the
// target's folders. A failed copy leaves an existing target as it was and
// no placeholder where there was none.
bool FileCopy(const std::string& sSourcePath, const std::string& sTargetPath,
              bool bShowMsg = false);

// FileCopy, then FileDelete of the source. A source and target naming the
// same file is left alone and answers true.
bool FileMove(const std::string& sSourcePath, const std::string& sTargetPath,
              bool bShowMsg = false);

// -1 nothing usable there (empty, relative, missing), 1 a file, 2 a folder.
// The path is taken exactly as given: blanks are part of a name.
int GetPathType(const std::string& sPath);

// Creates every missing folder of the path. When the whole path holds a
// point it is taken for a file path, and an empty file is made at a last
// piece holding a point. True when the path exists afterwards.
bool CreatePath(const std::string& sPath);

// The text up to and including the last separator; empty when there is none.
std::string GetFilePath(const std::string& sText, const std::string& sSeparator = "/");

// The file name without folder and extension ("/a/x.y.tif" gives "x.y").
// Throws std::invalid_argument when the name has no point.
std::string GetFileNameNoExt(const std::string& sPath);

// The text after the last point; the whole text when there is none.
std::string GetFileExtName(const std::string& sPath);

// The path with "/" appended unless it already ends in one.
std::string AddBackslash(const std::string& sPath);

namespace quire {

// Building blocks shared with the workstation's own helpers; these throw
// std::system_error (what() is the system's description) on failure.

// The folder walk of CreatePath. At a last piece holding a point it makes an
// empty file when `createFile` is set and stops either way.
void CreatePathWalk(const std::string& sPath, bool createFile);

// Removes a file, a symbolic link, or a folder with everything in it. Entries
// without write permission are removed too: folders are made writable on
// the way down. A link to a folder is removed, never followed.
void ForceRemove(const std::filesystem::path& path);

// Copies `from` over `to` through a temporary file beside `to`, so that `to`
// is either the old file or the complete copy.
void CopyOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `target` with `data`: written to a work file beside it, flushed
// to disk and renamed over it, so that the target is the old file or the
// new one, never a torn one, whoever else writes it at the same time.
void ReplaceFileContent(const std::filesystem::path& target, const std::string& data);

}  // namespace quire
