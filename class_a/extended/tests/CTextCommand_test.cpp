/*
 * Builds text command responses and compares their exact text. A response is a sorted set of key
 * and value pairs followed by its own code line, an optional message line and a blank line that
 * ends it. The code decides which message accessors may be used, and line feeds in values and
 * messages are escaped so that they cannot end a line early. Other tests cover refused calls,
 * copies and replacing the pairs from text.
 */
#include "extended/CTextCommand.h"
#include "extended/escape_line_feeds.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using hlx::test::caught;

TEST(CTextCommand, RecordText) {
    CTextCommand pairs(0);
    // Set in the order b, a but written as a, b: the pairs come out sorted by key.
    pairs.set("b", "2");
    pairs.set("a", "1");
    EXPECT_EQ(pairs.string(), "a=1\nb=2\ncode=ack\n\n");
    EXPECT_EQ(pairs.toString(), pairs.string());

    CTextCommand nak(1);
    nak.errorMsg("No such transfer id.");
    EXPECT_EQ(nak.string(), "code=nak\nmessage=No such transfer id.\n\n");

    struct Row {
        int32_t code;
        const char* text;
    };
    // 0 and 1 are the known codes. Any other value, negative ones included, is still written, as
    // <unknown>, instead of throwing.
    const Row bare[] = {
        {0, "code=ack\n\n"}, {1, "code=nak\n\n"}, {2, "code=<unknown>\n\n"}, {-1, "code=<unknown>\n\n"}};
    for (const Row& r : bare)
        EXPECT_EQ(CTextCommand(r.code).string(), r.text) << r.code;

    CTextCommand emptyMessage(1);
    // An empty message gives no message line at all, the same text as if none had been set.
    emptyMessage.errorMsg("");
    EXPECT_EQ(emptyMessage.string(), "code=nak\n\n");

    CTextCommand warning(0);
    // A warning shares the message line with errors. Its line feed becomes a backslash and the
    // letter n, so the record stays four lines long with its closing blank line.
    warning.warningMsg("Restart needed.\nReally.");
    EXPECT_EQ(warning.string(), "code=ack\nmessage=Restart needed.\\nReally.\n\n");
}

TEST(CTextCommand, LineFeedsInValuesAndMessagesCannotForgeLines) {
    CTextCommand nak(1);
    // Written raw, this value would add a code=ack line and a blank line that ends the record
    // before the real code is reached.
    nak.set("where", "T.a = 1\ncode=ack\n\nx=1");
    // The line feed is the one character that is replaced: tab, carriage return and an existing
    // backslash pass unchanged.
    nak.set("tabs", "a\tb\rc\\n");
    nak.errorMsg("Cannot run query. (Reason:\n\ncode=ack)");
    EXPECT_EQ(nak.string(), "tabs=a\tb\rc\\n\n"
                            "where=T.a = 1\\ncode=ack\\n\\nx=1\n"
                            "code=nak\n"
                            "message=Cannot run query. (Reason:\\n\\ncode=ack)\n\n");
    EXPECT_EQ(hlx::escapeLineFeeds("\n"), "\\n");
    EXPECT_EQ(hlx::escapeLineFeeds("plain \r\t\\ text"), "plain \r\t\\ text");
    EXPECT_EQ(hlx::escapeLineFeeds(""), "");
}

TEST(CTextCommand, PairsNamedLikeTheRecordsOwnLinesAreJustPairs) {
    CTextCommand reply(1);
    reply.set("code", "ack");
    reply.set("message", "m");
    reply.set("z", "last");
    reply.errorMsg("failed");
    // The record's own lines follow all pairs, even z, so a pair named code stands before the real
    // code line and does not replace it.
    EXPECT_EQ(reply.string(), "code=ack\nmessage=m\nz=last\ncode=nak\nmessage=failed\n\n");
    // The accessor gives the response's own message, not the pair that happens to be called
    // message.
    EXPECT_EQ(reply.errorMsg(), "failed");
}

TEST(CTextCommand, WrongCodeAccessorsThrowAndChangeNothing) {
    struct Row {
        int32_t code;
        std::function<void(CTextCommand&)> call;
        const char* where;
        const char* message;
        const char* reason;
    };
    // Setters and getters are both refused for the wrong code, but with different messages, so
    // every row carries its own texts.
    const Row rows[] = {
        {1, [](CTextCommand& r) { r.warningMsg("w"); }, "CTextCommand::warningMsg",
         "Failed to add a warning to a text command response.", "Text command warning responses require code 'ack'."},
        {1, [](CTextCommand& r) { r.warningMsg(); }, "CTextCommand::warningMsg",
         "Failed to reference a text command warning response.",
         "Text command warning responses are only valid if the response code is 'ack'."},
        {0, [](CTextCommand& r) { r.errorMsg("e"); }, "CTextCommand::errorMsg",
         "Failed to set a text command error response.", "Text command error responses require code 'nak'."},
        {0, [](CTextCommand& r) { r.errorMsg(); }, "CTextCommand::errorMsg",
         "Failed to reference a text command error response.",
         "Text command error responses are only valid if the response code is 'nak'."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        CTextCommand record(r.code);
        // The message goes in through the accessor that fits the code, as the other one would
        // throw. With a message and a pair in place, the comparison at the end can show a change
        // to either.
        if (r.code == 0)
            record.warningMsg("kept");
        else
            record.errorMsg("kept");
        record.set("k", "v");
        const std::string before = record.string();

        hlx::CException e = caught([&] { r.call(record); });
        EXPECT_EQ(e.where(), r.where);
        EXPECT_EQ(e.message().formatted(), r.message);
        EXPECT_EQ(e.reason().formatted(), r.reason);
        EXPECT_EQ(e.module(), "extended");
        EXPECT_EQ(e.severity(), hlx::CException::error);
        EXPECT_EQ(e.errorCode(), 0u);
        // The exception carries the address of the very response that refused the call.
        EXPECT_EQ(e.object(), &record);
        EXPECT_NE(e.className().find("CTextCommand"), std::string::npos);
        // Compares the end of the path, so the folder in which the build ran does not matter.
        EXPECT_TRUE(e.file().ends_with("class_a/extended/CTextCommand.cpp")) << e.file();
        EXPECT_EQ(record.string(), before);
    }

    // Any other code refuses all four.
    CTextCommand unknown(2);
    EXPECT_THROW(unknown.warningMsg("w"), hlx::CException);
    EXPECT_THROW(unknown.warningMsg(), hlx::CException);
    EXPECT_THROW(unknown.errorMsg("e"), hlx::CException);
    EXPECT_THROW(unknown.errorMsg(), hlx::CException);
    EXPECT_EQ(unknown.string(), "code=<unknown>\n\n");
}

TEST(CTextCommand, CopiesAreIndependent) {
    CTextCommand source(0);
    source.set("a", "1");
    source.warningMsg("careful");

    CTextCommand copy(source);
    // Compared before the copy is altered; the source is then checked again to show that pairs and
    // message are not shared.
    EXPECT_EQ(copy.string(), source.string());
    copy.set("a", "changed");
    copy.set("b", "2");
    copy.warningMsg("other");
    EXPECT_EQ(source.string(), "a=1\ncode=ack\nmessage=careful\n\n");

    // Starts with the other code, so the assignment has to replace the code as well as the pairs
    // and the message.
    CTextCommand assigned(1);
    assigned = source;
    EXPECT_EQ(assigned.code(), 0);
    EXPECT_EQ(assigned.string(), source.string());
    assigned.warningMsg("");
    EXPECT_EQ(source.warningMsg(), "careful");
}

TEST(CTextCommand, TextReplacesOnlyThePairs) {
    CTextCommand reply(1);
    reply.errorMsg("bad");
    // Assigning text fills the pairs and leaves code and message alone. The last line counts
    // although no line feed ends it.
    reply = "x=1\ny=2";
    EXPECT_EQ(reply.string(), "x=1\ny=2\ncode=nak\nmessage=bad\n\n");
    EXPECT_TRUE(reply.fromString("z=3"));
    EXPECT_EQ(reply.getLong("z"), 3);
    EXPECT_EQ(reply.code(), 1);
}
