#pragma once

class CPrstDBSession;

// The records that a new console database gets besides its schema.
class CCommonDefaultRecords {
public:
    CCommonDefaultRecords() = default;
    CCommonDefaultRecords(const CCommonDefaultRecords&) = delete;
    CCommonDefaultRecords& operator=(const CCommonDefaultRecords&) = delete;
    virtual ~CCommonDefaultRecords();

    // Adds none yet: a new database holds no built-in records, and no built-in policies.
    void create(CPrstDBSession* session);
};
