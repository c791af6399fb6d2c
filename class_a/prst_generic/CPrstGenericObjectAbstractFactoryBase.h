#pragma once

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstObjectPrototype.h"
#include "oodb_persistence/CPrstSimpleID.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "standard/CType2Type.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPrstAbstractFactory;
class CPrstContext;

// The object factory of the generic persistent classes. It knows one registration function per class
// name and, when the session's abstract factory starts it, runs those of its class names in their
// order: each puts its class's user-class prototypes into the prototype maps and an object prototype
// holding a sample of the class into the name map. The functions are found through factory-function
// maps, asked in order: this class's first, then those that derived factories append for their own
// classes. One thread at a time, like its session.
class CPrstGenericObjectAbstractFactoryBase : public CIPrstObjectAbstractFactory {
public:
    class CIFactoryFuncMap {
    public:
        CIFactoryFuncMap() = default;
        CIFactoryFuncMap(const CIFactoryFuncMap&) = delete;
        CIFactoryFuncMap& operator=(const CIFactoryFuncMap&) = delete;
        virtual ~CIFactoryFuncMap();
        // Runs the registration function of the name on its owner; false when the map has none.
        // Failures of the function pass through.
        virtual bool call(const std::string& className) = 0;
    };

    // A map from class name (exact, byte-wise) to a registration member function of OWNER, owned;
    // the functions run on the owner, which is not.
    template <class MAP, class OWNER>
    class CFactoryFuncMap : public CIFactoryFuncMap {
    public:
        CFactoryFuncMap(MAP* map, OWNER* owner) : m_map(map), m_owner(owner) {}
        ~CFactoryFuncMap() override {
            m_map->clear();
            delete m_map;
        }
        bool call(const std::string& className) override {
            const auto found = m_map->find(className);
            if (found == m_map->end())
                return false;
            (m_owner->*(found->second))();
            return true;
        }

    private:
        MAP* m_map;
        OWNER* m_owner;
    };

    using func_map_t = std::map<std::string, void (CPrstGenericObjectAbstractFactoryBase::*)()>;

    // What the registration of one class leaves out of the common steps or adds to them.
    template <class X>
    struct CRegistration {
        // The sample's clone flags become 0 once the pointer holds it.
        bool resetCloneFlags = true;
        // The object prototype also goes into the release list, besides the name map.
        bool releaseList = true;
        // Runs before anything of the class is registered.
        std::function<void()> before;
        // Gets the pointer to the sample as soon as it holds the sample.
        std::function<void(const CPrstObjectPtr<X>&)> keep;
    };

    // The context is the session's persistence context, which the samples are made in; not owned.
    CPrstGenericObjectAbstractFactoryBase(CPrstAbstractFactory* owner, const std::deque<std::string>& classNames,
                                          CPrstContext* context);
    // Also deletes the factory-function maps that clear has not deleted, so that a session whose start
    // failed, or that is destroyed without clear, leaves nothing behind.
    ~CPrstGenericObjectAbstractFactoryBase() override;

    // Runs the registration of every class name in order; the first failure ends it, the names before
    // it staying registered. Then every sample becomes persistent, and the session's proxy of the
    // domains table, when there is one, is put into access mode 2.
    void registerClasses() override;
    // Releases the registrations and deletes the factory-function maps: nothing can be registered
    // after it. The user-class prototypes stay in the prototype maps.
    void clear() override;
    // Takes the map; it is asked after those appended before it.
    void addFuncMap(CIFactoryFuncMap* map);

    // Throws CPrstException<14> for a name that no map knows.
    void _callFunc(const std::string& className);
    // Makes the sample of every registered object prototype persistent, in the order of the names;
    // then secured-object records made from the registered sample get their memberships from the
    // registered memberships prototype (mode 1).
    void _finishRegistration();

    const std::deque<std::string>& classNames() const { return m_classNames; }
    CPrstContext* context() const { return m_context; }
    // The sample of "CPrstSecuredObjectImpl" once it is registered; empty before.
    const CPrstObjectPtr<CPrstSecuredObjectImpl>& securedObjectSample() const { return m_securedObjectSample; }

protected:
    // The registration of class X under the name, its sample identified on the table: the
    // prototypes of X as each of USER_CLASSES (a prototype registered under the name stays), a
    // sample from makeSample (a new, not persistent X), marked as a sample and held by an owning
    // pointer that sets it up as a new object, its clone flags 0, and an object prototype over that
    // pointer in the name map and the release list. The options leave steps out or add to them.
    template <class X, class... USER_CLASSES, class MAKE>
    void _registerClass(const std::string& className, const std::string& table, MAKE makeSample,
                        const CRegistration<X>& options = CRegistration<X>()) {
        static_assert(sizeof...(USER_CLASSES) > 0, "name the user classes whose prototypes make X");
        if (options.before)
            options.before();
        CPrstDBSession* session = this->session();
        (CPrstUserClassFactory<USER_CLASSES>(session).registerPrototype(className, hlx::CType2Type<X>()), ...);
        const CPrstID id(className, false, CPrstSimpleID(table, -1));
        std::unique_ptr<X> sample(makeSample());
        static_cast<CPrstUserBase&>(*sample)._markSample();
        CPrstObjectPtr<X> pointer(session, id, true, sample.get(), nullptr);
        // From here the pointer owns the sample; a prototype that made another object leaves ours to us.
        if (pointer.get() == sample.get())
            sample.release();
        if (options.keep)
            options.keep(pointer);
        if (options.resetCloneFlags)
            static_cast<CPrstUserBase&>(**pointer).setCloneFlags(0);
        _addObjectPrototype(className, pointer, options.releaseList);
    }

    // An object prototype over the sample's pointer under the name (the first one of a name stays)
    // and, when asked, in the release list.
    template <class X>
    void _addObjectPrototype(const std::string& className, const CPrstObjectPtr<X>& sample, bool releaseList) {
        CIPrstObjectPrototypePtr prototype(new CPrstObjectPrototype<X>(sample, this));
        _insert(className, prototype);
        if (releaseList)
            _addPending(prototype);
    }

    // The name rows of the domains under "CPrstDomainNameID", the first step of the domains' row.
    void _registerDomainNameID();
    // "CPrstDomain" (its name rows first) and "CPrstDomainGroup".
    void _registerDomain();
    void _registerDomainGroup();

private:
    // "CPrstSecuredObjectImpl": the memberships with their domain-id rows first, then the record,
    // whose sample is kept.
    void _registerSecuredObjectImpl();
    void _registerDomainMemberships();
    // "CPrstCapability", and "CPrstRole", whose sample makes its domain: "CPrstDomain" comes first.
    void _registerCapability();
    void _registerRole();
    // "CPrstSQLQuery": its sample registers the prototypes of the arguments, targets and links.
    void _registerSQLQuery();
    // "CPrstSQLQueryGroup": its sample registers the prototype of the membership rows.
    void _registerSQLQueryGroup();
    // "CPrstSNMPQuery" and "CPrstSNMPQueryGroup": each sample registers the membership rows' prototype.
    void _registerSNMPQuery();
    void _registerSNMPQueryGroup();
    // The accounts, access-control entries, key values, samples and IP addresses.
    void _registerDeviceAccount();
    void _registerUserAccount();
    void _registerDeviceAccessControl();
    void _registerUserAccessControl();
    void _registerKeyValue();
    void _registerSample();
    void _registerIPAddress();
    void _deleteFuncMaps();

    std::deque<std::string> m_classNames;
    std::vector<CIFactoryFuncMap*> m_funcMaps;
    // This class's map of the generic classes; the first of m_funcMaps owns it.
    func_map_t* m_funcMap;
    CPrstContext* m_context;
    CPrstObjectPtr<CPrstSecuredObjectImpl> m_securedObjectSample{nullptr, nullptr};
};
