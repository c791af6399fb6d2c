#include "security/CAccessRights.h"

#include "standard/hlx_text.h"

namespace {
struct CRightWord {
    int32_t bits;
    const char* word;
    const char* shortWord;
};

constexpr CRightWord kWords[] = {
    {CAccessRights::read, "read", "r"},
    {CAccessRights::write, "write", "w"},
    {CAccessRights::execute, "execute", "x"},
    {CAccessRights::create, "create", "c"},
};
} // namespace

CAccessRights::~CAccessRights() = default;

void CAccessRights::fromString(const std::string& text) {
    std::string rest = text;
    std::string field;
    while (hlx::next_token(rest, ',', field)) {
        hlx::ltrim(field, ' ');
        if (hlx::equalsNoCase(field, "none") || hlx::equalsNoCase(field, "n"))
            return;
        if (field == "*" || hlx::equalsNoCase(field, "all") || hlx::equalsNoCase(field, "a")) {
            add(all);
            continue;
        }
        for (const CRightWord& right : kWords)
            if (hlx::equalsNoCase(field, right.word) || hlx::equalsNoCase(field, right.shortWord))
                add(right.bits);
    }
}

std::string CAccessRights::string() const {
    if (m_mask == none)
        return "none";
    std::string text;
    for (const CRightWord& right : kWords) {
        if ((m_mask & right.bits) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += right.word;
    }
    return text;
}
