/*
 * Checks the logging context that holds a facility, the severity levels and a map of log targets
 * by name. Targets come in two kinds: those given through setTargets belong to the context, which
 * deletes them, while registered ones stay the caller's. Registering a target displaces an owned
 * one of the same name, and a later configuration cannot push a registered one out. The tests
 * follow this with a counter of deletions and a listing of the map.
 */
#include "extended/CLogTLS.h"
#include "log_test_support.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using hlx::CException;
using hlx::test::caught;
using hlx::test::CRecorder;

namespace {

// All recorders made here share one counter, so a test can tell how many the context has deleted.
// The caller gives the pointer away with setTargets and must not delete it.
CRecorder* counted(const std::string& name, std::atomic<int>& deleted) {
    auto* target = new CRecorder(name);
    target->deleted = &deleted;
    return target;
}

std::string names(const CLogTLS& context) {
    std::string text;
    for (const auto& entry : context.targets())
        text += entry.first + (entry.second->owned() ? "(owned) " : " ");
    return text;
}

} // namespace

TEST(LogTLS, NewContextWritesEverything) {
    CLogTLS context(nullptr, "app", 0);
    EXPECT_EQ(context.levels(), hlx::CException::kAllSeverities);
    EXPECT_EQ(context.facility().value(), 0);
    EXPECT_EQ(context.appName(), "app");
    EXPECT_TRUE(context.targets().empty());
    // Set as a number and read back as a name: 23 is local7.
    context.setFacility(23);
    EXPECT_EQ(context.facility().string(), "local7");
}

TEST(LogTLS, OwnedAndRegisteredTargets) {
    std::atomic<int> deleted{0};
    CRecorder registered("stdout");
    {
        CLogTLS context(nullptr, "app", 3);
        CLogTLS::targets_t configured{{"file", counted("file", deleted)}, {"stdout", counted("stdout", deleted)}};
        context.setTargets(configured);
        EXPECT_EQ(names(context), "file(owned) stdout(owned) ");

        // The owned target of that name belongs to nobody else: it goes.
        context.registerTarget(&registered, false);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(names(context), "file(owned) stdout ");

        // A new configuration replaces the owned targets only; its own target of a registered name goes.
        CLogTLS::targets_t next{{"null", counted("null", deleted)}, {"stdout", counted("stdout", deleted)}};
        context.setTargets(next);
        // Two more deletions, 1 + 2 = 3: the old "file", which the new configuration leaves out,
        // and the new "stdout", which loses to the registered one.
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(names(context), "null(owned) stdout ");
        EXPECT_EQ(context.targets().at("stdout"), &registered);

        // An owned target cannot be taken out this way; it leaves through a new configuration or
        // with the context.
        CException e = caught([&] { context.deregisterTarget(context.targets().at("null")); });
        EXPECT_EQ(e.message().formatted(), "Failed to deregister log target 'null'.");
        EXPECT_EQ(e.reason().formatted(), "Invalid or unmanaged target.");
        EXPECT_EQ(e.where(), "CLogTLS::deregisterTarget");
        EXPECT_EQ(e.module(), "extended");
        e = caught([&] { context.deregisterTarget(nullptr); });
        EXPECT_EQ(e.reason().formatted(), "Invalid or unmanaged target.");
        e = caught([&] { context.registerTarget(nullptr, false); });
        EXPECT_EQ(e.message().formatted(), "Failed to register log target.");
        EXPECT_EQ(e.reason().formatted(), "Invalid target.");

        // A registered target that is not the one filed under its name leaves the entry alone.
        CRecorder other("stdout");
        // Clears the flag first, since an owned target would be refused, as "null" was above,
        // before the comparison with the filed entry is reached.
        other.setOwned(false);
        context.deregisterTarget(&other);
        EXPECT_EQ(context.targets().at("stdout"), &registered);
        context.deregisterTarget(&registered);
        EXPECT_EQ(names(context), "null(owned) ");
        // Taking out a target that is no longer filed does nothing and does not throw.
        context.deregisterTarget(&registered);

        // Registered once more so that the context ends while holding both kinds: "null" brings
        // the count to 4, and the recorder on the stack must not be touched.
        context.registerTarget(&registered, false);
    }
    // The context deletes its own targets, never a registered one.
    EXPECT_EQ(deleted, 4);
    EXPECT_FALSE(registered.owned());
}
