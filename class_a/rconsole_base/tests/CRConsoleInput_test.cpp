#include "rconsole_base/CRConsoleInput.h"
#include "rconsole_base/encryption_setting.h"
#include "rconsole_base/secret_keys.h"
#include "console_harness.h"
#include "standard/hlx_text.h"

#include <gtest/gtest.h>

using namespace hlx::test;

namespace {
std::vector<std::vector<std::string>> requests(CRConsoleInput& input, const std::string& stream, size_t cut) {
    std::vector<std::vector<std::string>> found;
    for (size_t at = 0; at < stream.size(); at += cut) {
        input.feed(stream.data() + at, std::min(cut, stream.size() - at));
        for (CRConsoleInput::state_t state = input.next(); state != CRConsoleInput::kCollecting; state = input.next()) {
            if (state == CRConsoleInput::kTooLarge) {
                found.push_back({"<too large>"});
                return found;
            }
            found.push_back(input.lines());
            if (state == CRConsoleInput::kHoldsZero)
                found.back().insert(found.back().begin(), "<zero>");
            input.takeRequest();
        }
    }
    return found;
}

std::string encipher(const hlx::CBlowfish& cipher, const std::string& text) {
    std::string blocks = text;
    blocks.resize((text.size() + 7) / 8 * 8, '\0');
    for (size_t at = 0; at < blocks.size(); at += 8)
        cipher.encrypt(reinterpret_cast<unsigned char*>(&blocks[at]), 8, hlx::CBlowfish::CBC);
    return blocks;
}
} // namespace

TEST(ConsoleInput, RequestsAreTheSameHoweverTheStreamIsCut) {
    hlx::CBlowfish cipher;
    CRawConsoleClient::keyCipher(cipher, "key");
    const std::string text = "a=1\nb\r\n\n\nc=\n\n" + std::string(40, 'x') + "\n\n";
    const std::vector<std::vector<std::string>> expected = {{"a=1", "b\r"}, {}, {"c="}, {std::string(40, 'x')}};
    for (size_t cut : {1, 3, 7, 8, 9, 1000}) {
        CRConsoleInput clear;
        EXPECT_EQ(requests(clear, text, cut), expected) << cut;
        // Each transmission padded on its own, as clients send them.
        const std::string stream = encipher(cipher, "a=1\nb\r\n\n") + encipher(cipher, "\n") +
                                   encipher(cipher, "c=\n\n") + encipher(cipher, std::string(40, 'x') + "\n\n");
        CRConsoleInput secure;
        secure.setCipher(&cipher);
        EXPECT_EQ(requests(secure, stream, cut), expected) << cut;
    }
}

// A zero byte inside a request marks it, whichever read or block it comes in, and the request still
// ends at its own empty line; zero bytes before a request, and in an enciphered stream those that run
// to a block's end (a transmission's padding), are no part of it.
TEST(ConsoleInput, AZeroByteInsideARequestMarksItWhereThePaddingCannotExplainIt) {
    using requests_t = std::vector<std::vector<std::string>>;
    const std::string z(1, '\0');
    struct {
        const char* name;
        std::vector<std::string> transmissions;
        requests_t clear;
        requests_t secure;
    } cases[] = {
        {"inside a line, lines after it",
         {"ia\nname=n2" + z + "t\ndescription=x\n\nnext\n\n"},
         {{"<zero>", "ia", "name=n2" + z + "t", "description=x"}, {"next"}},
         {{"<zero>", "ia", "name=n2" + z + "t", "description=x"}, {"next"}}},
        // In the enciphered stream this zero ends the first block, where padding would stand.
        {"at the end of the last value",
         {"ia\nx=ab" + z + "\n\nnext\n\n"},
         {{"<zero>", "ia", "x=ab" + z}, {"next"}},
         {{"ia", "x=ab"}, {"next"}}},
        {"at the start of a later line",
         {"ia\n" + z + "name=x\n\n"},
         {{"<zero>", "ia", z + "name=x"}},
         {{"<zero>", "ia", z + "name=x"}}},
        {"before a request", {z + z + "ia\n\n" + z + "next\n\n"}, {{"ia"}, {"next"}}, {{"ia"}, {"next"}}},
        {"padded transmissions inside a request",
         {"ia\nna", "me=x", "\n\n"},
         {{"ia", "name=x"}},
         {{"ia", "name=x"}}},
    };
    hlx::CBlowfish cipher;
    CRawConsoleClient::keyCipher(cipher, "key");
    for (const auto& c : cases) {
        std::string clearStream;
        std::string secureStream;
        for (const std::string& text : c.transmissions) {
            clearStream += text;
            secureStream += encipher(cipher, text);
        }
        for (size_t cut : {1, 3, 8, 1000}) {
            CRConsoleInput clear;
            EXPECT_EQ(requests(clear, clearStream, cut), c.clear) << c.name << ", cut " << cut;
            CRConsoleInput secure;
            secure.setCipher(&cipher);
            EXPECT_EQ(requests(secure, secureStream, cut), c.secure) << c.name << ", cut " << cut;
        }
    }
}

TEST(ConsoleInput, TheMarkGoesWithItsRequest) {
    CRConsoleInput input;
    const std::string stream("a\0b\n\n", 6);
    input.feed(stream.data(), stream.size());
    ASSERT_EQ(input.next(), CRConsoleInput::kHoldsZero);
    input.discard();
    input.feed("c\n\n", 3);
    ASSERT_EQ(input.next(), CRConsoleInput::kComplete);
    EXPECT_EQ(input.lines(), std::vector<std::string>{"c"});
}

TEST(ConsoleInput, TheLimitCountsTheRequestsBytesBeforeItsEmptyLine) {
    CRConsoleInput exact(10);
    EXPECT_EQ(requests(exact, "123456789\n\n", 4), (std::vector<std::vector<std::string>>{{"123456789"}}));
    CRConsoleInput over(10);
    EXPECT_EQ(requests(over, "1234567890\n\n", 4), (std::vector<std::vector<std::string>>{{"<too large>"}}));
    CRConsoleInput unended(10);
    unended.feed("12345678901", 11);
    EXPECT_EQ(unended.next(), CRConsoleInput::kTooLarge);
    EXPECT_EQ(unended.next(), CRConsoleInput::kTooLarge);
    unended.discard();
    unended.feed("a\n\n", 3);
    EXPECT_EQ(unended.next(), CRConsoleInput::kComplete);
}

TEST(ConsoleInput, DiscardKeepsAnIncompleteBlock) {
    hlx::CBlowfish cipher;
    CRawConsoleClient::keyCipher(cipher, "key");
    const std::string stream = encipher(cipher, "a\n\nrest") + encipher(cipher, "b\n\n");
    CRConsoleInput input;
    input.setCipher(&cipher);
    input.feed(stream.data(), 11);
    ASSERT_EQ(input.next(), CRConsoleInput::kComplete);
    input.discard();
    EXPECT_EQ(input.heldBytes(), 3u);
    input.feed(stream.data() + 11, stream.size() - 11);
    ASSERT_EQ(input.next(), CRConsoleInput::kComplete);
    EXPECT_EQ(input.lines(), std::vector<std::string>{"b"});
}

// An empty value is the default, as a missing one is, without a warning.
TEST(ConsoleSettings, EncryptionIsOffOnlyForTheThreeSpellingsOfFalse) {
    CTempDir folder;
    CConsoleController controller(folder.path());
    EXPECT_TRUE(hlx::encryptionEnabled(controller));
    struct {
        const char* value;
        bool enabled;
        bool warned;
    } cases[] = {
        {"false", false, false}, {"FALSE", false, false}, {"False", false, false}, {"true", true, false},
        {"TRUE", true, false},   {"True", true, false},   {"no", true, true},     {"0", true, true},
        {"off", true, true},     {"fAlse", true, true},   {"", true, false},      {"yes\x1b", true, true},
    };
    for (const auto& c : cases) {
        controller.consoleLog.clear();
        controller.set("rconsole.encryption", c.value);
        EXPECT_EQ(hlx::encryptionEnabled(controller), c.enabled) << c.value;
        const auto warnings = controller.consoleLog.matching("of rconsole.encryption is not a boolean");
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.value;
        if (c.warned) {
            EXPECT_EQ(warnings[0], "The value '" + hlx::escape_control_chars(c.value) +
                                       "' of rconsole.encryption is not a boolean; the console stays encrypted.");
        }
    }
}

TEST(ConsoleSettings, SecretKeys) {
    for (const char* key : {"admin_password", "password", "system.db.PASSWORD", "x.Password", "system.shared_key",
                            "shared_server_key", "SYSTEM.SHARED_KEY"})
        EXPECT_TRUE(hlx::isSecretKey(key)) << key;
    for (const char* key : {"passwords", "password_hint", "system.shared_key2", "rconsole.port", "", "passwor"})
        EXPECT_FALSE(hlx::isSecretKey(key)) << key;
}
