#pragma once
// The workstation's own file helpers. Unlike the scan library's set they
// report failures in message boxes titled with the application title (or
// not at all), and CreatePath lets its failures through.

#include <string>

class QWidget;

namespace DeskFileHelpers {

// The folder picker owned by `owner`; the chosen folder, or empty text when
// cancelled.
std::string BrowseForFolder(QWidget* owner, const std::string& sTitle);

// On failure: "FolderExist Err:<description> Path:<path>"; false.
bool FolderExist(const std::string& sPath);
// On failure: "FileExist Err:<description> FileName:<path>"; false.
bool FileExist(const std::string& sPath);
// Deletes one file, read-only or not. Any failure, a missing file included,
// answers false without a message.
bool FileDelete(const std::string& sPath);
// Deletes the folder with everything in it. On failure a message
// "<description>\r<path>" titled "FolderDelete"; false.
bool FolderDelete(const std::string& sPath);
// The same without a message, for a worker thread: the description of the
// failure, empty when the folder is gone.
std::string FolderDeleteProblem(const std::string& sPath);
// Creates every missing folder of the path; a last piece holding a point is
// taken for a file name and not created. Throws std::system_error on failure.
bool CreatePath(const std::string& sPath);
// Writes a one-line marker file unless a file is already there. Failures
// are ignored.
void WriteMarkerFile(const std::string& sPath);
// The path with "/" appended unless it already ends in one.
std::string AddBackslash(const std::string& sPath);

// The key filter of name fields: the character code, or 0 after telling the
// user (prompt, line break, the refused characters) when the character may
// not appear in a name.
int CheckInvalidChar(int iKeyAscii, const std::string& sPrompt);

// The list of refused characters as the message shows it.
inline constexpr const char* kInvalidCharList = "~ ` ! @  $ % ^ & * : { } \\ / : * ? \" < > | ";

}  // namespace DeskFileHelpers
