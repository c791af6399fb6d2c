/*
 * Opens a TFTP persistence session on the given folders and writes accounts, roles, domains,
 * policies and queries into it, mostly by parsing a key=value text and committing the object.
 * open() has to run before any record method, since they work on m_session and the initializer's
 * context, and before encipher() and decipher(), which need the key it loads. Records name one
 * another in their texts, so a domain or account is committed before the record that refers to it.
 * close() ends the session and also runs from the destructor.
 */
#include "tftp_database/testing/CPrstSeedFixture.h"

#include "kestrel_admin/CTFTPRConsoleHandler.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "prst_generic/COIDTranslator.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"
#include "prst_generic/CPrstSQLQuery.h"
#include "prst_generic/CPrstUserAccessControl.h"
#include "prst_generic/CPrstUserAccount.h"
#include "rconsole_base/CRConsoleHandler.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPPolicy.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The class names the session is opened with. Classes that no method here creates directly, such
// as CPrstDomainGroup and CPrstCapability, are listed too. A record method for a further class
// needs its name in this list, or make() may refuse it.
const std::deque<std::string>& seedClasses() {
    static const std::deque<std::string> names{
        "CPrstSecuredObjectImpl", "CPrstDomain",        "CPrstDomainGroup",         "CPrstCapability",
        "CPrstRole",              "CPrstTFTPPolicy",    "CPrstDeviceAccount",       "CPrstUserAccount",
        "CPrstDeviceAccessControl", "CPrstUserAccessControl", "CPrstSQLQuery"};
    return names;
}

const char* const kSuperRole = "Administrators";

[[noreturn]] void refuse(const hlx::CMessage& message, const hlx::CMessage& reason) {
    hlx::raise(HLX_STATIC_SITE("CPrstSeedFixture"), message, reason);
}

// A new object of the class from the session's prototype.
template <class X>
std::unique_ptr<X> make(CPrstDBSession* session, CPrstContext* context, const std::string& className) {
    // The factory returns the base type, so this pointer owns the object until the cast has proved
    // its class. A null or an object of another class both give a null cast and end in refuse(),
    // with the object freed on the way out.
    std::unique_ptr<CPrstUserBase> made(session->abstractFactory()->create(className, context));
    auto* object = dynamic_cast<X*>(made.get());
    if (object == nullptr)
        refuse(HLX_MSG("Cannot create a '%1'.").push(className), HLX_MSG("The session does not know the class."));
    // Ownership moves to the typed pointer; without the release both pointers would delete the
    // same object.
    made.release();
    return std::unique_ptr<X>(object);
}

// Creates, fills and commits an object in one step. The object is returned after the commit so
// that callers can read the ids of the stored record from it.
template <class X>
std::unique_ptr<X> stored(CPrstDBSession* session, CPrstContext* context, const std::string& className,
                          const std::string& text) {
    std::unique_ptr<X> object = make<X>(session, context, className);
    object->fromString(text);
    object->commit(2, 6);
    return object;
}

// An existing target is kept, so spec files already in a database folder are not overwritten by a
// later open().
void copyWhenMissing(const std::string& source, const std::string& target) {
    if (std::filesystem::exists(target))
        return;
    std::filesystem::copy_file(source, target);
}

} // namespace

// kestreld's configuration names on the harness, on the caller's folders.
class CPrstSeedFixture::CSeedHost : public prst_test::CPrstTestHost {
public:
    using CPrstTestHost::CPrstTestHost;
    hlx::CConfigNames* configNames() override { return &names; }

    CTFTPConfigNames names;
};

CPrstSeedFixture::CPrstSeedFixture(const std::string& databaseFolder, const std::string& storageFolder)
    : m_host(std::make_unique<CSeedHost>(databaseFolder, storageFolder)) {}

// close() uses m_host and the initializer, so it has to run here, before the members are
// destroyed.
CPrstSeedFixture::~CPrstSeedFixture() {
    close();
}

prst_test::CPrstTestHost& CPrstSeedFixture::host() {
    return *m_host;
}

// Null whenever there is no initializer: before open() has made one and after close().
CPrstContext* CPrstSeedFixture::context() {
    return m_initializer ? m_initializer->tftpContext() : nullptr;
}

// The order matters. The folders must exist before the spec files are copied and the key file is
// made, and the back end is loaded before the session is opened on it. The initializer is assigned
// before init() runs, so if init() throws, a later close() still closes it.
void CPrstSeedFixture::open() {
    const std::string database = m_host->databasePath();
    std::filesystem::create_directories(database);
    std::filesystem::create_directories(m_host->storagePath());
    for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"})
        copyWhenMissing(prst_test::CPrstTestHost::shippedSpecFile(spec), database + "/" + spec);
    m_host->load("kestrel_sqlite");
    if (!CRConsoleHandler::loadKeyFileCipher(*m_host, CTFTPRConsoleHandler::kDefaultKeyFileName, m_cipher))
        refuse(HLX_MSG("Cannot open the console's key file."),
               HLX_MSG("The key file in '%1' cannot be read or made.").push(m_host->storagePath()));
    m_initializer = std::make_unique<CPrstTFTPInitializer>();
    m_session = m_initializer->init(m_host.get(), 2, 1, seedClasses());
}

// The initializer is closed before the back end under its session is unloaded. m_session is a
// borrowed pointer and is only cleared, never deleted. Without an initializer the unload still
// runs, which covers an open() that failed after loading the back end.
void CPrstSeedFixture::close() {
    if (m_initializer) {
        m_initializer->close();
        m_initializer.reset();
    }
    m_session = nullptr;
    m_host->unload();
}

std::string CPrstSeedFixture::encipher(const std::string& password) const {
    // As admin_password stores the administrator's: an empty password stores nothing.
    if (password.empty())
        return std::string();
    // The cipher fills the hex store with bytes, and the store's text form is what the account
    // keeps. decipher() must build its store with the same two arguments to read that text back.
    hlx::CHexStore bytes(16, "-");
    m_cipher.encrypt_string(password, bytes);
    return bytes.string();
}

// Reverses encipher(): the text is parsed into bytes, then decrypted. Text that yields no bytes
// skips the cipher and gives an empty password.
std::string CPrstSeedFixture::decipher(const std::string& stored) const {
    hlx::CHexStore bytes(16, "-");
    bytes.fromString(stored);
    std::string password;
    if (!bytes.empty())
        m_cipher.decrypt_string(bytes, password);
    return password;
}

// The values are pasted into a text of one pair per line, so neither should contain a line feed.
// For example, "ops" and "policy:read" become the lines name=ops and capabilities=policy:read.
int32_t CPrstSeedFixture::role(const std::string& name, const std::string& capabilities) {
    std::unique_ptr<CPrstRole> made =
        stored<CPrstRole>(m_session, context(), "CPrstRole", "name=" + name + "\ncapabilities=" + capabilities);
    return made->domainID().id();
}

// Grants one role to one account, both given by name. user() commits the account before calling
// this; the role has to be stored by the caller beforehand.
void CPrstSeedFixture::_entry(const std::string& account, const std::string& role) {
    stored<CPrstUserAccessControl>(m_session, context(), "CPrstUserAccessControl",
                                   "account=" + account + "\nrole=" + role);
}

// Does not go through stored(), because the enciphered password is set with setPassword() between
// parsing the text and the commit. One access control entry is written per element of roles, so an
// empty list gives an account without entries.
int32_t CPrstSeedFixture::user(const std::string& name, const std::string& password,
                               const std::vector<std::string>& roles, bool enabled,
                               const std::string& minCreateRights) {
    std::unique_ptr<CPrstUserAccount> account = make<CPrstUserAccount>(m_session, context(), "CPrstUserAccount");
    account->fromString("name=" + name + "\nenabled=" + (enabled ? "true" : "false") +
                        "\nmin_create_rights=" + minCreateRights);
    account->setPassword(encipher(password));
    // The account is committed before the entries below, which refer to it by name.
    account->commit(2, 6);
    for (const std::string& role : roles)
        _entry(name, role);
    return account->uniqueID();
}

int32_t CPrstSeedFixture::superUser(const std::string& name, const std::string& password,
                                    const std::string& minCreateRights) {
    CDomainID found = CDomainID::invalid();
    // The role is looked up by name and made only when the lookup fails, so a second super user
    // shares the role of the first.
    if (!COIDTranslator<CPrstRole, CPrstRole>(m_session).toID(kSuperRole, found)) {
        // The role takes the built-in domain as it is: no text setter, so the domain keeps its type
        // and memberships.
        std::unique_ptr<CPrstRole> role = make<CPrstRole>(m_session, context(), "CPrstRole");
        CPrstDomain& domains = requiredPrototype<CPrstDomain>(m_session, HLX_STATIC_SITE("CPrstSeedFixture"));
        CPrstLookupResult<CPrstDomain> administrators(domains._selectByDomainID(CDomainID::administrators(), 6));
        if (administrators.empty())
            refuse(HLX_MSG("Cannot create the super user's role."), HLX_MSG("The Administrators domain is missing."));
        CPrstDomain* domain = administrators.list->front();
        // Taken off the list so that the lookup result no longer holds the domain, which is handed
        // to the role's reference below.
        administrators.list->pop_front();
        // The reference is stored as the key of the domain's row, not as its domain id. The
        // Administrators domain has id 0, but its row key can be a different number. Pointer and
        // value are set together so that both mean the same row.
        const int32_t pk = static_cast<CPrstUserBase&>(*domain).id().topLevel().pk();
        role->domainRef().pointer() = CPrstRole::domain_ptr_t(m_session, domain, nullptr);
        role->domainRef().setValue(pk);
        role->_setCapabilities("*:all");
        role->commit(2, 6);
    }
    return user(name, password, {kSuperRole}, true, minCreateRights);
}

// Finds a domain by name or stores a new one, so repeated calls with one name share a single
// record. A new domain is given only its name and keeps the class's defaults for the rest.
CDomainID CPrstSeedFixture::_domain(const std::string& name) {
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(m_session, HLX_STATIC_SITE("CPrstSeedFixture"));
    {
        // The inner block ends the life of the lookup result before a new domain is written.
        const CPrstLookupResult<CPrstDomain> found(domains._selectByName(name, 6, DEFAULT_QUERY_VALUE()));
        if (!found.empty())
            return found.first().domainID();
    }
    return stored<CPrstDomain>(m_session, context(), "CPrstDomain", "name=" + name)->domainID();
}

// The account is committed first, then each domain is made when missing and tied to the account by
// an entry of its own. Domains "lab" and "roof" give one account and two entries; an empty list
// gives an account with none.
int32_t CPrstSeedFixture::deviceAccount(const std::string& name, const std::string& accountClass,
                                        const std::vector<std::string>& domains) {
    std::unique_ptr<CPrstDeviceAccount> account = stored<CPrstDeviceAccount>(
        m_session, context(), "CPrstDeviceAccount", "name=" + name + "\nclass=" + accountClass);
    for (const std::string& domain : domains) {
        _domain(domain);
        stored<CPrstDeviceAccessControl>(m_session, context(), "CPrstDeviceAccessControl",
                                         "account=" + name + "\ndomain=" + domain);
    }
    return account->uniqueID();
}

int32_t CPrstSeedFixture::policy(const std::string& name, const std::string& domain) {
    // The explicit vector selects the list overload, which does the work.
    return policy(name, std::vector<std::string>{domain});
}

// Each domain is made before the policy that names it. The names are joined by commas without a
// trailing one: "lab" and "roof" give domains=lab,roof.
int32_t CPrstSeedFixture::policy(const std::string& name, const std::vector<std::string>& domains) {
    std::string names;
    for (const std::string& domain : domains) {
        _domain(domain);
        names += (names.empty() ? "" : ",") + domain;
    }
    std::unique_ptr<CPrstTFTPPolicy> made =
        stored<CPrstTFTPPolicy>(m_session, context(), "CPrstTFTPPolicy", "name=" + name + "\ndomains=" + names);
    // Returns the key of the policy's row, while query() and the account methods return a unique
    // id. The cast selects the base class's id().
    return static_cast<CPrstUserBase&>(*made).id().topLevel().pk();
}

int32_t CPrstSeedFixture::query(const std::string& text, const std::string& domain) {
    _domain(domain);
    // A line feed is put before the domains line, so the caller's text does not need to end with
    // one.
    std::unique_ptr<CPrstSQLQuery> made =
        stored<CPrstSQLQuery>(m_session, context(), "CPrstSQLQuery", text + "\ndomains=" + domain);
    return made->uniqueID();
}
