/*
 * Checks a stack of exceptions that a controller hands out per thread. Exceptions are pushed from
 * the innermost to the outermost, read back as one text or a short summary, and leave through
 * flush, or through a push that finds the stack full. With a controller the chain goes to its
 * recording log; with a null controller there is no logger to reach, and the text goes to standard
 * error. Queries that need an entry throw on an empty stack, while text, summary and size answer
 * quietly.
 */
#include "extended/CExceptionFacade.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using hlx::test::caught;
using hlx::test::makePointer;

TEST(CExceptionFacade, EachThreadHasItsOwnStack) {
    hlx::test::CTestController controller;
    CExceptionFacade* mine = controller.exceptionFacade();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(controller.exceptionFacade(), mine);
    EXPECT_EQ(mine->controller(), &controller);
    // Pushed before the worker starts, so the worker's size of 0 can come only from a stack of its
    // own.
    mine->push(makePointer("main"));

    CExceptionFacade* theirs = nullptr;
    // No empty stack reports 99, so the 0 expected below also shows that the worker ran and stored
    // its answer.
    size_t theirSize = 99;
    // The immediate join orders the worker's writes before the checks, so the shared locals need
    // no lock.
    std::thread([&] {
        theirs = controller.exceptionFacade();
        theirSize = theirs->size();
        theirs->push(makePointer("worker"));
    }).join();

    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirSize, 0u);
    EXPECT_EQ(mine->size(), 1u);
    // The worker has ended by now, yet its facade can still be read: its life is tied to the
    // controller, not to the thread.
    EXPECT_EQ(theirs->size(), 1u);
    // The controller deletes both facades, also the dead thread's (the leak checker watches).
}

TEST(CExceptionFacade, EmptyStack) {
    CExceptionFacade facade(nullptr);
    // Starts with text, so a call that appended to the buffer and returned it would not match the
    // strings expected next.
    std::string out = "old";
    EXPECT_EQ(facade.summary(out), "<No data>");
    EXPECT_EQ(facade.text(out), "");
    EXPECT_EQ(facade.size(), 0u);

    struct {
        const char* where;
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"CExceptionFacade::severity", "Cannot compute exception severity. (Exception stack is empty.)",
         [&] { facade.severity(); }},
        {"CExceptionFacade::inner", "Cannot retrieve inner exception. (Exception stack is empty.)",
         [&] { facade.inner(); }},
        {"CExceptionFacade::outer", "Cannot retrieve outer exception. (Exception stack is empty.)",
         [&] { facade.outer(); }},
    };
    for (auto& c : cases) {
        hlx::CException e = caught(c.call);
        EXPECT_EQ(e.where(), c.where);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.module(), "extended");
        EXPECT_EQ(e.severity(), hlx::CException::error);
        // The exception carries the address of the facade that threw it, which tells several
        // stacks apart.
        EXPECT_EQ(e.object(), &facade);
        EXPECT_FALSE(e.file().empty());
    }
}

TEST(CExceptionFacade, TextSummarySeverityInnerOuter) {
    CExceptionFacade facade(nullptr);
    std::string out;
    facade.push(makePointer("Cannot open 'a'.", "No such file.", hlx::CException::warning));
    EXPECT_EQ(facade.text(out), "Cannot open 'a'. (No such file.)");
    EXPECT_EQ(facade.summary(out), "Cannot open 'a'. (No such file.)");

    facade.push(makePointer("Cannot read the list."));
    facade.push(makePointer("Cannot start.", "Bad configuration.", hlx::CException::audit));
    EXPECT_EQ(facade.text(out), "Cannot open 'a'. (No such file.) / Cannot read the list. / Cannot start. (Bad "
                                "configuration.)");
    // The summary joins the message of the first push with the reason of the last and skips the
    // middle entry. With a single entry both come from the same exception, which is why text and
    // summary agreed above.
    EXPECT_EQ(facade.summary(out), "Cannot open 'a'. (Bad configuration.)");
    // The first push was a warning and the last an audit; the stack answers audit.
    EXPECT_EQ(facade.severity(), hlx::CException::audit);
    EXPECT_EQ(facade.inner().message().formatted(), "Cannot open 'a'.");
    EXPECT_EQ(facade.outer().message().formatted(), "Cannot start.");
    EXPECT_EQ(facade.stack().size(), 3u);

    // Copies share the exceptions but not the list.
    CExceptionFacade copy(facade);
    CExceptionFacade assigned(nullptr);
    assigned = facade;
    // Clearing the source after both copies are made is the actual test: a shared list would leave
    // 0 entries in each.
    facade.clear();
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(&copy.inner(), &assigned.inner());
}

TEST(CExceptionFacade, AddToStackAndFlushReachTheLogger) {
    hlx::test::CTestController controller;
    CExceptionFacade* facade = controller.exceptionFacade();
    hlx::CException inner = hlx::test::makeException("inner");
    inner.addToStack(facade);
    // Adding the same exception again changes nothing: two calls for inner and one for outer give
    // a size of 2, not 3.
    inner.addToStack(facade);
    // This exception is not kept in a variable, yet flush still finds its text, so the stack must
    // hold on to what it needs.
    hlx::test::makeException("outer", "why").addToStack(facade);
    EXPECT_EQ(facade->size(), 2u);

    facade->flush();
    EXPECT_EQ(facade->size(), 0u);
    auto chains = controller.log.chains();
    // One flush hands over one chain, innermost first, with each entry already in the "message
    // (reason)" form, and writes no separate line.
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], (std::vector<std::string>{"inner", "outer (why)"}));
    EXPECT_TRUE(controller.log.lines().empty());
}

TEST(CExceptionFacade, TheTwentySixthPushLogsTheWholeChain) {
    hlx::test::CTestController controller;
    CExceptionFacade* facade = controller.exceptionFacade();
    // 25 entries are the most the stack holds; reaching that number logs nothing yet.
    for (int i = 1; i <= 25; ++i)
        facade->push(makePointer("e" + std::to_string(i)));
    EXPECT_EQ(facade->size(), 25u);
    EXPECT_TRUE(controller.log.lines().empty());
    EXPECT_TRUE(controller.log.chains().empty());

    // The push that goes over the limit is not lost: e26 joins the chain first, then all 26 are
    // logged and the stack is left empty, ready for new entries.
    facade->push(makePointer("e26"));
    EXPECT_EQ(facade->size(), 0u);
    auto lines = controller.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "The exception stack is exhausted. The next 26 message(s) are from the exception stack.");
    EXPECT_EQ(lines[0].severity, hlx::CException::error);
    EXPECT_EQ(lines[0].module, "extended");
    auto chains = controller.log.chains();
    ASSERT_EQ(chains.size(), 1u);
    ASSERT_EQ(chains[0].size(), 26u);
    EXPECT_EQ(chains[0].front(), "e1");
    EXPECT_EQ(chains[0].back(), "e26");
}

TEST(CExceptionFacade, FlushWithoutLoggerWritesToStandardError) {
    CExceptionFacade facade(nullptr);
    facade.push(makePointer("lost", "nowhere to go"));
    testing::internal::CaptureStderr();
    facade.flush();
    // Same form as in the log, with a newline after the entry; the stack is emptied here too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lost (nowhere to go)\n");
    EXPECT_EQ(facade.size(), 0u);
}
