/*
 * Writes small locale files into a temporary directory, loads them into a CMessageStore and checks
 * the translated texts and message numbers. Records are separated by blank lines and found by
 * their English text, which is also the fallback when the chosen locale has no line. The store is
 * used directly and through CException::text, which translates the message and its reason
 * separately. Broken files show what the store keeps when reading stops half way.
 */
#include "standard/CException.h"
#include "standard/CMessageStore.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using hlx::CException;
using hlx::CMessage;
using hlx::CMessageStore;
using hlx::test::caught;
using hlx::test::CTempDir;

namespace {

// Besides plain records this holds a comment, a record without an id, blanks and a tab around
// keys, a line ending in CR LF, and two records with the same English text.
const char* const kMessages = "# Messages of the test\n"
                              "id=1001\n"
                              "en_US=Cannot open file '%1'.\n"
                              "xx_YY=Datei '%1' geht nicht auf.\n"
                              "\n"
                              "  en_US = Cannot parse severity mask '%1'.\n"
                              "\tde_DE = Schweregrad '%1' unlesbar.\r\n"
                              "\n"
                              "id=7\n"
                              "en_US=Invalid value.\n"
                              "de_DE=Falscher Wert.\n"
                              "\n"
                              "id=8\n"
                              "en_US=No such file or directory\n"
                              "de_DE=Keine Datei\n"
                              "\n"
                              "id=5\n"
                              "en_US=Twice.\n"
                              "de_DE=Erstens.\n"
                              "\n"
                              "id=6\n"
                              "en_US=Twice.\n"
                              "de_DE=Zweitens.\n"
                              "de_DE=Drittens.\n";

// Takes the message by value because translate changes the object it is given; the caller's
// message stays as it was.
std::string translated(const CMessageStore& store, CMessage message, int32_t* number = nullptr) {
    store.translate(message);
    if (number != nullptr)
        *number = message.number();
    return message.text();
}
} // namespace

TEST(CMessageStore, TranslatesFromTheLocaleFile) {
    CTempDir files;
    files.write("messages.txt", kMessages);
    CMessageStore store;
    EXPECT_EQ(store.locale(), "en_US");
    store.execute(files.path(), "messages.txt");
    // The file has six records, but both "Twice." records share one key, which leaves five.
    EXPECT_EQ(store.records().size(), 5u);

    int32_t number = 0;
    EXPECT_EQ(translated(store, CMessage("Cannot open file '%1'.").push("a.txt"), &number),
              "Cannot open file 'a.txt'.");
    EXPECT_EQ(number, 1001);

    // The locale can change after loading, without reading the file again, because the records
    // keep the texts of all their locales.
    store.setLocale("xx_YY");
    EXPECT_EQ(translated(store, CMessage("Cannot open file '%1'.").push("a.txt"), &number),
              "Datei 'a.txt' geht nicht auf.");
    EXPECT_EQ(number, 1001);
    // A locale the record does not list falls back to the English text.
    EXPECT_EQ(translated(store, CMessage("Invalid value."), &number), "Invalid value.");
    EXPECT_EQ(number, 7);

    store.setLocale("de_DE");
    // A record without an id is still used.
    EXPECT_EQ(translated(store, CMessage("Cannot parse severity mask '%1'.").push("x"), &number),
              "Schweregrad 'x' unlesbar.");
    // The record has no id, so the message gets -1.
    EXPECT_EQ(number, -1);
    // The later record wins, and within a record the last line of a locale.
    EXPECT_EQ(translated(store, CMessage("Twice."), &number), "Drittens.");
    EXPECT_EQ(number, 6);

    // Lookups are exact.
    CMessage unknown("invalid value.");
    // A failed lookup leaves the text alone but replaces the number: the 99 set here comes back as
    // -1.
    unknown.setNumber(99);
    EXPECT_EQ(translated(store, unknown, &number), "invalid value.");
    EXPECT_EQ(number, -1);
    EXPECT_EQ(translated(store, CMessage("Invalid value. "), &number), "Invalid value. ");
    EXPECT_EQ(number, -1);
}

TEST(CMessageStore, ExceptionTextThroughTheStore) {
    CTempDir files;
    files.write("messages.txt", kMessages);
    CMessageStore store;
    store.execute(files.path(), "messages.txt");
    store.setLocale("de_DE");

    // The message and the reason in parentheses are separate records in the file, and the argument
    // 'fatal' is carried over into the translated text.
    CException mask = caught([] { CException::severityMask("fatal"); });
    EXPECT_EQ(mask.text(&store), "Schweregrad 'fatal' unlesbar. (Falscher Wert.)");
    EXPECT_EQ(mask.text(nullptr), "Cannot parse severity mask 'fatal'. (Invalid value.)");

    // System texts stay untranslated, even when the store knows them.
    CException system;
    system.setMessage(CMessage("Cannot open file '%1'."));
    // The text for ENOENT is also the key of record 8, so "Keine Datei" would appear if system
    // texts were looked up. The message itself has no de_DE line and no argument, so it stays
    // English and keeps its %1.
    system.setErrorCode(ENOENT);
    EXPECT_EQ(system.text(&store), "Cannot open file '%1'. (No such file or directory)");

    CException bare;
    // With neither an error code nor a reason, the text has no part in parentheses.
    bare.setMessage(CMessage("Twice."));
    EXPECT_EQ(bare.text(&store), "Drittens.");
}

TEST(CMessageStore, BadRecordsEndTheReading) {
    CTempDir files;
    files.write("bad.txt", "id=3\nde_DE=Ohne Englisch\n# no English text\n\nen_US=Never read.\n");
    CMessageStore store;
    CException e = caught([&] { store.execute(files.path(), "bad.txt"); });
    EXPECT_EQ(e.where(), "CMessageStore::_processRecord");
    EXPECT_EQ(e.text(), "Invalid record at line 4 in message locale file. (Missing key 'en_US'.)");
    // The exception points to the store that threw it.
    EXPECT_EQ(e.object(), &store);
    EXPECT_TRUE(store.records().empty());

    files.write("late.txt", "en_US=First.\n\nid=1\n\nen_US=Never read.\n");
    e = caught([&] { store.execute(files.path(), "late.txt"); });
    EXPECT_EQ(e.text(), "Invalid record at line 4 in message locale file. (Missing key 'en_US'.)");
    // Each record is stored as soon as it is complete, so "First." survives the error in the
    // record after it.
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records().count("First."), 1u);

    files.write("id.txt", "en_US=Second.\n\nid=12x\nen_US=Never.\n");
    // An id with trailing letters is rejected as a whole instead of being read as 12. "Second."
    // was complete by then, which brings the count to two.
    EXPECT_THROW(store.execute(files.path(), "id.txt"), CException);
    EXPECT_EQ(store.records().size(), 2u);

    // A missing file leaves the store as it was; a second file adds to the first.
    e = caught([&] { store.execute(files.path(), "none.txt"); });
    EXPECT_EQ(e.text(), "Cannot open file '" + files.path() + "/none.txt'. (No such file or directory)");
    // Comments and lines of blanks alone make no record, so they do not trigger the error about a
    // missing key either.
    files.write("more.txt", "# only comments\n\n   \n#\n");
    store.execute(files.path(), "more.txt");
    EXPECT_EQ(store.records().size(), 2u);
    // The last record needs no blank line or line end after it, and the id may follow the text.
    files.write("third.txt", "en_US=Third.\nid=3");
    store.execute(files.path(), "third.txt");
    EXPECT_EQ(store.records().size(), 3u);
    EXPECT_EQ(store.records().at("Third.").number(), 3);
}

TEST(CMessageStore, EntryFallbacks) {
    CMessageStore::CEntry entry;
    EXPECT_EQ(entry.number(), -1);
    entry.setNumber(7);
    // With no text at all, not even an English one, the entry makes up a sentence from its number.
    EXPECT_EQ(entry.text("de_DE"), "The system has no text for message number 7.");
    entry.setText("en_US", "English.");
    EXPECT_EQ(entry.text("de_DE"), "English.");
    entry.setText("de_DE", "Deutsch.");
    EXPECT_EQ(entry.text("de_DE"), "Deutsch.");
    // The copy has its own texts, so changing the original afterwards must not show in it.
    CMessageStore::CEntry copy(entry);
    entry.setText("de_DE", "Anders.");
    EXPECT_EQ(copy.text("de_DE"), "Deutsch.");
}
