#pragma once

#include "prst_generic/CPrstGenericInitializer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CITFTPController;
class CPrstDBSession;
class CPrstTFTPContext;
class CProtocolContext;

// Sets up the persistence of one console session: its protocol and TFTP contexts, the controller,
// the session, the tables of the generic classes and of the TFTP policy, their aliases and console
// names, and the factories. It runs the generic initializer's steps with the TFTP additions and owns
// everything it makes.
class CPrstTFTPInitializer : public CPrstGenericInitializer {
public:
    // Both contexts empty until init.
    CPrstTFTPInitializer();
    // Releases the abstract factory, deletes the TFTP context, then the protocol context; the base
    // deletes the session and releases the meta factory with the controller.
    ~CPrstTFTPInitializer() override;

    // The generic entry stays callable; the console's persistence starts through the one below.
    using CPrstGenericInitializer::init;

    // The mode and the class list must agree: 0 declares the default classes (the list empty), 2 the
    // listed ones (the list not empty), any other mode none (the list empty). The proxy mode reaches
    // every DB proxy. Returns the session (a CPrstTFTPDBSession), which the initializer keeps. Runs
    // once, on the thread that will use the session.
    virtual CPrstDBSession* init(CITFTPController* controller, uint32_t mode, int32_t proxyMode,
                                 std::deque<std::string> classNames);
    // Releases the object factories and the abstract factory, then closes the database connection.
    void close();

    CProtocolContext* protocolContext() const { return m_protocolContext.get(); }
    CPrstTFTPContext* tftpContext() const { return m_tftpContext.get(); }

    // The steps of init that add to the generic ones.
    void _createSession(CITFTPController* controller);
    // The schema version: "system.db.schema.version", else the application's default.
    static int32_t _schemaVersion(CITFTPController* controller);
    static void _tableAliases(hlx::CStringMap& aliases);
    static void _classAliases(hlx::CStringMap& aliases);
    static void _defaultClassNames(class_list_t& classNames);
    static void _consoleClassNames(class_list_t& names);
    void _registerTables(const class_list_t& classNames, registrations_t& registrations);
    void _registerPolicyTable(registrations_t& registrations);
    CPrstAbstractFactory* _createProxies(const registrations_t& registrations, const class_list_t& classNames,
                                         int32_t proxyMode);

private:
    std::unique_ptr<CProtocolContext> m_protocolContext;
    std::unique_ptr<CPrstTFTPContext> m_tftpContext;
};
