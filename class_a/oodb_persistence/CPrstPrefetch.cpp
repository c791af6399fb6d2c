#include "oodb_persistence/CPrstPrefetch.h"

#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "standard/CNumberConversion.h"

#include <tuple>

namespace {

// A decimal integer written as the number prints it (no sign on zero, no leading zeros, no blanks),
// so that two texts of one number are one key and a text that is no such number stays text.
bool plainInteger(const std::string& text, int64_t& value) {
    return text != "-0" && hlx::CNumberConversion::plainDecimal(text, value, false);
}

} // namespace

bool CPrstPrefetch::Key::operator<(const Key& other) const {
    return std::tie(numbered, number, rest) < std::tie(other.numbered, other.number, other.rest);
}

CPrstPrefetch::Key CPrstPrefetch::_key(const hlx::CStringMap& arguments) {
    Key key;
    size_t size = 0;
    for (const auto& [name, value] : arguments)
        size += name.size() + value.size() + 2;
    key.rest.reserve(size);
    for (const auto& [name, value] : arguments) {
        key.rest += name;
        if (!key.numbered && plainInteger(value, key.number)) {
            key.numbered = true;
            key.rest += '\n';
            continue;
        }
        key.rest += '=';
        key.rest += value;
        key.rest += '\n';
    }
    return key;
}

CPrstPrefetch::Key CPrstPrefetch::_key(const std::string& name, int64_t number) {
    Key key;
    key.numbered = true;
    key.number = number;
    key.rest = name + '\n';
    return key;
}

bool CPrstPrefetch::_find(const std::string& table, const std::string& statement, const Key& key, answers_t*& answers,
                          answers_t::iterator& found) {
    const auto byTable = m_answers.find(table);
    if (byTable == m_answers.end())
        return false;
    const auto byStatement = byTable->second.find(statement);
    if (byStatement == byTable->second.end())
        return false;
    answers = &byStatement->second;
    found = answers->find(key);
    return found != answers->end();
}

template <class OUT>
bool CPrstPrefetch::_take(const std::string& table, const std::string& statement, const Key& key, OUT& out) {
    answers_t* answers = nullptr;
    answers_t::iterator found;
    if (!_find(table, statement, key, answers, found))
        return false;
    for (const CDBResultPtr& record : found->second.records)
        out.push_back(record);
    if (found->second.once)
        answers->erase(found);
    return true;
}

bool CPrstPrefetch::empty() const {
    for (const auto& [table, statements] : m_answers)
        for (const auto& [statement, answers] : statements)
            if (!answers.empty())
                return false;
    return true;
}

void CPrstPrefetch::_keep(const std::string& table, const std::string& statement, Key key,
                          const std::vector<CDBResultPtr>& records, bool once) {
    Answer& answer = m_answers[table][statement][std::move(key)];
    answer.records = records;
    answer.once = once;
    for (const CDBResultPtr& record : records) {
        if (m_read.insert(record.get()).second)
            m_kept.push_back(record);
    }
}

void CPrstPrefetch::keep(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         const std::vector<CDBResultPtr>& records, bool once) {
    _keep(table, statement, _key(arguments), records, once);
}

void CPrstPrefetch::keep(const std::string& table, const std::string& statement, const std::string& name,
                         int64_t number, const std::vector<CDBResultPtr>& records, bool once) {
    _keep(table, statement, _key(name, number), records, once);
}

bool CPrstPrefetch::take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         CDBResultList& out) {
    return _take(table, statement, _key(arguments), out);
}

bool CPrstPrefetch::take(const std::string& table, const std::string& statement, const hlx::CStringMap& arguments,
                         std::vector<CDBResultPtr>& out) {
    return _take(table, statement, _key(arguments), out);
}

bool CPrstPrefetch::take(const std::string& table, const std::string& statement, const std::string& name,
                         int64_t number, std::vector<CDBResultPtr>& out) {
    return _take(table, statement, _key(name, number), out);
}

const std::vector<CDBResultPtr>* CPrstPrefetch::_records(const std::string& table, const std::string& statement,
                                                         const Key& key) const {
    answers_t* answers = nullptr;
    answers_t::iterator found;
    if (!const_cast<CPrstPrefetch*>(this)->_find(table, statement, key, answers, found))
        return nullptr;
    return &found->second.records;
}

const std::vector<CDBResultPtr>* CPrstPrefetch::find(const std::string& table, const std::string& statement,
                                                     const hlx::CStringMap& arguments) const {
    return _records(table, statement, _key(arguments));
}

const std::vector<CDBResultPtr>* CPrstPrefetch::find(const std::string& table, const std::string& statement,
                                                     const std::string& name, int64_t number) const {
    return _records(table, statement, _key(name, number));
}

CPrstPrefetchScope::CPrstPrefetchScope(CPrstDBSession* session, CPrstPrefetch* prefetch)
    : m_session(session), m_previous(session->prefetch()) {
    m_session->setPrefetch(prefetch);
}

CPrstPrefetchScope::~CPrstPrefetchScope() {
    m_session->setPrefetch(m_previous);
}
