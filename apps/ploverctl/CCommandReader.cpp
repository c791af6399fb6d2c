#include "CCommandReader.h"

#include "standard/hlx_text.h"

#include <istream>

CCommandReader::CCommandReader(std::istream& in, source_t source) : m_in(in), m_source(source) {}

bool CCommandReader::next(std::string& block) {
    block.clear();
    std::string line;
    while (!m_finished) {
        if (!std::getline(m_in, line)) {
            m_finished = true;
            break;
        }
        // Text lines, as on the platform the client came from: a command file written there stores
        // its values without a CR.
        if (!m_in.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (m_source == kFile)
            hlx::ltrimSet(line, " \t");
        if (line.rfind('#', 0) == 0 || (m_source != kFile && line.rfind(';', 0) == 0))
            continue;
        if (line.empty() || line == "-") {
            if (!block.empty() || m_source == kTerminal)
                return true;
            continue;
        }
        block += line;
        block += '\n';
    }
    return !block.empty();
}
