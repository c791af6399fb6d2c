#pragma once

#include <iosfwd>
#include <string>

// The requests of the command loop, read block by block from a file or from standard input. A block
// is lines each followed by a line end; an empty line or a line "-" ends it, and lines beginning with
// '#' are comments (in standard input also those beginning with ';'). A CR right before a line end is
// dropped. A file's lines lose their leading blanks and tabs. An empty block is a request only when a person typed it at a terminal: it
// repeats the last request.
class CCommandReader {
public:
    enum source_t { kFile, kPipe, kTerminal };

    CCommandReader(std::istream& in, source_t source);

    // False when no block is left. A last line without its line end counts.
    bool next(std::string& block);

private:
    std::istream& m_in;
    source_t m_source;
    bool m_finished = false;
};
