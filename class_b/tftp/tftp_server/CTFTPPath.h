#pragma once

#include <string>

// Lexical checks of the paths that admission builds from a client's file name.
class CTFTPPath {
public:
    // Whether the path names something strictly below the root once "." and ".." pieces and repeated
    // separators are resolved as text ("/" is the separator). Neither is looked up on disk.
    static bool isBeneath(const std::string& root, const std::string& path);
    // The path with "." and ".." pieces and repeated separators resolved as text; a ".." that climbs
    // above the start stays. A leading "/" stays.
    static std::string normalise(const std::string& path);
    // The text with the file and each of its folders, where it names them in quotes (as they are or as the
    // logs show them), replaced by the quoted name: an error text for a client that keeps the server's
    // own paths from it.
    static std::string withRequestedName(const std::string& text, const std::string& file, const std::string& name);
};
