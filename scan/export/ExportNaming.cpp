/*
 * Builds the names exported documents receive and checks them before use. MakeNewDocumentNames
 * picks either the system rule, which keeps each name or prefixes the batch name, or the
 * user-defined format. SplitPieces cuts that format into pieces, and TranslatePiece turns each
 * piece into a serial number, a clock field or literal text. CheckNaming runs its own format
 * checks, then the builder, then refuses mismatched counts, duplicates and names that cannot be
 * file names, returning the first refusal it meets.
 */
#include "scan/export/ExportNaming.h"

#include <cstdio>

namespace quire {
namespace {

// Each '[', ']' or ',' starts a new piece, so brackets never reach a piece and neighbouring
// brackets leave empty ones: "[A][##]" gives "", "A", "", "##", "". Piece 0 holds whatever came
// before the first separator.
std::vector<std::string> SplitPieces(const std::string& format) {
    std::vector<std::string> pieces(1);
    for (char c : format) {
        if (c == '[' || c == ']' || c == ',') {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

std::string TwoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

// Pads with zeros to the token's width but never cuts: k=7 under "###" gives "007", k=1234 under
// "##" gives "1234".
std::string Serial(int k, std::size_t width) {
    std::string digits = std::to_string(k);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// One to five '#' characters and nothing else; a sixth '#' makes the piece literal text.
bool IsSerialToken(const std::string& piece) {
    return !piece.empty() && piece.size() <= 5 && piece.find_first_not_of('#') == std::string::npos;
}

// A date token becomes the clock's field; every other piece stays literal.
std::string TranslatePiece(const std::string& piece, int k, const NamingClock& clock) {
    if (IsSerialToken(piece)) return Serial(k, piece.size());
    // Each date token calls the clock on its own; tm_year and tm_mon are offsets, hence the +1900
    // and +1.
    if (piece == "YYYY") return std::to_string(clock().tm_year + 1900);
    if (piece == "MM") return TwoDigits(clock().tm_mon + 1);
    if (piece == "DD") return TwoDigits(clock().tm_mday);
    if (piece == "hh") return TwoDigits(clock().tm_hour);
    if (piece == "mm") return TwoDigits(clock().tm_min);
    if (piece == "ss") return TwoDigits(clock().tm_sec);
    return piece;
}

// Only the bracketed forms "[#]" through "[#####]" count here, so a serial token set off by commas
// is not found.
bool HasSerialToken(const std::string& format) {
    for (const char* token : {"[#]", "[##]", "[###]", "[####]", "[#####]"}) {
        if (format.find(token) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Only spaces are trimmed; tabs stay.
std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::vector<std::string> CreateNewDocNamesFor文档包加文档名(const std::vector<std::string>& names,
                                                            const std::string& batchName) {
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const auto& name : names) result.push_back(batchName + "_" + name);
    return result;
}

std::vector<std::string> MakeNewDocumentNamesForSystem(const std::string& ruleText,
                                                       const std::vector<std::string>& names,
                                                       const std::string& batchName) {
    if (ruleText == kRuleBatchAndOwnName) {
        return CreateNewDocNamesFor文档包加文档名(names, batchName);
    }
    return names;
}

std::vector<std::string> MakeNewDocumentNamesForUserDefinition(
    const std::string& format, const std::vector<std::string>& names, const NamingClock& clock) {
    const std::string trimmed = TrimBlanks(format);
    if (trimmed.empty()) return {};
    const auto pieces = SplitPieces(trimmed);
    // Fewer than three pieces means no separator pair: "A" gives one piece and "[A" two, and both
    // build nothing, which CheckNaming reports as a missing bracket pair.
    if (pieces.size() < 3) return {};
    std::vector<std::string> result;
    result.reserve(names.size());
    // k counts from 1, so the first document's serial is 1; piece 0 is skipped. With "[A][##]" the
    // third document is named "A03".
    for (std::size_t k = 1; k <= names.size(); ++k) {
        std::string name;
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            name += TranslatePiece(pieces[i], static_cast<int>(k), clock);
        }
        result.push_back(std::move(name));
    }
    return result;
}

std::vector<std::string> MakeNewDocumentNames(int reNameType, const std::string& formatString,
                                              const std::vector<std::string>& names,
                                              const std::string& batchName,
                                              const NamingClock& clock) {
    try {
        if (reNameType == kReNameUserDefined) {
            return MakeNewDocumentNamesForUserDefinition(formatString, names, clock);
        }
        return MakeNewDocumentNamesForSystem(formatString, names, batchName);
    } catch (...) {
        return names;
    }
}

NamingCheck CheckNaming(int reNameType, const std::string& formatString,
                        const std::vector<std::string>& names, const std::string& batchName,
                        const NamingClock& clock) {
    NamingCheck check;
    const bool userDefined = reNameType == kReNameUserDefined;
    // Only the user-defined format is trimmed; a system rule text must match exactly.
    const std::string format = userDefined ? TrimBlanks(formatString) : formatString;
    if (userDefined) {
        if (format.empty()) {
            check.message = kMsgEmptyFormat;
            return check;
        }
        if (names.size() > 1 && !HasSerialToken(format)) {
            check.message = kMsgSerialRequired;
            return check;
        }
    }
    // An empty document list passes every later check with no names.
    check.names = MakeNewDocumentNames(reNameType, format, names, batchName, clock);
    if (check.names.size() != names.size()) {
        check.message = kMsgNoBracketPair;
        return check;
    }
    // Every pair is compared, quadratic in the number of documents; the first duplicate found ends
    // the check.
    for (std::size_t i = 0; i < check.names.size(); ++i) {
        for (std::size_t j = i + 1; j < check.names.size(); ++j) {
            if (check.names[i] == check.names[j]) {
                check.message = kMsgDuplicateNames;
                return check;
            }
        }
    }
    for (const auto& name : check.names) {
        if (!IsSingleFileName(name)) {
            check.message = std::string(kMsgBadNamePrefix) + name + "”。]";
            return check;
        }
    }
    check.ok = true;
    return check;
}

}  // namespace quire
