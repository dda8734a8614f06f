// Bad input over every export, from small tables: for each export its text arguments and
// where each goes (URL, form body, JSON body, the UStream gateway's JSON-in-URL object, a
// header line, kept as a setting, or only compared), and its pointer arguments. Each text
// is given quotes, backslashes, apostrophes, URL punctuation, line breaks, bytes 0x80-0xFF
// and 300 / 1,100 / 70,000 characters; each pointer is given as null; each size as zero.
// Buffers and records are allocated on the heap at exactly their stated size, so ASan sees
// any write past them. Every value must arrive at the fake server exactly as given (decoded
// by its place's rule) or the call must give ResultInvalidArgument and send nothing; every
// code must be one the export documents.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/all_services.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

// The label stands for the value in messages, since a raw CR or 70,000 characters would make a
// failure unreadable.
struct BadText {
    std::string label;
    std::string value;
};

// Repeats a 36-character alphabet that needs no escaping under the URL, form, JSON or header
// rules, so length is the only strain these values add. Character 36 is "a" again.
std::string Long(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) s += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    return s;
}

// Built once, on first use, and shared by reference. It holds 16 texts: twelve punctuation or
// line-break cases, one run of high bytes and three lengths.
const std::vector<BadText>& BadTexts() {
    static const std::vector<BadText> texts = [] {
        std::vector<BadText> t;
        for (const char* s : {"\"", "\\", "'", "&", "+", "%", "/", "?", "#", "\r\n", "\n", "\r"}) {
            std::string label = s;
            if (label == "\r\n") label = "CRLF";
            if (label == "\n") label = "LF";
            if (label == "\r") label = "CR";
            // The special text stands once in the middle and once at the end. For "&" the value is
            // "v&=x&", which an unescaped form body would split into further fields; for a
            // backslash, the last one would swallow the closing quote of a JSON string.
            t.push_back({label, std::string("v") + s + "=x" + s});
        }
        std::string high = "v";
        // Gives 128 bytes after the "v". Taken together they are not valid UTF-8, so the value
        // only arrives intact if bytes are passed on one by one rather than read as characters.
        for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
        t.push_back({"0x80-0xFF", high});
        for (std::size_t n : {300, 1100, 70000}) t.push_back({std::to_string(n) + " chars", Long(n)});
        return t;
    }();
    return texts;
}

// A lone CR or a lone LF counts as well as the pair.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Gives 0 to 15, or -1 for a character that is no hex digit; the callers test for the negative
// value before they combine digits.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decoding; false for a stray "%" or a byte that has no place in a URL or form. A
// form body's raw space is let through: the library's own scope lists go out as written.
bool PercentDecode(const std::string& in, bool plusIsSpace, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Read as unsigned so that bytes 0x80 to 0xFF are caught by the c >= 0x7F test below,
        // whether plain char is signed or not.
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            // Both digits must lie inside the text. In "%4A" the "%" is at 0 and the size is 3, so
            // 2 is still a valid index and the result is 4 * 16 + 10 = 74, the letter J; "%4" at
            // the end of a text is refused.
            if (i + 2 >= in.size()) return false;
            const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step then passes the last of them. A decoded
            // "%" is therefore not looked at again, and "%2541" gives "%41", which exposes a value
            // that was encoded twice.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == ' ' && plusIsSpace) {
            out += ' ';
        } else if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            // The zero byte falls under c <= 0x20 first, which matters because strchr would
            // otherwise find it as the terminator of its list.
            return false;
        } else {
            out += static_cast<char>(c);
        }
    }
    return true;
}

// Every piece of a query or form text ("a=b&c=d"), decoded.
void FormPieces(const std::string& text, std::vector<std::string>& pieces, bool& wellFormed) {
    // Splits at the raw "&" and "=" before decoding, so an encoded separator stays inside its
    // value. "a=v%26&c=d" gives "a", "v&", "c" and "d": names and values land in the same list.
    // wellFormed is only ever cleared here, so the caller has to start it as true.
    std::size_t start = 0;
    // The bound is inclusive so that an empty text, or the empty part after a last "&", still
    // yields a pair. When no further "&" is found, start becomes size + 1 and the loop ends before
    // substr could be given a position out of range.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // Only the first "=" separates, so a raw "=" further on stays in the value: "a=v=x" gives
        // "a" and "v=x". A pair without "=" counts as a name with an empty value.
        for (const std::string& part : {pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1)}) {
            std::string decoded;
            if (PercentDecode(part, true, decoded)) pieces.push_back(decoded); else wellFormed = false;
        }
        start = end + 1;
    }
}

// The path segments and query values of a request target, decoded.
std::vector<std::string> UrlPieces(std::string target, bool& wellFormed) {
    if (target.rfind("http://", 0) == 0) target.erase(0, target.find('/', 7));
    std::vector<std::string> pieces;
    // A fragment has no place in a request target, so a raw "#" here means that a value went out
    // unencoded.
    if (target.find('#') != std::string::npos) wellFormed = false;
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Splitting comes before decoding, so "v%2F=x%2F" stays one segment and decodes to
        // "v/=x/". A value sent with raw slashes falls apart into several segments and matches
        // none of them.
        const std::string segment = path.substr(start, end - start);
        std::string decoded;
        // The brace marks the gateway's object, which Arrived recognises by the same first
        // character. Decoding it here would mix the quotes of the values with those of the object,
        // and PercentDecode would refuse its raw braces and quotes anyway.
        if (!segment.empty() && segment[0] == '{') {
            pieces.push_back(segment);  // the gateway's object keeps its punctuation as written
        } else if (PercentDecode(segment, false, decoded)) {
            pieces.push_back(decoded);
        } else {
            wellFormed = false;
        }
        start = end + 1;
    }
    if (q != std::string::npos) FormPieces(target.substr(q + 1), pieces, wellFormed);
    return pieces;
}

// The string literals of a JSON text (double- or single-quoted), unescaped; false when the
// text holds a raw control byte inside a string or a string that does not end.
bool JsonStrings(const std::string& text, std::vector<std::string>& strings) {
    // Looks at string literals only: whatever stands between them is skipped unchecked, and keys
    // are collected along with values. Strings are appended to the list without clearing it, and
    // those found before a failure stay in it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char quote = text[i];
        if (quote != '"' && quote != '\'') continue;
        std::string s;
        // The inner loop starts just after the opening quote and stops with i on the closing one,
        // which the outer loop then steps over. The other kind of quote is plain text inside the
        // string.
        for (++i;; ++i) {
            if (i >= text.size()) return false;
            const char c = text[i];
            if (c == quote) break;
            // Without the cast, bytes 0x80 to 0xFF would be negative where char is signed and
            // would be refused as control bytes.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') { s += c; continue; }
            // A backslash must be followed by something; as the last byte of the text it leaves
            // the string unfinished.
            if (++i >= text.size()) return false;
            switch (text[i]) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'u': {
                    // The four digits are at i + 1 to i + 4, so i + 4 must still be an index of
                    // the text. With "0026" after the "u", v ends as 2 * 16 + 6 = 38, the "&"
                    // character.
                    if (i + 4 >= text.size()) return false;
                    int v = 0;
                    for (int k = 1; k <= 4; ++k) {
                        const int h = Hex(text[i + k]);
                        if (h < 0) return false;
                        v = v * 16 + h;
                    }
                    if (v > 0xFF) return false;  // the library escapes single bytes only
                    s += static_cast<char>(v);
                    i += 4;
                    break;
                }
                // Covers the escaped quote, backslash, slash and apostrophe, which stand for
                // themselves. An unknown escape is read the same way and not refused.
                default: s += text[i];
            }
        }
        strings.push_back(s);
    }
    return true;
}

// Whether any request carries the value at its place, intact; every request must also be
// well-formed for that place's rule.
bool Arrived(const std::vector<ReceivedRequest>& requests, Place place, const std::string& value,
             std::string& why) {
    // The target of a request is checked for form whatever the place, and faults gather in why.
    // One malformed request can thus fail the case although another one carried the value. An
    // empty request list gives false.
    bool found = false;
    for (const auto& r : requests) {
        bool wellFormed = true;
        std::vector<std::string> pieces = UrlPieces(r.target, wellFormed);
        if (!wellFormed) why += "malformed target: " + r.target.substr(0, 200) + "\n";
        switch (place) {
            case Place::Url:
                // UrlPieces has already produced what is needed: the path segments and the query
                // parts.
                break;
            case Place::Form: {
                // Drops the URL's pieces, so a value that turned up in the target does not pass
                // for one in the body.
                pieces.clear();
                bool ok = true;
                FormPieces(r.body, pieces, ok);
                if (!ok) why += "malformed form body: " + r.body.substr(0, 200) + "\n";
                break;
            }
            case Place::Json:
            case Place::Tags: {
                pieces.clear();
                if (!JsonStrings(r.body, pieces)) why += "malformed JSON body: " + r.body.substr(0, 200) + "\n";
                break;
            }
            case Place::Gateway: {
                // Each value is JSON-escaped, then percent-encoded, inside the object.
                std::vector<std::string> strings, raw;
                for (const auto& p : pieces) {
                    // The target's other segments and query values are no gateway objects and are
                    // passed over.
                    if (p.empty() || p[0] != '{') continue;
                    if (!JsonStrings(p, raw)) why += "malformed gateway object: " + p.substr(0, 200) + "\n";
                }
                for (const auto& s : raw) {
                    std::string decoded;
                    // Undoes the two layers in reverse order. The text v"=x" is first escaped to
                    // v\"=x\" and then encoded as v%5C%22=x%5C%22; decoding gives back the escaped
                    // form, and the quotes put round it let JsonStrings remove the backslashes.
                    if (!PercentDecode(s, false, decoded) || !JsonStrings("\"" + decoded + "\"", strings)) {
                        why += "malformed gateway value: " + s.substr(0, 200) + "\n";
                    }
                }
                pieces = strings;
                break;
            }
            case Place::Header:
                pieces.clear();
                for (const auto& line : r.headerLines) {
                    const std::size_t colon = line.find(':');
                    if (colon == std::string::npos) continue;
                    std::string v = line.substr(colon + 1);
                    // Removes the blanks after the colon, which belong to the header syntax and
                    // not to the value. For a value of blanks only, npos erases all of it.
                    v.erase(0, v.find_first_not_of(' '));
                    pieces.push_back(v);
                    const std::size_t space = v.find(' ');
                    // The header is kept both whole and without its first word, since a token
                    // follows a scheme name while a client id is the entire value.
                    if (space != std::string::npos) pieces.push_back(v.substr(space + 1));  // "Bearer ..."
                }
                break;
            case Place::Local:
                return true;
        }
        if (place == Place::Tags) {
            // One tag per line: each line is a string of its own.
            found = true;
            std::size_t start = 0;
            while (start <= value.size()) {
                std::size_t end = value.find('\n', start);
                if (end == std::string::npos) end = value.size();
                const std::string tag = value.substr(start, end - start);
                // All non-empty lines have to be found in the same request, as found starts afresh
                // for each one. "v\n=x\n" asks for "v" and "=x"; the empty piece after the last
                // break is not required.
                if (!tag.empty() && std::find(pieces.begin(), pieces.end(), tag) == pieces.end()) found = false;
                start = end + 1;
            }
            if (found) return why.empty();
            continue;
        }
        // Compares whole pieces, so a value that was cut short, escaped twice or joined to other
        // text does not count as arrived.
        if (std::find(pieces.begin(), pieces.end(), value) != pieces.end()) found = true;
    }
    return found && why.empty();
}

// ---------------------------------------------------------------- the cases

// One shape of one export of the table: the export itself, or a variant that sets a
// setting first and then calls the export that sends it.
struct Export {
    std::string name;        // the export, and the variant's setting after a space
    const ExportRow* row;
    const Shape* shape;
};

const std::vector<Export>& Exports() {
    static const std::vector<Export> list = [] {
        std::vector<Export> all;
        for (const ExportRow& row : ExportTable()) {
            if (row.pending) continue;
            for (const Shape& shape : row.shapes) {
                all.push_back({*shape.variant ? std::string(row.name) + " " + shape.variant : row.name, &row, &shape});
            }
        }
        return all;
    }();
    return list;
}

// Rows whose call leaves a value in the library beyond the case. The prefix takes in the proxy row
// and both setting rows; a new setter under another name has to be added here, or its hostile
// value would stay for the cases after it.
bool KeepsSetting(const std::string& name) {
    return name.rfind("SetVendrel", 0) == 0 || name == "SetTwitchClientId";
}

class BadInput : public AllServicesTest {
protected:
    void SetUp() override {
        AllServicesTest::SetUp();
        Configure(false);
    }

    void Configure(bool thirdParty, bool currentOnly = false) {
        vendrel::ResetSettings();
        ASSERT_EQ(SetVendrelSetting("CaBundle", TrustedCaFile().c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("ServiceApi", currentOnly ? "current" : serviceApi_), 0);
        PointEveryService(thirdParty);
        int count = 0;  // the ingest lists that the by-position calls read
        ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
        ASSERT_EQ(GetHITBOXIngestServerCount(&count), 0);
    }

    // Runs one case; the code's checks common to every kind of case.
    int Run(const Export& e, Args& a, const std::string& label) {
        const int code = e.shape->call(a);
        if (!e.shape->returnsPointer) {
            EXPECT_TRUE(IsDocumentedResult(e.row->name, code)) << e.name << " [" << label << "] gave " << code;
        }
        for (const auto& [name, also] : a.also_) {
            EXPECT_TRUE(IsDocumentedResult(name, also)) << e.name << " [" << label << "] then " << name << " gave " << also
                                                        << (also == INT_MIN ? " (the kept value differs)" : "");
        }
        return a.effective != INT_MIN ? a.effective : code;
    }
};

TEST_F(BadInput, EveryExportTakesNullZeroAndHostileTextsSafely) {
    struct Counts { int nulls = 0, zeros = 0, texts = 0, good = 0; };
    std::map<std::string, Counts> families;
    std::map<std::string, int> refusals;
    std::map<std::string, int> nullsTaken;  // null pointers that the export takes (documented as optional)  // -2 for texts without a line break, by export
    for (const Export& e : Exports()) {
        const bool thirdParty = ReadsThirdPartyApi(e.name);
        Configure(thirdParty, e.row->currentOnly);
        Sent();
        Counts& n = families[FamilyName(e.row->family)];
        const auto after = [&] {
            if (KeepsSetting(e.name)) Configure(thirdParty, e.row->currentOnly);
            Sent();
        };

        {  // the realistic values: a success
            Args a(DefaultTexts(*e.shape), -1, 256);
            const int code = Run(e, a, "good");
            EXPECT_EQ(code, ResultOk) << e.name << " fails with realistic values";
            ++n.good;
            after();
        }
        for (int k = 0; k < e.shape->pointers; ++k) {
            Args a(DefaultTexts(*e.shape), k, 256);
            const std::string label = "null pointer " + std::to_string(k);
            const int code = Run(e, a, label);
            const auto sent = Sent();
            if (code == ResultOk) ++nullsTaken[e.name];
            if (code == ResultInvalidArgument && !e.shape->prepares) {
                EXPECT_TRUE(sent.empty()) << e.name << " [" << label << "] sent a request";
            }
            ++n.nulls;
            after();
        }
        if (e.shape->hasBuffers) {
            Args a(DefaultTexts(*e.shape), -1, 0);
            const int code = Run(e, a, "zero capacities");
            EXPECT_NE(code, ResultOk) << e.name << " succeeds with no room for its outputs";
            ++n.zeros;
            after();
        }
        for (std::size_t i = 0; i < e.shape->texts.size(); ++i) {
            const TextParam& param = e.shape->texts[i];
            for (const BadText& bad : BadTexts()) {
                std::vector<std::string> texts = DefaultTexts(*e.shape);
                texts[i] = bad.value;
                Args a(texts, -1, 256);
                const std::string label = std::string(param.name) + " = " + bad.label;
                const int code = Run(e, a, label);
                const auto sent = Sent();
                const std::string expected = param.field ? bad.value.substr(0, param.field - 1) : bad.value;
                ++n.texts;
                if (param.place == Place::Header && HasLineBreak(expected)) {
                    EXPECT_EQ(code, ResultInvalidArgument) << e.name << " [" << label << "] a line break in a header value";
                }
                if (code == ResultInvalidArgument) {
                    EXPECT_TRUE(sent.empty()) << e.name << " [" << label << "] refused, yet sent " << sent.size();
                    if (!HasLineBreak(expected) && param.place != Place::Local) {
                        ++refusals[std::string(e.name) + " " + label];
                    }
                } else if (param.place != Place::Local) {
                    std::string why;
                    EXPECT_TRUE(Arrived(sent, param.place, expected, why))
                        << e.name << " [" << label << "] gave " << code << ", the value did not arrive intact ("
                        << sent.size() << " requests)\n" << why
                        << (sent.empty() ? std::string() : sent.back().method + " " + sent.back().target.substr(0, 300) +
                                                              "\n" + sent.back().body.substr(0, 300));
                }
                after();
            }
        }
    }
    int total = 0;
    std::printf("[ bad input ] %-9s %6s %6s %6s %6s %6s\n", "family", "good", "null", "zero", "text", "all");
    for (const auto& [family, c] : families) {
        const int all = c.good + c.nulls + c.zeros + c.texts;
        total += all;
        std::printf("[ bad input ] %-9s %6d %6d %6d %6d %6d\n", family.c_str(), c.good, c.nulls, c.zeros, c.texts, all);
    }
    std::printf("[ bad input ] %d cases over %zu table rows\n", total, Exports().size());
    for (const auto& [what, count] : nullsTaken) std::printf("[ bad input ] null taken: %s x%d\n", what.c_str(), count);
    for (const auto& [what, count] : refusals) std::printf("[ bad input ] refused: %s\n", what.c_str());
}

}  // namespace
