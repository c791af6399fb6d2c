#pragma once

#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// What a link attribute does with the link records of one record class LINK: select the owner's
// links and register new ones, through the user-class factory of LINK. The records are handed back
// in owning pointers of their base class LINK_BASE, the type the attribute's collections hold.
template <class SRC, class DEST, class LINK, class ATTR, class LINK_BASE = LINK>
class CPrstUtil {
public:
    using factory_t = CPrstUserClassFactory<LINK>;
    using link_ptr_t = CPrstObjectPtr<LINK_BASE>;
    using links_t = std::vector<link_ptr_t>;

    CPrstUtil(ATTR* attribute, CPrstDBSession* session) : m_attribute(attribute), m_factory(session) {}
    CPrstUtil(const CPrstUtil&) = delete;
    CPrstUtil& operator=(const CPrstUtil&) = delete;
    virtual ~CPrstUtil() = default;

    // Every link of the owner, in the order the database returns them: the first page of the
    // selection and then its next pages, until a page brings nothing. With an extra filter the links
    // are selected by the attribute's condition, otherwise by its keys through its lookup.
    links_t selectLinks() {
        const CPrstID& linkID = m_attribute->linkClassID();
        const std::string& className = linkID.className();
        const CPrstSimpleID& table = linkID.topLevel();
        links_t links;
        if (!m_attribute->extraFilter().empty()) {
            bool more = _take(m_factory.selectBySimpleID(className, table, m_attribute->linkCondition(),
                                                         CPrstSelectArgs(), 1, nullptr, 6, DEFAULT_QUERY_VALUE()),
                              links);
            while (more)
                more = _take(m_factory.selectNext(className, nullptr, DEFAULT_QUERY_VALUE()), links);
        } else {
            bool more =
                _take(m_factory.fastSelect(className, m_attribute->lookupName(), m_attribute->linkTable(), table,
                                           m_attribute->linkKeys(), nullptr, DEFAULT_QUERY_VALUE(), 6, 3),
                      links);
            while (more)
                more = _take(m_factory.fastSelectNext(className, table, nullptr, DEFAULT_QUERY_VALUE()), links);
        }
        return links;
    }

    // Registers a new link record: one without a key gets a new row of its table, one with a key is
    // taken as that stored row. The record goes when that fails.
    link_ptr_t persist(std::unique_ptr<LINK> made) {
        const CPrstID id = made->id();
        LINK* result = id.topLevel().pk() == -1 ? m_factory.createNew(id.className(), id.topLevel().prototypeName(),
                                                                      id.isComplex(), made.get())
                                                : m_factory.createByID(id.className(), id, made.get());
        if (result == made.get())
            made.release();
        return wrap(result);
    }

    link_ptr_t wrap(LINK* link) const { return link_ptr_t(m_factory.session(), link, nullptr); }

private:
    // Moves the objects of a page into the links; true when the page brought any.
    bool _take(std::deque<LINK*>* page, links_t& links) const {
        std::unique_ptr<std::deque<LINK*>> owned(page);
        const bool any = !owned->empty();
        try {
            while (!owned->empty()) {
                LINK* object = owned->front();
                owned->pop_front();
                const link_ptr_t link = wrap(object);
                links.push_back(link);
            }
        } catch (...) {
            for (LINK* object : *owned)
                delete object;
            throw;
        }
        return any;
    }

    ATTR* m_attribute;
    factory_t m_factory;
};
