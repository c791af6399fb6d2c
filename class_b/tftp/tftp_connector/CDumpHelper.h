#pragma once

#include "oodb/CDBConstants.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstReadSnapshot.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

class CPrstContext;

// Writes every object of the class Y (stored on the table of its base X) as console insert requests:
// the command line, the object's key=value lines and a line "-", whatever the user's domains. The
// objects come in key order, 50 at a time from after the last key written, so that records another
// session deletes meanwhile never make the dump pass over others. Each object is written as its text
// parsed into a map, so that an empty line in its text (the policy's data keeps a line end of its
// own) never ends the console's reply.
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
        hlx::CStringMap fromFirst;
        fromFirst.set(PRIMARY_KEY_NAME(), int32_t(-1));
        std::vector<std::string> texts =
            _page(session, [&] { return prototype.fastSelect(FAST_SELECT_PK_GT(), fromFirst, 0, 6, kPageSize); });
        if (texts.empty()) {
            m_replyProxy->sendText("-\n", false);
            return;
        }
        while (!texts.empty()) {
            for (const std::string& text : texts) {
                m_replyProxy->sendText(commandName + "\n", false);
                m_replyProxy->sendText(text, false);
                m_replyProxy->sendText("-\n", false);
            }
            texts = _page(session, [&] { return prototype.fastSelectNext(kPageSize); });
        }
    }

private:
    using list_t = CPrstUserClassPtrList<X, Y>;

    // The texts of the page that select reads, made in one snapshot of the database that ends before
    // any of them is sent.
    template <class SELECT>
    static std::vector<std::string> _page(CPrstDBSession* session, SELECT select) {
        CPrstReadSnapshot snapshot(session);
        std::vector<std::string> texts;
        {
            list_t page(session, select());
            texts.reserve(page.size());
            for (auto& object : page)
                texts.push_back(hlx::CStringMap(object->string(), "\n").string());
        }
        snapshot.end();
        return texts;
    }

    CIDirectReplyProxy* m_replyProxy;
    CPrstContext* m_context;
};
