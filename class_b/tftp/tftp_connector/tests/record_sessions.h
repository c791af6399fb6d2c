#pragma once

// The console record types on the persistence harness: a console session's persistence opened as the
// connector opens it (mode 0, every class of the default list), records of each type stored in chosen
// domains, and the tokens of the read checks.

#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "prst_generic/CPrstRole.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CDomainMembershipsProxy.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CObject.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPInitializer.h"

#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace record_test {

// The harness's host with kestreld's configuration names.
using RecordHost = connector_test::ConnectorHost;

// One console session's persistence; the objects it hands out belong to the caller and go before it.
class RecordSession {
public:
    explicit RecordSession(RecordHost& host, uint32_t mode = 0, const std::deque<std::string>& classes = {}) {
        session = initializer.init(&host, mode, 1, classes);
    }
    ~RecordSession() { initializer.close(); }
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    CPrstContext* context() { return initializer.tftpContext(); }

    template <class X>
    std::unique_ptr<X> make(const std::string& className) {
        std::unique_ptr<CPrstUserBase> made(session->abstractFactory()->create(className, context()));
        auto* object = dynamic_cast<X*>(made.get());
        EXPECT_NE(object, nullptr) << className;
        if (object != nullptr)
            made.release();
        return std::unique_ptr<X>(object);
    }
    // A record from its text, in the domains besides the Administrators domain, committed.
    template <class X>
    std::unique_ptr<X> stored(const std::string& className, const std::string& text,
                              const std::vector<CDomainID>& domains = {}) {
        std::unique_ptr<X> object = make<X>(className);
        object->fromString(text);
        if (!domains.empty()) {
            CDomainMembershipsProxy memberships = object->domainMemberships();
            for (const CDomainID& domain : domains)
                memberships->add(domain.id(), CDomainID::device);
        }
        object->commit(2, 6);
        return object;
    }
    CDomainID domain(const std::string& name) {
        return stored<CPrstDomain>("CPrstDomain", "name=" + name)->domainID();
    }

    CPrstTFTPInitializer initializer;
    CPrstDBSession* session = nullptr;
};

// The text form of a record, which the tests find records by.
inline std::string textOf(const CPrstUserBase& object) {
    return static_cast<const hlx::CObject&>(object).string();
}

// Whether the text holds the line key=value.
inline bool hasLine(const std::string& text, const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    return text.rfind(line, 0) == 0 || text.find("\n" + line) != std::string::npos;
}

// A token with the rights in the domain, on top of the Observers right of every token.
inline CUserAccessToken tokenWith(const CDomainID& domain, const std::string& table, int32_t mask) {
    CUserAccessToken token;
    token.grantAccess(domain, table, mask);
    return token;
}

// The token of a login: the rights as the database gives them, without the all-rights flag.
inline CUserAccessToken loginToken(const CTableRights& rights, const std::vector<CDomainID>& minCreate = {}) {
    CUserAccessToken token;
    token.setTableRights(rights);
    token.setMinCreateRights(minCreate);
    return token;
}

} // namespace record_test
