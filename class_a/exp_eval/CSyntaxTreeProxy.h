#pragma once

#include "exp_eval/CNodeBaseFactory.h"
#include "exp_eval/CToken.h"
#include "standard/CGeneralPtr.h"

#include <cstdint>
#include <map>

namespace hlx {

class CMultiVariant;
class CNodeBase;

using CNodeBasePtr = CGeneralPtr<CNodeBase, CSTOwnerPolicy, CNoMethodLockPolicy>;

// A compiled expression's tree: its parse elements (one root per top-level expression, index 0
// being the last one written), the postfix list it was built from, and the factory that built it.
// Copies share the elements and the factory.
class CSyntaxTreeProxy {
public:
    CSyntaxTreeProxy() = default;
    // Takes over the nodes on the factory's stack, top first; a factory's nodes can be taken over
    // once only.
    CSyntaxTreeProxy(CNodeBaseFactoryPtr factory, const CTokenList& tokens);
    CSyntaxTreeProxy(const CSyntaxTreeProxy& other) = default;
    CSyntaxTreeProxy& operator=(const CSyntaxTreeProxy& other);
    virtual ~CSyntaxTreeProxy();

    int32_t size() const { return static_cast<int32_t>(m_elements.size()); }
    CNodeBasePtr _find(int32_t index) const;
    // The elements' values, index 0 first.
    void values(CMultiVariant& list) const;
    const CTokenList& tokens() const { return m_tokens; }

    // Equal postfix lists; the trees are not compared.
    bool operator==(const CSyntaxTreeProxy& other) const { return m_tokens == other.m_tokens; }
    bool operator!=(const CSyntaxTreeProxy& other) const { return !(*this == other); }

private:
    std::map<int32_t, CNodeBasePtr> m_elements;
    CTokenList m_tokens;
    CNodeBaseFactoryPtr m_factory;
};

using CSyntaxTreePtr = CGeneralPtr<CSyntaxTreeProxy, CSTOwnerPolicy, CNoMethodLockPolicy>;

} // namespace hlx
