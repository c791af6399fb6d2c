#pragma once

#include <deque>

namespace hlx {

class CNodeBase;

// The tree builder's stack of nodes; the back is the top. It owns nothing.
class CParseStack : public std::deque<CNodeBase*> {
public:
    virtual ~CParseStack() = default;
};

} // namespace hlx
