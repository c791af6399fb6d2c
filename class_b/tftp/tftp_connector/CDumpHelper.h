#pragma once

#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <memory>
#include <string>

class CPrstContext;

// Writes every object of the class Y (stored on the table of its base X) as console insert requests:
// the command line, the object's key=value lines and a line "-", fetched 50 at a time and whatever
// the user's domains. Each object is written as its text parsed into a map, so that an empty line
// in its text (the policy's data keeps a line end of its own) never ends the console's reply.
template <class X, class Y>
class CDumpHelper {
public:
    static constexpr int32_t kPageSize = 50;

    // Neither is owned.
    CDumpHelper(CIDirectReplyProxy* replyProxy, CPrstContext* context) : m_replyProxy(replyProxy), m_context(context) {}
    virtual ~CDumpHelper() = default;

    void dump(const std::string& commandName) {
        CPrstDBSession* session = m_context->session();
        Y& prototype = requiredPrototype<Y>(session, HLX_SITE("CDumpHelper::dump"));
        auto page = std::make_unique<list_t>(session, prototype.selectAll(kPageSize, 0, 6));
        if (page->empty()) {
            m_replyProxy->sendText("-\n", false);
            return;
        }
        while (!page->empty()) {
            for (auto& object : *page) {
                m_replyProxy->sendText(commandName + "\n", false);
                m_replyProxy->sendText(hlx::CStringMap(object->string(), "\n").string(), false);
                m_replyProxy->sendText("-\n", false);
            }
            page = std::make_unique<list_t>(session, prototype.fastSelectNext(kPageSize));
        }
    }

private:
    using list_t = CPrstUserClassPtrList<X, Y>;

    CIDirectReplyProxy* m_replyProxy;
    CPrstContext* m_context;
};
