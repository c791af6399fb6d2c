/*
 * Compares and rewrites paths purely as text, without asking the file system, so symbolic links
 * are not followed. Both isBeneath() and normalise() rest on resolve(), which splits a path into
 * pieces that are views into the caller's string; that string must outlive them.
 * withRequestedName() works apart from these and edits a message text.
 */
#include "tftp_server/CTFTPPath.h"

#include "standard/hlx_text.h"

#include <string_view>
#include <vector>

namespace {
// The pieces of the path after resolving; each ".." that climbs above its start goes to climbs.
void resolve(const std::string& path, std::vector<std::string_view>& pieces, std::vector<std::string_view>& climbs) {
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            // With no piece left to drop, the ".." is kept as a climb: "a/../../b" gives the piece
            // "b" and one climb. This holds for absolute paths too, so "/../a" has a climb.
            if (pieces.empty())
                climbs.push_back(piece);
            else
                pieces.pop_back();
            continue;
        }
        pieces.push_back(piece);
    }
}
} // namespace

bool CTFTPPath::isBeneath(const std::string& root, const std::string& path) {
    const bool rootAbsolute = !root.empty() && root[0] == '/';
    const bool pathAbsolute = !path.empty() && path[0] == '/';
    if (rootAbsolute != pathAbsolute)
        return false;
    std::vector<std::string_view> rootPieces;
    std::vector<std::string_view> pathPieces;
    std::vector<std::string_view> climbs;
    // Both calls share climbs, so a climb in either path is enough to refuse.
    resolve(root, rootPieces, climbs);
    resolve(path, pathPieces, climbs);
    if (!climbs.empty())
        return false;
    // Equal counts mean the root itself or something beside it, and neither lies strictly below.
    if (pathPieces.size() <= rootPieces.size())
        return false;
    // Whole pieces are compared, not characters: "/srv/tftp2/a" is not beneath "/srv/tftp",
    // although the text starts the same.
    for (size_t i = 0; i < rootPieces.size(); ++i)
        if (rootPieces[i] != pathPieces[i])
            return false;
    return true;
}

std::string CTFTPPath::normalise(const std::string& path) {
    std::vector<std::string_view> pieces;
    std::vector<std::string_view> climbs;
    resolve(path, pieces, climbs);
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    bool first = true;
    // Climbs go first because one is recorded only when no piece is left, so the surviving pieces
    // all come after them: "../a/./b/../c" becomes "../a/c".
    for (const auto* list : {&climbs, &pieces})
        for (std::string_view piece : *list) {
            if (!first)
                out += '/';
            out.append(piece);
            first = false;
        }
    return out;
}

std::string CTFTPPath::withRequestedName(const std::string& text, const std::string& file, const std::string& name) {
    std::string out = text;
    const std::string named = "'" + name + "'";
    // The file first, then its folders from the deepest up: a shorter path never cuts into a longer one.
    for (size_t end = file.size(); end != 0 && end != std::string::npos; end = file.rfind('/', end - 1)) {
        const std::string path = file.substr(0, end);
        for (const std::string& form : {hlx::escape_control_chars(path), path}) {
            // The quotes are part of the search, so "/srv" matches only where it stands quoted as
            // a whole, not inside a longer path.
            const std::string quoted = "'" + form + "'";
            // The search goes on behind the inserted name. If the name equals the path, searching
            // from the same place would find it again without end.
            for (size_t at = out.find(quoted); at != std::string::npos; at = out.find(quoted, at + named.size()))
                out.replace(at, quoted.size(), named);
        }
    }
    return out;
}
