/*
 * Wraps std::filesystem and the scan library's removal and path walk for the workstation window.
 * Failures become message boxes, a false answer or a description. Each helper stands alone and
 * holds no state.
 */
#include "desk/DeskFileHelpers.h"

#include <QFileDialog>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "desk/DeskGlobals.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace fs = std::filesystem;

namespace DeskFileHelpers {
namespace {

// Answers whether the path is of the wanted kind; an error other than "not
// there" is shown as "<label> Err:<description> <name>:<path>".
bool Exists(const std::string& path, fs::file_type wanted, const std::string& label,
            const std::string& name) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    // A missing path is a plain no with no message, while any other error shows one. A path of
    // another kind, such as a file where a folder is asked for, answers false quietly.
    if (ec && st.type() != fs::file_type::not_found) {
        quire::MsgBox(label + " Err:" + ec.message() + " " + name + ":" + path,
                      DeskGlobals::kAppTitle);
        return false;
    }
    return st.type() == wanted;
}

}  // namespace

std::string BrowseForFolder(QWidget* owner, const std::string& sTitle) {
    try {
        const QString chosen = QFileDialog::getExistingDirectory(
            owner, QString::fromStdString(sTitle), QString(), QFileDialog::ShowDirsOnly);
        const std::string path = chosen.toStdString();
        // Text after an embedded NUL character is cut off.
        return path.substr(0, path.find('\0'));
    } catch (...) {
        return {};
    }
}

bool FolderExist(const std::string& sPath) {
    return Exists(sPath, fs::file_type::directory, "FolderExist", "Path");
}

bool FileExist(const std::string& sPath) {
    return Exists(sPath, fs::file_type::regular, "FileExist", "FileName");
}

bool FileDelete(const std::string& sPath) {
    try {
        // symlink_status looks at the link itself, so a link to a folder is deleted as a file
        // while a real folder is refused.
        const auto st = fs::symlink_status(sPath);
        if (!fs::exists(st) || fs::is_directory(st)) return false;
        quire::ForceRemove(sPath);
        quire::DoEvents();
        return true;
    } catch (...) {
        return false;
    }
}

std::string FolderDeleteProblem(const std::string& sPath) {
    try {
        std::error_code ec;
        if (!fs::is_directory(fs::status(sPath, ec))) {
            // A path that exists but is no folder reports "no such file or directory"; a status
            // error reports that error.
            throw std::system_error(
                ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
        }
        quire::ForceRemove(sPath);
        return "";
    } catch (...) {
        return quire::DescribeCurrentException();
    }
}

bool FolderDelete(const std::string& sPath) {
    const std::string problem = FolderDeleteProblem(sPath);
    if (problem.empty()) return true;
    quire::MsgBox(problem + "\r" + sPath, "FolderDelete");
    return false;
}

bool CreatePath(const std::string& sPath) {
    std::error_code ec;
    // A point anywhere in the path counts, a parent folder's too. For "/data/v1.2/batch" an
    // existing folder is not taken as done, and the walk runs again.
    const bool asFile = sPath.find('.') != std::string::npos;
    const auto st = fs::status(sPath, ec);
    if (asFile ? fs::is_regular_file(st) : fs::is_directory(st)) return true;
    quire::CreatePathWalk(sPath, false);
    return true;
}

void WriteMarkerFile(const std::string& sPath) {
    try {
        std::error_code ec;
        // A dangling link already counts as present, so nothing is written through it.
        if (fs::exists(fs::symlink_status(sPath, ec))) return;
        std::ofstream out(sPath, std::ios::app | std::ios::binary);
        out << "The barcode library is available to the scan library.\n\n";
    } catch (...) {
    }
}

std::string AddBackslash(const std::string& sPath) { return ::AddBackslash(sPath); }

int CheckInvalidChar(int iKeyAscii, const std::string& sPrompt) {
    switch (iKeyAscii) {
        case '~':
        case '`':
        case '!':
        case '@':
        case '$':
        case '%':
        case '^':
        case '&':
        case '*':
        case ':':
        case '{':
        case '}':
        case '\\':
        case '/':
        case '"':
        case '<':
        case '>':
        case '|':
        case '?':
            quire::MsgBox(sPrompt + "\r\n" + kInvalidCharList, DeskGlobals::kAppTitle,
                          quire::MsgIcon::Information);
            // Returning 0 swallows the key; every other character, '#' or '(' among them, comes
            // back unchanged.
            return 0;
        default:
            return iKeyAscii;
    }
}

}  // namespace DeskFileHelpers
