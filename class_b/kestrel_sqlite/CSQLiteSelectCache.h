#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

class CSQLiteCompiledSelect;

// The selects and counts over conditions that one facade compiled last, by their whole text, so
// that a console paging or listing again compiles nothing. A console sends many different texts:
// the cache keeps the most recently used ones, at most its bound, and lets the least recently used
// go first. Only selects that ran are kept: a refused or failed one is taken out and not put back.
class CSQLiteSelectCache {
public:
    static constexpr size_t kKept = 32;

    explicit CSQLiteSelectCache(size_t kept = kKept) : m_kept(kept) {}
    CSQLiteSelectCache(const CSQLiteSelectCache&) = delete;
    CSQLiteSelectCache& operator=(const CSQLiteSelectCache&) = delete;

    // The select kept for the text, taken out of the cache; null when none is kept.
    std::shared_ptr<CSQLiteCompiledSelect> take(const std::string& text);
    // Keeps the select for the text as the most recently used.
    void keep(const std::string& text, std::shared_ptr<CSQLiteCompiledSelect> select);
    void clear();
    size_t size() const { return m_order.size(); }

private:
    using entry_t = std::pair<std::string, std::shared_ptr<CSQLiteCompiledSelect>>;

    size_t m_kept;
    // The most recently used first.
    std::list<entry_t> m_order;
    std::unordered_map<std::string, std::list<entry_t>::iterator> m_byText;
};
