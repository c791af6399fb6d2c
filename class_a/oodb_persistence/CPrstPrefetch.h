#pragma once

#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDBResultClone;
class CPrstDBSession;

// The answers that one page of a listing read ahead in a few bulk selects: per table, the records a
// fast select of a statement with given arguments would bring. While a scope puts it on the session,
// the proxies answer those selects from it instead of the database. It lives for one command only,
// so nothing read here outlives the page (a change by another session shows on the next one). An
// answer kept once goes with its first use; a shared one answers every time.
class CPrstPrefetch {
public:
    CPrstPrefetch() = default;
    CPrstPrefetch(const CPrstPrefetch&) = delete;
    CPrstPrefetch& operator=(const CPrstPrefetch&) = delete;

    void keep(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
              const std::vector<CDBResultPtr>& records, bool once);
    // Appends the records of the answer to out; false, and nothing appended, without one.
    bool take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
              CDBResultList& out);
    bool take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
              std::vector<CDBResultPtr>& out);
    // The same for arguments that are one integer, named: as a map that holds only that pair.
    void keep(const std::string& table, const std::string& statement, const std::string& name, int64_t number,
              const std::vector<CDBResultPtr>& records, bool once);
    bool take(const std::string& table, const std::string& statement, const std::string& name, int64_t number,
              std::vector<CDBResultPtr>& out);
    const std::vector<CDBResultPtr>* find(const std::string& table, const std::string& statement,
                                          const std::string& name, int64_t number) const;
    // The records of the answer, left in place whether it goes with its first use or not; null without one.
    const std::vector<CDBResultPtr>* find(const std::string& table, const std::string& statement,
                                          const hlx::CStringMap& arguments) const;
    // Whether the record is one this read brought: it is as current as the page.
    bool holds(const CDBResultClone* record) const { return m_read.count(record) != 0; }
    bool empty() const;

    // What a reader of the page keeps in a form of its own rather than as the answers of selects.
    class CExtension {
    public:
        virtual ~CExtension() = default;
    };
    // The extension of the type, null without one.
    template <class T>
    T* extension() const {
        for (const std::unique_ptr<CExtension>& extension : m_extensions)
            if (auto* found = dynamic_cast<T*>(extension.get()))
                return found;
        return nullptr;
    }
    void addExtension(std::unique_ptr<CExtension> extension) { m_extensions.push_back(std::move(extension)); }

private:
    struct Answer {
        std::vector<CDBResultPtr> records;
        bool once = false;
    };
    // The arguments of an answer: the value of its one integer argument (most answers are by one key)
    // apart, so that looking an answer up compares numbers, and the rest as text.
    struct Key {
        bool numbered = false;
        int64_t number = 0;
        std::string rest;
        bool operator<(const Key& other) const;
    };
    // Per table and statement.
    using answers_t = std::map<Key, Answer>;

    static Key _key(const hlx::CStringMap& arguments);
    static Key _key(const std::string& name, int64_t number);
    // The answers of the table and statement and the entry of the arguments among them; false without.
    bool _find(const std::string& table, const std::string& statement, const Key& key, answers_t*& answers,
               answers_t::iterator& found);
    const std::vector<CDBResultPtr>* _records(const std::string& table, const std::string& statement,
                                              const Key& key) const;
    void _keep(const std::string& table, const std::string& statement, Key key,
               const std::vector<CDBResultPtr>& records, bool once);
    // Hands the records of the answer out, which goes when it is kept for one use.
    template <class OUT>
    bool _take(const std::string& table, const std::string& statement, const Key& key, OUT& out);

    std::map<std::string, std::map<std::string, answers_t, std::less<>>, std::less<>> m_answers;
    // Every record read, held so that no other record can take its address while the page is made.
    std::vector<CDBResultPtr> m_kept;
    std::set<const CDBResultClone*> m_read;
    std::vector<std::unique_ptr<CExtension>> m_extensions;
};

// Puts a prefetch on the session for its lifetime, and takes it off again.
class CPrstPrefetchScope {
public:
    CPrstPrefetchScope(CPrstDBSession* session, CPrstPrefetch* prefetch);
    CPrstPrefetchScope(const CPrstPrefetchScope&) = delete;
    CPrstPrefetchScope& operator=(const CPrstPrefetchScope&) = delete;
    ~CPrstPrefetchScope();

private:
    CPrstDBSession* m_session;
    CPrstPrefetch* m_previous;
};
