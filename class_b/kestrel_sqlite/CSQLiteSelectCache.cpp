/*
 * A list holds the selects in order of use and a map finds a text's place in it; both change
 * together, so that they hold the same texts.
 */
#include "kestrel_sqlite/CSQLiteSelectCache.h"

#include "kestrel_sqlite/CSQLiteConditionSelect.h"

std::shared_ptr<CSQLiteCompiledSelect> CSQLiteSelectCache::take(const std::string& text) {
    const auto found = m_byText.find(text);
    if (found == m_byText.end())
        return nullptr;
    std::shared_ptr<CSQLiteCompiledSelect> select = std::move(found->second->second);
    m_order.erase(found->second);
    m_byText.erase(found);
    return select;
}

void CSQLiteSelectCache::keep(const std::string& text, std::shared_ptr<CSQLiteCompiledSelect> select) {
    // Without this, a second entry of the same text would stay in the list with no map entry of
    // its own.
    take(text);
    if (m_kept == 0)
        return;
    m_order.emplace_front(text, std::move(select));
    m_byText[text] = m_order.begin();
    while (m_order.size() > m_kept) {
        m_byText.erase(m_order.back().first);
        m_order.pop_back();
    }
}

void CSQLiteSelectCache::clear() {
    m_byText.clear();
    m_order.clear();
}
