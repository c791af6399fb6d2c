#pragma once

// Persistent classes of the tests, shaped on the product tables, and a fixture that builds a
// persistence context over the SQLite back end with their prototypes registered.

#include "oodb_persistence/CFirstClassObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "security/CAccessID.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CTimeT.h"
#include "standard/CType2Type.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace prst_test {

// A first-class key-value object on hlx_keyvalues.
class TstKeyValue : public CFirstClassObject<TstKeyValue> {
public:
    static std::string classNameConstant() { return "TstKeyValue"; }
    static constexpr const char* kTable = "hlx_keyvalues";

    TstKeyValue(CPrstContext* context, bool persistent)
        : CFirstClassObject(context, classNameConstant(), false, kTable, kTable, persistent) {}
    TstKeyValue(CPrstContext* context, const CPrstID& id, bool persistent)
        : CFirstClassObject(context, id, kTable, persistent) {}
    TstKeyValue(CPrstController* controller, const CPrstID& id, bool persistent)
        : CFirstClassObject(controller, id, kTable, persistent) {}

    TstKeyValue* newInstance(const CPrstID& id, bool persistent) override {
        if (context() != nullptr)
            return new TstKeyValue(context(), id, persistent);
        return new TstKeyValue(controller(), id, persistent);
    }
    TstKeyValue* newInstance(bool persistent) override { return new TstKeyValue(context(), persistent); }
    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return describe(); }

    CPrstAttr<std::string> kclass{"KCLASS", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> subclass{"SUBCLASS", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> kkey{"KKEY", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<std::string> kvalue{"KVALUE", "[__DB_TYPE_STRING__]", kTable, this};
    CPrstAttr<bool> enabled{"ENABLED", "[__DB_TYPE_BOOL__]", kTable, this};
};

} // namespace prst_test
