// db-seed DB_FOLDER STORAGE_FOLDER COMMAND...: seeds the console database of a stopped kestreld for the
// end-to-end tests. Commands, each given once or more:
//   role NAME CAPABILITIES        a role from a capability text such as "*:read,write,create"
//   user NAME PASSWORD ROLE[,ROLE...]
//   superuser NAME PASSWORD       a user whose role owns the Administrators domain, every right on "*"
//   policy NAME DOMAIN[,DOMAIN...] a TFTP policy in the domains (made as device domains when missing)
//   policies COUNT                db-load's listing layout: the roles d1 to d10 ("policy:read"), each a
//                                 domain, and COUNT policies, the one of key k in d(1 + k % 10) and
//                                 d(1 + (k + 5) % 10), named policy-NNNNNNN in another order than their keys
// Exit 0 when all are stored; 1 with the reason on standard error, and nothing of the run stored.

#include "standard/CException.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string verb;
    std::vector<std::string> arguments;
};

int usage(const std::string& problem) {
    std::cerr << "db-seed: " << problem << "\n"
              << "usage: db-seed DB_FOLDER STORAGE_FOLDER COMMAND...\n"
              << "  role NAME CAPABILITIES | user NAME PASSWORD ROLE[,ROLE...] | superuser NAME PASSWORD |"
                 " policy NAME DOMAIN[,DOMAIN...] | policies COUNT\n";
    return 1;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// The database files of the run, set aside so that a failed run leaves them as they were.
class CBackup {
public:
    explicit CBackup(const std::string& database) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const std::filesystem::path file(database + suffix);
            m_files.push_back({file, std::filesystem::path(file.string() + ".db-seed"), std::filesystem::exists(file)});
            if (m_files.back().existed)
                std::filesystem::copy_file(file, m_files.back().saved,
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }
    void restore() {
        for (const Saved& saved : m_files) {
            std::error_code ignored;
            std::filesystem::remove(saved.file, ignored);
            if (saved.existed)
                std::filesystem::rename(saved.saved, saved.file, ignored);
        }
        m_files.clear();
    }
    ~CBackup() {
        for (const Saved& saved : m_files) {
            std::error_code ignored;
            std::filesystem::remove(saved.saved, ignored);
        }
    }

private:
    struct Saved {
        std::filesystem::path file;
        std::filesystem::path saved;
        bool existed;
    };
    std::vector<Saved> m_files;
};

// The policies of db-load's listing layout; the roles are made first, so that the policies' domains are theirs.
void layout(CPrstSeedFixture& fixture, const std::string& text) {
    const long long count = std::stoll(text);
    for (int domain = 1; domain <= 10; ++domain)
        fixture.role("d" + std::to_string(domain), "policy:read");
    for (long long key = 1; key <= count; ++key) {
        char name[32];
        std::snprintf(name, sizeof name, "policy-%07lld", (key * 7919) % count);
        fixture.policy(name, {"d" + std::to_string(1 + key % 10), "d" + std::to_string(1 + (key + 5) % 10)});
    }
}

void run(CPrstSeedFixture& fixture, const Command& command) {
    const std::vector<std::string>& a = command.arguments;
    if (command.verb == "role")
        fixture.role(a[0], a[1]);
    else if (command.verb == "user")
        fixture.user(a[0], a[1], split(a[2]));
    else if (command.verb == "superuser")
        fixture.superUser(a[0], a[1]);
    else if (command.verb == "policies")
        layout(fixture, a[0]);
    else
        fixture.policy(a[0], split(a[1]));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return usage("a database folder, a storage folder and at least one command are needed.");
    const std::string database = argv[1];
    const std::string storage = argv[2];
    std::vector<Command> commands;
    for (int i = 3; i < argc;) {
        const std::string verb = argv[i++];
        const int count = verb == "policies"                                             ? 1
                          : verb == "role" || verb == "superuser" || verb == "policy" ? 2
                          : verb == "user"                                             ? 3
                                                                                       : -1;
        if (count < 0)
            return usage("unknown command '" + verb + "'.");
        if (argc - i < count)
            return usage("'" + verb + "' needs " + std::to_string(count) + " arguments.");
        Command command{verb, {}};
        for (int n = 0; n < count; ++n)
            command.arguments.emplace_back(argv[i++]);
        if (command.arguments[0].empty())
            return usage("'" + verb + "' needs a name.");
        if (verb == "policies" && (command.arguments[0].find_first_not_of("0123456789") != std::string::npos ||
                                   command.arguments[0].size() > 9 || std::stoll(command.arguments[0]) < 1))
            return usage("'policies' needs a count from 1 to 999999999.");
        commands.push_back(command);
    }
    int status = 0;
    try {
        std::filesystem::create_directories(database);
        CBackup backup(database + "/kestrel.db");
        std::string failure;
        {
            CPrstSeedFixture fixture(database, storage);
            try {
                fixture.open();
                for (const Command& command : commands)
                    run(fixture, command);
            } catch (hlx::CException& e) {
                failure = e.message().formatted() + " " + e.reason().formatted();
            }
        }
        if (!failure.empty()) {
            backup.restore();
            std::cerr << "db-seed: " << failure << "\n";
            status = 1;
        }
    } catch (std::exception& e) {
        std::cerr << "db-seed: " << e.what() << "\n";
        status = 1;
    }
    return status;
}
