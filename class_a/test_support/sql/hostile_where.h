#pragma once

// The corpus of console "where" texts of hostile_where.txt beside this header, read for the tests
// that run it: its seeded policies, the reading session's domains and each text with its outcome.
// The file's header comment tells the line format.

#include <cctype>
#include <fstream>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hlx::test {

struct CHostileWhere {
    struct CSeed {
        std::string policy;
        std::string domain;
    };
    struct CCase {
        size_t line = 0;
        std::string text;
        bool refused = false;
        // The policies listed when not refused.
        std::set<std::string> names;
    };

    std::vector<CSeed> seeds;
    std::vector<std::string> reads;
    std::vector<CCase> cases;
};

// A text about the domain memberships (the alias DI, in any letter case). A write has no domain
// condition, so such a text selects among every policy, not only among the session's.
inline bool aboutMemberships(const std::string& text) {
    std::string upper = text;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper.find("DI.") != std::string::npos;
}

// The names of the records of a select reply (its "name=" lines), as the outcomes give them.
inline std::set<std::string> namesListed(const std::string& reply) {
    std::set<std::string> names;
    std::istringstream in(reply);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("name=", 0) == 0)
            names.insert(line.substr(5));
    return names;
}

// Throws std::runtime_error for a file that is missing or a line it cannot read.
inline CHostileWhere readHostileWhere(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    CHostileWhere corpus;
    std::string line;
    size_t number = 0;
    auto bad = [&] { throw std::runtime_error(path + ":" + std::to_string(number) + ": unreadable line"); };
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            bad();
        const std::string outcome = line.substr(0, tab);
        const std::string rest = line.substr(tab + 1);
        if (outcome == "seed") {
            const size_t second = rest.find('\t');
            if (second == std::string::npos)
                bad();
            corpus.seeds.push_back({rest.substr(0, second), rest.substr(second + 1)});
        } else if (outcome == "reads") {
            corpus.reads.push_back(rest);
        } else if (outcome == "refused") {
            corpus.cases.push_back({number, rest, true, {}});
        } else if (outcome.rfind("lists:", 0) == 0) {
            CHostileWhere::CCase entry{number, rest, false, {}};
            std::string names = outcome.substr(6);
            size_t start = 0;
            while (!names.empty() && start <= names.size()) {
                const size_t comma = names.find(',', start);
                entry.names.insert(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            corpus.cases.push_back(entry);
        } else {
            bad();
        }
    }
    return corpus;
}

} // namespace hlx::test
