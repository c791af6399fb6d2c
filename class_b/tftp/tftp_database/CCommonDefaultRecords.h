#pragma once

class CPrstContext;

// The records that a new console database gets besides its schema: the built-in domain groups 0
// "All", 1 "Operators", 2 "Device Specific" and the built-in domains 0 "Administrators",
// 1 "Observers", 2 "All devices", which every domain and role relies on. No policy, role or user
// account is written: a seeded account would be a login with a known password.
class CCommonDefaultRecords {
public:
    CCommonDefaultRecords() = default;
    CCommonDefaultRecords(const CCommonDefaultRecords&) = delete;
    CCommonDefaultRecords& operator=(const CCommonDefaultRecords&) = delete;
    virtual ~CCommonDefaultRecords();

    // Writes the six in one transaction when the session knows both classes and both tables are
    // empty; any other database is left as it is. The tables are looked at first without a
    // transaction and again inside it, so that of two sessions starting together on a new file one
    // writes them. A failure cancels the transaction and passes on. Returns whether it wrote.
    bool create(CPrstContext* context);
};
