/*
 * Holds the nodes a factory has built under numbered indexes and shares them between copies.
 * Construction marks the factory as adopted and wraps its raw stack pointers in owning ones;
 * values() then asks the factory, not the element map, for the results.
 */
#include "exp_eval/CSyntaxTreeProxy.h"

#include "exp_eval/CNodeBase.h"
#include "standard/CException.h"
#include "standard/CMultiVariant.h"

namespace hlx {

CSyntaxTreeProxy::CSyntaxTreeProxy(CNodeBaseFactoryPtr factory, const CTokenList& tokens)
    : m_tokens(tokens), m_factory(factory) {
    if (m_factory.isNull())
        return;
    CNodeBaseFactory& built = *m_factory.get();
    if (built.m_adopted)
        HLX_THROW("CSyntaxTreeProxy::CSyntaxTreeProxy", HLX_MSG("Cannot build syntax tree."),
                  HLX_MSG("The parse elements belong to another tree."));
    // Adopted first: a failure half-way may leak nodes but never frees one twice.
    built._adopt();
    // Walks from the top of the stack down: with A pushed before B, B gets index 0 and A index 1.
    int32_t index = 0;
    for (auto it = built.m_stack.rbegin(); it != built.m_stack.rend(); ++it)
        m_elements.emplace(index++, CNodeBasePtr(*it));
}

CSyntaxTreeProxy& CSyntaxTreeProxy::operator=(const CSyntaxTreeProxy& other) {
    if (this == &other)
        return *this;
    m_elements = other.m_elements;
    m_tokens = other.m_tokens;
    m_factory = other.m_factory;
    return *this;
}

// Members are destroyed in reverse order of declaration, which would release the factory before
// the elements; clearing by hand lets the elements go first.
CSyntaxTreeProxy::~CSyntaxTreeProxy() {
    m_elements.clear();
    m_factory = CNodeBaseFactoryPtr();
}

CNodeBasePtr CSyntaxTreeProxy::_find(int32_t index) const {
    const auto found = m_elements.find(index);
    if (found == m_elements.end())
        HLX_THROW("CSyntaxTreeProxy::_find", HLX_MSG("Unable to find parse element with index %1.").push(index),
                  HLX_MSG("Element does not exist."));
    return found->second;
}

void CSyntaxTreeProxy::values(CMultiVariant& list) const {
    if (m_factory.isNull()) {
        list.clear();
        return;
    }
    m_factory.get()->values(list);
}

} // namespace hlx
