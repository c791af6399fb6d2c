#pragma once

// The database of the console listing tests, in-process and end to end: a reader "bob" (policy:read in
// his role's domain "viewers", and, as every user, read on everything in Observers), an editor "alice"
// whose domain "editors" bob cannot read, the super user "root", six policies in those domains (one of
// them, "p-both", in Observers and viewers), two stored queries ("q1" in Observers, "q2" in the
// Administrators domain) and two device accounts of two classes with their access-control entries.

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace listing_test {

// A policy in several domains, by name, separated by commas.
inline void policyIn(CPrstSeedFixture& seed, const std::string& name, const std::string& domains) {
    std::unique_ptr<CPrstUserBase> made(seed.session()->abstractFactory()->create("CPrstTFTPPolicy", seed.context()));
    made->fromString("name=" + name + "\ndomains=" + domains);
    made->commit(2, 6);
}

// The users' passwords are their names followed by "-secret"; q1's unique id.
inline int32_t seedListings(CPrstSeedFixture& seed) {
    seed.role("viewers", "policy:read");
    seed.role("editors", "policy:read,write,create;account:read,write,create");
    seed.user("bob", "bob-secret", {"viewers"});
    seed.user("alice", "alice-secret", {"editors"});
    seed.superUser("root", "root-secret");
    seed.policy("p-obs1", "Observers");
    seed.policy("p-obs2", "Observers");
    seed.policy("q-obs", "Observers");
    seed.policy("p-view", "viewers");
    seed.policy("p-alice", "editors");
    policyIn(seed, "p-both", "Observers,viewers");
    const std::string query = "tag=t\nargs=name:string\nwhere_template=T.NAME like '[name]%'\ntarget_classes=policy";
    const int32_t q1 = seed.query("name=q1\n" + query, "Observers");
    seed.query("name=q2\n" + query, "Administrators");
    seed.deviceAccount("dev1", "tftp", {"Observers"});
    seed.deviceAccount("dev2", "snmp", {"editors"});
    return q1;
}

} // namespace listing_test
