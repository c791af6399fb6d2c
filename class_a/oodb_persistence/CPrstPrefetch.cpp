#include "oodb_persistence/CPrstPrefetch.h"

#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstDBSession.h"

std::string CPrstPrefetch::_key(const std::string& table, const std::string& statement,
                                const hlx::CStringMap& arguments) {
    return table + '\n' + statement + '\n' + arguments.string();
}

void CPrstPrefetch::keep(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         const std::vector<CDBResultPtr>& records, bool once) {
    Answer& answer = m_answers[_key(table, statement, arguments)];
    answer.records = records;
    answer.once = once;
    for (const CDBResultPtr& record : records) {
        if (m_read.insert(record.get()).second)
            m_kept.push_back(record);
    }
}

bool CPrstPrefetch::take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         CDBResultList& out) {
    std::vector<CDBResultPtr> records;
    if (!take(table, statement, arguments, records))
        return false;
    for (const CDBResultPtr& record : records)
        out.push_back(record);
    return true;
}

bool CPrstPrefetch::take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         std::vector<CDBResultPtr>& out) {
    const auto found = m_answers.find(_key(table, statement, arguments));
    if (found == m_answers.end())
        return false;
    out.insert(out.end(), found->second.records.begin(), found->second.records.end());
    if (found->second.once)
        m_answers.erase(found);
    return true;
}

const std::vector<CDBResultPtr>* CPrstPrefetch::find(const std::string& table, const std::string& statement,
                                                     const hlx::CStringMap& arguments) const {
    const auto found = m_answers.find(_key(table, statement, arguments));
    return found == m_answers.end() ? nullptr : &found->second.records;
}

CPrstPrefetchScope::CPrstPrefetchScope(CPrstDBSession* session, CPrstPrefetch* prefetch)
    : m_session(session), m_previous(session->prefetch()) {
    m_session->setPrefetch(prefetch);
}

CPrstPrefetchScope::~CPrstPrefetchScope() {
    m_session->setPrefetch(m_previous);
}
