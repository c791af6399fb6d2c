#pragma once

// Classes of the tests registered by a derived generic object factory, the way the generic classes
// and the TFTP policy enter their rows, and a connection whose abstract factory starts it.

#include "oodb_persistence/testing/prst_objects.h"
#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace prst_test {

// A key-value object that counts itself, registered under several names.
class TstSampleKeyValue : public TstKeyValue {
public:
    TstSampleKeyValue(CPrstContext* context, bool persistent) : TstKeyValue(context, persistent) { ++live; }
    TstSampleKeyValue(CPrstContext* context, const CPrstID& id, bool persistent) : TstKeyValue(context, id, persistent) {
        ++live;
    }
    TstSampleKeyValue(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstKeyValue(controller, id, persistent) {
        ++live;
    }
    ~TstSampleKeyValue() override { --live; }

    TstSampleKeyValue* newInstance(const CPrstID& id, bool persistent) override {
        if (context() != nullptr)
            return new TstSampleKeyValue(context(), id, persistent);
        return new TstSampleKeyValue(controller(), id, persistent);
    }
    TstSampleKeyValue* newInstance(bool persistent) override { return new TstSampleKeyValue(context(), persistent); }

    static inline int32_t live = 0;
};

// Registrations of the tests, entered in a map of their own after the base's:
// - "KeyValue": the common steps, prototypes as TstKeyValue and TstSampleKeyValue;
// - "Address": no clone-flag step, name map only;
// - "Secured": registers "Memberships" first and keeps its sample's pointer;
// - "Pair": two classes under one key, "PairFirst" and "PairSecond";
// - "Failing": its sample cannot be made, once its prototypes are registered.
class TstObjectFactory : public CPrstGenericObjectAbstractFactoryBase {
public:
    using map_t = std::map<std::string, void (TstObjectFactory::*)()>;

    TstObjectFactory(CPrstAbstractFactory* owner, const std::deque<std::string>& classNames, CPrstContext* context)
        : CPrstGenericObjectAbstractFactoryBase(owner, classNames, context) {
        auto* map = new map_t{{"KeyValue", &TstObjectFactory::_registerKeyValue},
                              {"Address", &TstObjectFactory::_registerAddress},
                              {"Secured", &TstObjectFactory::_registerSecured},
                              {"Pair", &TstObjectFactory::_registerPair},
                              {"Failing", &TstObjectFactory::_registerFailing}};
        addFuncMap(new CFactoryFuncMap<map_t, TstObjectFactory>(map, this));
    }

    // The names whose registration was done, in order.
    std::vector<std::string> log;
    // The pointer that "Secured" keeps, and the sample's clone flags when it got it.
    CPrstObjectPtr<TstSampleKeyValue> kept{nullptr, nullptr};
    int32_t cloneFlagsWhenKept = -1;

protected:
    void _register(const std::string& name, const CRegistration<TstSampleKeyValue>& options = {}) {
        _registerClass<TstSampleKeyValue, TstKeyValue, TstSampleKeyValue>(
            name, TstKeyValue::kTable, [this] { return new TstSampleKeyValue(context(), false); }, options);
        log.push_back(name);
    }

private:
    void _registerKeyValue() { _register("KeyValue"); }
    void _registerAddress() {
        CRegistration<TstSampleKeyValue> options;
        options.resetCloneFlags = false;
        options.releaseList = false;
        _register("Address", options);
    }
    void _registerSecured() {
        CRegistration<TstSampleKeyValue> options;
        options.before = [this] { _register("Memberships"); };
        options.keep = [this](const CPrstObjectPtr<TstSampleKeyValue>& pointer) {
            kept = pointer;
            cloneFlagsWhenKept = pointer.get()->cloneFlags();
        };
        _register("Secured", options);
    }
    void _registerPair() {
        _register("PairFirst");
        _register("PairSecond");
    }
    void _registerFailing() {
        log.push_back("Failing");
        _registerClass<TstSampleKeyValue, TstKeyValue, TstSampleKeyValue>(
            "Failing", TstKeyValue::kTable, []() -> TstSampleKeyValue* {
                hlx::raise<CPrstException<14>>(HLX_STATIC_SITE("TstObjectFactory::_registerFailing"),
                                               HLX_MSG("Cannot make the sample."), HLX_MSG("Refused by the test."));
            });
    }
};

// A factory derived once more, as the TFTP factory adds its policy: "Late" is only in its map;
// its "KeyValue" is never reached, the first map knowing the name.
class TstMoreObjectFactory : public TstObjectFactory {
public:
    using more_map_t = std::map<std::string, void (TstMoreObjectFactory::*)()>;

    TstMoreObjectFactory(CPrstAbstractFactory* owner, const std::deque<std::string>& classNames,
                         CPrstContext* context)
        : TstObjectFactory(owner, classNames, context) {
        auto* map = new more_map_t{{"Late", &TstMoreObjectFactory::_registerLate},
                                   {"KeyValue", &TstMoreObjectFactory::_registerShadowed}};
        addFuncMap(new CFactoryFuncMap<more_map_t, TstMoreObjectFactory>(map, this));
    }

private:
    void _registerLate() { _register("Late"); }
    void _registerShadowed() { log.push_back("shadowed KeyValue"); }
};

// A persistence context whose abstract factory starts an object factory of the tests over the class
// names, after the proxies of its tables, as a session's start does.
struct RegisteringConnection {
    explicit RegisteringConnection(CPrstTestHost& host) : context(&host) {
        context.open();
        objects.setController(&context.controller());
        objects.setSession(&context.session());
    }

    // Builds the abstract factory; a failure of the registrations leaves it to the context.
    void start(const std::deque<std::string>& classNames, const std::vector<std::string>& tables = {TstKeyValue::kTable},
               bool more = false) {
        std::vector<CPrstProxyArgs> args;
        for (const std::string& table : tables)
            args.push_back(CPrstTestContext::table(table));
        context.build(args, 0, [&](CPrstAbstractFactory* owner) -> CIPrstObjectAbstractFactory* {
            factory = more ? new TstMoreObjectFactory(owner, classNames, &objects)
                           : new TstObjectFactory(owner, classNames, &objects);
            return factory;
        });
    }

    // The sample of the object prototype registered under the name.
    TstSampleKeyValue* sample(const std::string& name) {
        return dynamic_cast<TstSampleKeyValue*>((*factory)[name]->sample());
    }
    CIPrstAbstractFactory* abstractFactory() { return context.session().abstractFactory(); }

    CPrstContext objects{nullptr};
    TstObjectFactory* factory = nullptr;
    CPrstTestContext context;
};

} // namespace prst_test
