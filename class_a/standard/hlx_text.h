#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Helpers on plain byte strings: trims, escapes, field cutting, quoting, printf-style formatting,
// duration text and wildcard matching. Characters are single bytes and comparisons are exact unless a helper says
// otherwise.
namespace hlx {

// Remove copies of c from the end (start), at most `most` of them (0 = all); return how many went.
uint32_t rtrim(std::string& text, char c, uint32_t most = 0);
uint32_t ltrim(std::string& text, char c, uint32_t most = 0);
// Remove from the end (start) every character that occurs in the set.
void rtrimSet(std::string& text, const std::string& set);
void ltrimSet(std::string& text, const std::string& set);

// Strips every "/", "\" and "." from both ends of a requested file name. False when nothing is left or
// the rest still contains "..", anywhere; no other character is changed.
bool cleanFileName(std::string& name);

// Equal when the texts differ only in the letter case of a to z.
bool equalsNoCase(std::string a, std::string b);

// Backslash escapes (\n, \t, \", \x41 ...) become the bytes they stand for; stops at an embedded NUL.
// Throws when an \x escape has fewer than two characters after it.
std::string process_control_chars(const std::string& text);
// The byte of a one-character backslash escape ("n" a line feed, "\"" a quote ...); a character that
// is no such escape comes back as it is, with known false.
char controlByte(char c, bool& known);
// Control bytes, bytes from 128 on and the double quote written as escapes. Backslashes and single
// quotes stay as they are, so this is not the exact inverse of process_control_chars.
std::string escape_control_chars(const std::string& text);

// Cut the first (last) field off the text at the delimiter; delimiters between a pair of quote
// characters do not cut (quote 0 = none). False when the text was empty.
bool next_token(std::string& text, char delimiter, std::string& field, char quote = 0);
bool last_token(std::string& text, char delimiter, std::string& field, char quote = 0);
// Cut the first field off at the delimiter text, skipping delimiters preceded by the escape
// character (0 = none). False when the text was empty.
bool next_token_escaped(std::string& text, const char* delimiter, std::string& field, char escape = 0);
// Append every field of next_token to fields (which is not cleared first).
void split(std::string text, std::vector<std::string>& fields, char delimiter, char quote = 0);

// Exactly one pair of double quotes around the text.
std::string quote(const std::string& text);
// Blanks, line feeds and tabs around the text, then the double quotes around it, removed.
std::string unquote(const std::string& text);
std::string replace_char(const std::string& text, char c, const std::string& replacement);
// Each byte widened as a signed 8-bit value; no code page is applied.
std::u16string to_wide(const std::string& text);
// printf into a string of at most 511 bytes; the compiler checks the values against the directive.
std::string format_text(const char* directive, ...) __attribute__((format(printf, 1, 2)));

// The one copy of the text that the process keeps for its whole life: for the few names that many
// objects hold, such as a persistent attribute's type and table, so that each object need not copy
// them. Any thread may call it.
const std::string& interned_text(std::string_view text);
// "1 minutes, 1 seconds, 1 ms, 1 us".
std::string duration_text(uint32_t microseconds);

// Whether the whole text matches the whole pattern: '*' any run, '?' one character, [a-z] and [^a-z]
// sets, a backslash quotes the next character. Both stop at an embedded NUL. Time grows with the product
// of the lengths, however many '*' the pattern has.
bool wildcard_match(const std::string& pattern, const std::string& text);

} // namespace hlx
