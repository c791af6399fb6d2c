#pragma once

class CIDBFacade;
class CPrstDBSession;

// One read snapshot of the back end for its lifetime: everything the session reads meanwhile (a
// page's rows, its read-ahead, the records its objects load and its texts) sees the database as of
// one moment, and the back end holds nothing of it once the snapshot ends. Inside the session's
// write transaction it reads in that transaction. A session without a connection reads as it would.
class CPrstReadSnapshot {
public:
    explicit CPrstReadSnapshot(CPrstDBSession* session);
    CPrstReadSnapshot(const CPrstReadSnapshot&) = delete;
    CPrstReadSnapshot& operator=(const CPrstReadSnapshot&) = delete;
    // Ends it unless end did; a failure then is the back end's to log.
    ~CPrstReadSnapshot();

    // Ends it now, before what was read goes to a client that may take its time; throws what the
    // back end throws.
    void end();

private:
    CIDBFacade* m_facade = nullptr;
};
