#pragma once

// Seeds a console database for the end-to-end tests: roles from capability texts, console users with
// enciphered passwords and their roles, a database super user, device accounts with their domains and
// TFTP policies. It opens the TFTP persistence stack in mode 2 on a host whose database folder and
// storage folder are the given ones (the daemon's, in those tests), with kestreld stopped. The
// passwords are enciphered as the console's admin_password stores its own: under the console's key
// file (rconsole.private_key_file of the host's settings, else the default name, in the storage
// folder, created when missing). For tests only: never installed.

#include "oodb_persistence/testing/CPrstTestHost.h"
#include "security/CDomainID.h"
#include "security/CBlowfish.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPrstDBSession;
class CPrstContext;

class CPrstSeedFixture {
public:
    // Nothing is opened yet: the settings may still change.
    CPrstSeedFixture(const std::string& databaseFolder, const std::string& storageFolder);
    ~CPrstSeedFixture();
    CPrstSeedFixture(const CPrstSeedFixture&) = delete;
    CPrstSeedFixture& operator=(const CPrstSeedFixture&) = delete;

    // Writes the shipped spec files into the database folder when it has none, loads the back end,
    // keys the cipher and opens the session. Throws on failure.
    void open();
    // Closes the session and unloads the back end.
    void close();

    // The role's domain id.
    int32_t role(const std::string& name, const std::string& capabilities);
    // The account's access id; the roles by name, min_create_rights as domain names or ids.
    int32_t user(const std::string& name, const std::string& password, const std::vector<std::string>& roles,
                 bool enabled = true, const std::string& minCreateRights = std::string());
    // A user in the role "Administrators" that owns the built-in Administrators domain (id 0), with
    // every right on "*"; the role is made once.
    int32_t superUser(const std::string& name, const std::string& password,
                      const std::string& minCreateRights = "0");
    // A device account of the class in the domains (by name; made as device domains when missing).
    int32_t deviceAccount(const std::string& name, const std::string& accountClass,
                          const std::vector<std::string>& domains);
    // A policy in the domain (by name; made as a device domain when missing); its key.
    int32_t policy(const std::string& name, const std::string& domain);
    // A policy in every one of the domains, each made as a device domain when missing; its key.
    int32_t policy(const std::string& name, const std::vector<std::string>& domains);

    // A stored SQL query from its text, in the domain (by name; made as a device domain when missing);
    // its unique id.
    int32_t query(const std::string& text, const std::string& domain);

    // The stored form of a password, and back.
    std::string encipher(const std::string& password) const;
    std::string decipher(const std::string& stored) const;

    prst_test::CPrstTestHost& host();
    CPrstDBSession* session() const { return m_session; }
    CPrstContext* context();

private:
    class CSeedHost;

    CDomainID _domain(const std::string& name);
    void _entry(const std::string& account, const std::string& role);

    std::unique_ptr<CSeedHost> m_host;
    std::unique_ptr<CPrstTFTPInitializer> m_initializer;
    CPrstDBSession* m_session = nullptr;
    hlx::CBlowfish m_cipher;
};
