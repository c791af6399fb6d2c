/*
 * Raises database exceptions of several kinds and clones them through a base reference, checking
 * the dynamic type and the texts of the result.
 */
#include "oodb/CDBException.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// Thrown as a CDBException<N>, caught through the base, cloned: the clone keeps the kind and the texts.
template <int N>
void expectCloneKeepsKind() {
    SCOPED_TRACE(N);
    try {
        // The pushed number replaces %1, so for N = 3 the message text reads "Failed 3.".
        hlx::raise<CDBException<N>>(HLX_STATIC_SITE("test::clone"), HLX_MSG("Failed %1.").push(N), HLX_MSG("Because."));
    } catch (CDBBaseException& e) {
        const std::unique_ptr<hlx::CException> clone(e.clone());
        EXPECT_NE(dynamic_cast<CDBException<N>*>(clone.get()), nullptr);
        EXPECT_EQ(clone->message().text(), "Failed " + std::to_string(N) + ".");
        EXPECT_EQ(clone->reason().text(), "Because.");
        EXPECT_EQ(clone->where(), "test::clone");
        return;
    }
    // Reached when raise returns without throwing; an exception of an unrelated type would leave
    // the function instead.
    ADD_FAILURE() << "not caught as CDBBaseException";
}
} // namespace

TEST(CDBException, ClonesKeepTheirKind) {
    expectCloneKeepsKind<1>();
    expectCloneKeepsKind<2>();
    expectCloneKeepsKind<3>();
    expectCloneKeepsKind<5>();
    expectCloneKeepsKind<7>();
    expectCloneKeepsKind<12>();
    expectCloneKeepsKind<13>();
    expectCloneKeepsKind<14>();
    expectCloneKeepsKind<15>();
    expectCloneKeepsKind<16>();
}

TEST(CDBException, BaseClonesAsPlainException) {
    hlx::CException plain;
    plain.setWhere("CDBX::y");
    const CDBBaseException base(plain);
    const std::unique_ptr<hlx::CException> clone(base.clone());
    // CDBBaseException does not survive its own clone: the result is exactly an hlx::CException,
    // though where() is kept. CDBException<3> below does keep its kind.
    EXPECT_EQ(dynamic_cast<CDBBaseException*>(clone.get()), nullptr);
    EXPECT_EQ(typeid(*clone), typeid(hlx::CException));
    EXPECT_EQ(clone->where(), "CDBX::y");

    const CDBException<3> kind(plain);
    EXPECT_EQ(kind.where(), "CDBX::y");
    const std::unique_ptr<hlx::CException> kindClone(kind.clone());
    EXPECT_NE(dynamic_cast<CDBException<3>*>(kindClone.get()), nullptr);
    // Kinds with different numbers are unrelated types, so a clone of kind 3 cannot be cast to
    // kind 14.
    EXPECT_EQ(dynamic_cast<CDBException<14>*>(kindClone.get()), nullptr);
}
