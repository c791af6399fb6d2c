#pragma once

#include "oodb/CIDBFacade.h"
#include "standard/CGeneralPtr.h"

#include <memory>
#include <string>
#include <vector>

class CPrstAccessParticipant;
class CDBStatementFileReader;
class CDBTableGroupFileReader;
class CMasterController;
class CPrstDBSession;
class CPrstMetaAbstractFactory;

// The connection to the database plug-in, shared by a controller and its sessions on one thread: a
// plain count, no lock; the last copy deletes the facade in the plug-in's code.
using CPrstFacadePtr = hlx::CGeneralPtr<CIDBFacade, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy,
                                        hlx::CNoObjectLockPolicy, hlx::CConstructorDeepCopyPolicy, hlx::CLockProxy>;

// One per persistence context: the two spec files, read at construction from the database folder (or,
// where it holds none, from the program's folder),
// the database name, and the one connection to the database plug-in, made by the first session that
// opens. Belongs to the thread that made it.
class CPrstController {
public:
    // Reads the spec files that "system.db.statements.file" and "system.db.table_groups.file" name
    // ("sql_statements.spec" and "sql_table_groups.spec" when unset or empty); a reader's failure
    // ends the construction.
    explicit CPrstController(CMasterController* master);
    CPrstController(const CPrstController&) = delete;
    CPrstController& operator=(const CPrstController&) = delete;
    virtual ~CPrstController();

    bool isConnected() const { return m_facade.valid(); }
    CPrstFacadePtr facade() const { return m_facade; }
    // Takes the facade with a count of 1, dropping this controller's share of the old one.
    void setFacade(CIDBFacade* facade);

    std::string databaseName() const { return m_databaseName; }
    CMasterController* masterController() const { return m_master; }
    CPrstMetaAbstractFactory* metaFactory() const { return m_metaFactory; }
    void setMetaFactory(CPrstMetaAbstractFactory* factory) { m_metaFactory = factory; }
    CPrstDBSession* session() const { return m_session; }
    // Whether write access is open on the facade: from a setAccess with access 0 through any proxy
    // until the write-access mode has gone through, or cancelAccess.
    bool writeAccessOpen() const { return m_writeAccessOpen; }
    // The facade's one write transaction begins; one still open is rolled back by the back end as
    // the new one begins, so its participants give their state back first.
    void _beginWriteAccess();
    // It ends, committed or rolled back: every participant drops or gives back what it kept, the one
    // that joined last first.
    void _endWriteAccess(bool committed);
    // The parties to the open access (CPrstAccessParticipant), which join and leave themselves.
    void _enroll(CPrstAccessParticipant* participant) { m_participants.push_back(participant); }
    void _withdraw(CPrstAccessParticipant* participant);
    size_t _participantCount() const { return m_participants.size(); }
    void setSession(CPrstDBSession* session) { m_session = session; }
    CDBStatementFileReader* statementReader() const { return m_statementReader.get(); }
    CDBTableGroupFileReader* tableGroupReader() const { return m_tableGroupReader.get(); }

private:
    // The value of the key; the fallback when the key is missing or empty.
    std::string _setting(const std::string& key, const std::string& fallback) const;

    // Declared first, so the readers go before the connection.
    CPrstFacadePtr m_facade;
    CPrstMetaAbstractFactory* m_metaFactory = nullptr;
    CPrstDBSession* m_session = nullptr;
    CMasterController* m_master;
    std::unique_ptr<CDBStatementFileReader> m_statementReader;
    std::unique_ptr<CDBTableGroupFileReader> m_tableGroupReader;
    std::string m_databaseName;
    bool m_writeAccessOpen = false;
    std::vector<CPrstAccessParticipant*> m_participants;
};
