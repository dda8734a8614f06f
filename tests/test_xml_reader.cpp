// The XML reader: the element tree, text and attribute decoding, the internal DTD subset,
// stopping at faults with what was read kept, and how deeply documents may nest.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "parse/xml_reader.hpp"

using namespace vendrel;

namespace {

// A parse over a zero-padded work copy, as the service readers make it.
class Parsed {
public:
    // Texts are cut and decoded inside the buffer, so each test parses its own copy and the string
    // passed in stays as it was.
    explicit Parsed(const std::string& input) : buffer_(input.begin(), input.end()) {
        buffer_.push_back('\0');
        // The length leaves out the zero just appended: for 15 bytes of input the buffer holds 16
        // and the parser is told 15. The push must come first, since growing the vector later
        // could move the bytes the document points at.
        document_.reset(XmlParse(buffer_.data(), input.size()));
    }
    const XmlDocument* operator->() const { return document_.get(); }
    const XmlDocument* get() const { return document_.get(); }
    // Each name steps down to the first child called that. A missing step yields null, which
    // XmlChild accepts as its element, so the rest of the path runs through and the result is
    // null. An element that exists but is empty gives "" instead.
    const char* Text(std::initializer_list<const char*> path) const {
        const XmlElement* element = document_.get();
        for (const char* name : path) element = XmlChild(element, name);
        return element ? element->text : nullptr;
    }
    const std::vector<char>& buffer() const { return buffer_; }

private:
    // Declared before document_ so that it is destroyed after it: the document's texts point into
    // these bytes.
    std::vector<char> buffer_;
    XmlDocumentPtr document_;
};

TEST(XmlReader, ChildrenByNameAndSameNameSiblingsThroughNext) {
    Parsed doc("<r><b>x</b><c/><d2>z</d2><b>y</b><e><b>inner</b></e></r>");
    ASSERT_NE(doc.get(), nullptr);
    EXPECT_STREQ(doc->name, "r");
    EXPECT_EQ(doc->error, "");
    const XmlElement* b = XmlChild(doc.get(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->text, "x");
    ASSERT_NE(b->next, nullptr);
    EXPECT_STREQ(b->next->text, "y");
    EXPECT_EQ(b->next->next, nullptr) << "the nested b is not a sibling";
    const XmlElement* c = XmlChild(doc.get(), "c");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->text, "");
    EXPECT_EQ(XmlChild(doc.get(), "d"), nullptr);
    EXPECT_STREQ(doc.Text({"e", "b"}), "inner");
    // A null element is a valid argument for both lookups, and chained lookups such as
    // Parsed::Text depend on it.
    EXPECT_EQ(XmlChild(nullptr, "b"), nullptr);
    EXPECT_EQ(XmlAttribute(nullptr, "b"), nullptr);
}

TEST(XmlReader, NamesAreComparedExactlyWithTheirPrefixes) {
    Parsed doc("<r><ns:b>1</ns:b><B>2</B></r>");
    EXPECT_STREQ(doc.Text({"ns:b"}), "1");
    EXPECT_EQ(doc.Text({"b"}), nullptr);
    EXPECT_STREQ(doc.Text({"B"}), "2");
}

struct TextCase {
    const char* content;  // what stands between <t> and </t>
    std::string text;
};

// What GoogleTest shows of a failing case (the default prints the struct's bytes, padding
// included).
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.content) << " -> " << ::testing::PrintToString(c.text);
}

class TextDecoding : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDecoding, GivesTheCharacterData) {
    Parsed doc(std::string("<r><t>") + GetParam().content + "</t></r>");
    EXPECT_EQ(doc->error, "");
    ASSERT_NE(doc.Text({"t"}), nullptr);
    EXPECT_EQ(doc.Text({"t"}), GetParam().text);
}

// Numeric references come out as UTF-8: 233 is U+00E9 and gives C3 A9. Among those kept as
// written, D800 is a surrogate and 1114112 is 0x110000, one past the last code point. Line ends
// become a single \n in plain text and in CDATA alike, while &amp; inside CDATA stays undecoded.
// Text around child elements, comments and processing instructions is joined, without the child's
// own text. The byte FF, which is not valid UTF-8, passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextDecoding,
    ::testing::Values(
        TextCase{"A&amp;B", "A&B"},
        TextCase{"&#66;&#x41;", "BA"},
        TextCase{"&lt;&gt;&quot;&apos;", "<>\"'"},
        TextCase{"&#233;&#x20AC;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // Not references this reader knows: kept as written.
        TextCase{"&unknown; &#0; &#xD800; &#1114112; &#; &amp & x;", "&unknown; &#0; &#xD800; &#1114112; &#; &amp & x;"},
        TextCase{" a word ", " a word "},
        TextCase{"a\r\nb\rc\n\r\n", "a\nb\nc\n\n"},
        TextCase{"a<![CDATA[<b>&amp;\r\n]]>z", "a<b>&amp;\nz"},
        TextCase{"one<b/>two<!-- c -->three<?pi x?>four<c>no</c>five", "onetwothreefourfive"},
        TextCase{"\xC3\xA9\xFF", "\xC3\xA9\xFF"},
        TextCase{"", ""}));

TEST(XmlReader, TextIsCutInPlaceAndTheLastByteIsCleared) {
    Parsed doc("  junk before <r><b>x</b></r>");
    EXPECT_EQ(doc->error, "") << "the final > is still read";
    const char* text = doc.Text({"b"});
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text, doc.buffer().data());
    EXPECT_LT(text, doc.buffer().data() + doc.buffer().size());
    // The pad is the last byte of the buffer, so size() - 2 is the last byte of the input, where
    // the final > stood.
    EXPECT_EQ(doc.buffer()[doc.buffer().size() - 2], '\0');
}

TEST(XmlReader, TextInPiecesIsJoinedWhereItStandsUnlessAChildIsInBetween) {
    // <e> expands beyond its reference, so a piece holding it cannot move up in place.
    Parsed doc("<!DOCTYPE r [<!ENTITY e 'expanded beyond'>]>"
               "<r><a>one<!-- c -->two<![CDATA[<3>]]>three<?pi?>four</a>"
               "<b>x<!---->&e;<!---->&amp;y</b>"
               "<c>p<!---->q<d k='v'>inner<!---->most</d>r<!---->s<f/>t</c></r>");
    EXPECT_EQ(doc->error, "");
    const auto inBuffer = [&](const char* text) {
        return text >= doc.buffer().data() && text < doc.buffer().data() + doc.buffer().size();
    };
    EXPECT_STREQ(doc.Text({"a"}), "onetwo<3>threefour");
    EXPECT_TRUE(inBuffer(doc.Text({"a"}))) << "comments, CDATA and instructions cost no copy";
    EXPECT_STREQ(doc.Text({"b"}), "xexpanded beyond&y");
    EXPECT_STREQ(doc.Text({"c"}), "pqrst");
    EXPECT_FALSE(inBuffer(doc.Text({"c"}))) << "joined around its children";
    EXPECT_STREQ(doc.Text({"c", "d"}), "innermost");
    EXPECT_STREQ(XmlAttribute(XmlChild(XmlChild(doc.get(), "c"), "d"), "k"), "v");
    ASSERT_NE(doc.Text({"c", "f"}), nullptr);
    EXPECT_STREQ(doc.Text({"c", "f"}), "");

    // Long and short pieces around children, in order.
    const std::string longA(300, 'A'), longB(5000, 'B');
    Parsed mixed("<g>" + longA + "<h/>s<!---->t<h>" + longB + "</h>" + longB + "u<h/>" + longA + "</g>");
    EXPECT_EQ(mixed->error, "");
    EXPECT_EQ(mixed.Text({}), longA + "st" + longB + "u" + longA);
    EXPECT_EQ(mixed.Text({"h"}), std::string());
    EXPECT_EQ(XmlChild(mixed.get(), "h")->next->text, longB);
}

TEST(XmlReader, FirstZeroByteEndsTheInput) {
    // The length is given because a plain literal would stop at its first zero. The 29 bytes are
    // 15 for the root, 2 zeros, 11 for the c element and the literal's own terminator. Were the
    // tail read, it would count as markup outside the root element.
    Parsed doc(std::string("<r><b>x</b></r>\0\0<c>junk</c>", 29));
    EXPECT_EQ(doc->error, "");
    EXPECT_STREQ(doc.Text({"b"}), "x");
    EXPECT_EQ(XmlChild(doc.get(), "c"), nullptr);
}

TEST(XmlReader, AttributesDecodedAndLookedUpByName) {
    Parsed doc(
        "<r key=\"123\" s='q\"t' sp=\" a&#10;b\tc\r\nd\" ent=\"&lt;&amp;\" empty=\"\" spaced = 'v'>"
        "<b k='1'/></r>");
    EXPECT_EQ(doc->error, "");
    EXPECT_STREQ(XmlAttribute(doc.get(), "key"), "123");
    EXPECT_EQ(XmlAttribute(doc.get(), "id"), nullptr);
    EXPECT_STREQ(XmlAttribute(doc.get(), "s"), "q\"t");
    // A literal tab turns into a space and a CR LF pair into one space, but the newline written as
    // &#10; is kept, as XML asks of attribute values.
    EXPECT_STREQ(XmlAttribute(doc.get(), "sp"), " a\nb c d");
    EXPECT_STREQ(XmlAttribute(doc.get(), "ent"), "<&");
    EXPECT_STREQ(XmlAttribute(doc.get(), "empty"), "");
    EXPECT_STREQ(XmlAttribute(doc.get(), "spaced"), "v");
    EXPECT_STREQ(XmlAttribute(XmlChild(doc.get(), "b"), "k"), "1");
}

// Of repeated declarations the first one counts, for entities (co) as for attribute defaults
// (kind). Entities inside an entity's value are expanded too, so both becomes "Company & Co" plus
// " A". #IMPLIED gives no default, which is why id is null below, and a second ATTLIST for the
// same element adds its new attribute, note.
TEST(XmlReader, InternalSubsetEntitiesAndAttributeDefaults) {
    Parsed doc(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE r SYSTEM \"r.dtd\" [\n"
        "  <!ENTITY co \"Company &amp; Co\">\n"
        "  <!ENTITY co \"redeclared\">\n"
        "  <!ENTITY both '&co; &#x41;'>\n"
        "  <!ENTITY % param \"ignored\">\n"
        "  <!ENTITY ext SYSTEM \"http://example.invalid/x\">\n"
        "  <!ATTLIST item kind CDATA \"plain\" flag (on|off) #FIXED 'on' id ID #IMPLIED>\n"
        "  <!ATTLIST item kind CDATA \"second\" note NOTATION (a|b) \"a\">\n"
        "  <!ELEMENT r ANY> <!-- a comment > with a bracket --> <?pi in subset?> %param;\n"
        "]>\n"
        "<r><name>&co;</name><both>&both;</both><ext>&ext;</ext>"
        "<item kind=\"special\"/><item/></r>");
    EXPECT_EQ(doc->error, "");
    EXPECT_STREQ(doc.Text({"name"}), "Company & Co");
    EXPECT_STREQ(doc.Text({"both"}), "Company & Co A");
    EXPECT_STREQ(doc.Text({"ext"}), "&ext;") << "external entities are not fetched";
    const XmlElement* item = XmlChild(doc.get(), "item");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(XmlAttribute(item, "kind"), "special");
    EXPECT_STREQ(XmlAttribute(item, "flag"), "on");
    EXPECT_EQ(XmlAttribute(item, "id"), nullptr);
    ASSERT_NE(item->next, nullptr);
    EXPECT_STREQ(XmlAttribute(item->next, "kind"), "plain");
    EXPECT_STREQ(XmlAttribute(item->next, "note"), "a");
    // Defaults are shared by all elements of the name, not copied into each: declared
    // defaults times elements would otherwise make a small answer cost their product.
    EXPECT_EQ(item->attributes.size(), 1u);
    // The second item has no attribute of its own, yet kind and note were found above:
    // XmlAttribute falls back on the defaults, and the first item's "special" shows that the
    // element's own value wins.
    EXPECT_EQ(item->next->attributes.size(), 0u);
    EXPECT_EQ(item->defaults, item->next->defaults);
}

TEST(XmlReader, EntityExpansionIsCapped) {
    std::string dtd = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
    // Each entity names the one before it twice, so the length doubles: 16 characters for e0, 32
    // for e1 and 2^43 for e39. Without a cap, a short DTD could ask for terabytes of memory.
    for (int i = 1; i < 40; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
               std::to_string(i - 1) + ";\">";
    }
    Parsed doc(dtd + "]><r><a>ok</a><b>&e39;</b></r>");
    EXPECT_EQ(doc->error, "entity expansion too large");
    EXPECT_STREQ(doc->name, "") << "the declarations stopped the parse before the root";

    // Below the cap a declared entity may be used many times.
    Parsed many("<!DOCTYPE r [<!ENTITY e \"0123456789\">]><r>" + [] {
        std::string uses;
        for (int i = 0; i < 1000; ++i) uses += "&e;";
        return uses;
    }() + "</r>");
    EXPECT_EQ(many->error, "");
    EXPECT_EQ(std::string(many->text).size(), 10000u);
}

// An empty error means the parse ended without a fault. An empty kept list means that the root has
// no b or that there is no root at all.
struct FaultCase {
    const char* input;
    const char* error;
    std::vector<std::string> kept;  // texts of the root's children named b, in order
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input) << " -> error " << ::testing::PrintToString(c.error)
        << ", kept " << ::testing::PrintToString(c.kept);
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, StopAndKeepWhatWasOpened) {
    const FaultCase& c = GetParam();
    Parsed doc(c.input);
    ASSERT_NE(doc.get(), nullptr);
    EXPECT_EQ(doc->error, c.error) << c.input;
    std::vector<std::string> kept;
    for (const XmlElement* b = XmlChild(doc.get(), "b"); b; b = b->next) kept.push_back(b->text);
    EXPECT_EQ(kept, c.kept) << c.input;
}

// A text is kept once the "<" behind it is reached: "<b>y" at the end of the input leaves an empty
// b, while "<b>y</b" keeps y. A fault after the name in a start tag still leaves the element, with
// empty text, but "< b>" fails before there is a name and adds nothing. After the root, comments,
// processing instructions and text are accepted, and a further tag is a fault.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Faults,
    ::testing::Values(
        FaultCase{"<r><b>1</b></x><b>2</b></r>", "closing tag does not match the open element", {"1"}},
        FaultCase{"<r><b>x</b><b>y", "the input ends inside an element", {"x", ""}},
        FaultCase{"<r><b>x</b><b>y</b", "missing > after a closing tag", {"x", "y"}},
        FaultCase{"<r><b>1</b><!-- open", "unclosed comment", {"1"}},
        FaultCase{"<r><b>1</b><![CDATA[open", "unclosed CDATA section", {"1"}},
        FaultCase{"<r><b>1</b><?pi", "unclosed processing instruction", {"1"}},
        FaultCase{"<!DOCTYPE r [ <!ENTITY a 'b'> <r><b>1</b></r>", "malformed DOCTYPE declaration", {}},
        FaultCase{"<r><b k=\"1>t</b></r>", "missing closing quote", {""}},
        FaultCase{"<r><b k=1>t</b></r>", "attribute value without quotes", {""}},
        FaultCase{"<r><b k>t</b></r>", "attribute without a value", {""}},
        FaultCase{"<r><b/ >t</b></r>", "missing > after /", {""}},
        FaultCase{"<r><b>1</b>< b>2</b></r>", "malformed start tag", {"1"}},
        FaultCase{"<r><b>1</b><!x></r>", "malformed markup", {"1"}},
        FaultCase{"<r><b>1</b></r><b>2</b>", "markup outside the root element", {"1"}},
        FaultCase{"<r/></r>", "markup outside the root element", {}},
        FaultCase{"<r><b>1</b></r>  <!-- after --> <?pi?> trailing text", "", {"1"}},
        FaultCase{"<?xml version='1.0'?>", "no root element", {}},
        FaultCase{"", "no root element", {}},
        FaultCase{"no markup at all", "no root element", {}}));

TEST(XmlReader, AttributesReadBeforeAFaultAreKept) {
    Parsed doc("<r><b k=\"1\" j=2></b></r>");
    EXPECT_EQ(doc->error, "attribute value without quotes");
    const XmlElement* b = XmlChild(doc.get(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(XmlAttribute(b, "k"), "1");
    EXPECT_EQ(XmlAttribute(b, "j"), nullptr);
}

TEST(XmlReader, DocumentWithoutElementsHasNoNameOrChildren) {
    for (const char* input : {"", "text only", "<!-- c -->"}) {
        Parsed doc(input);
        ASSERT_NE(doc.get(), nullptr);
        EXPECT_STREQ(doc->name, "");
        EXPECT_STREQ(doc->text, "");
        EXPECT_EQ(doc->firstChild, nullptr);
        EXPECT_EQ(XmlChild(doc.get(), "anything"), nullptr);
    }
    // A null pointer with length 0 is valid input and also gives a document without children, and
    // XmlFree takes null.
    XmlDocumentPtr empty(XmlParse(nullptr, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(XmlChild(empty.get(), "a"), nullptr);
    XmlFree(nullptr);
}

// Opens `depth` elements named a, each with an attribute.
std::string Opened(std::size_t depth) {
    std::string opened;
    for (std::size_t i = 0; i < depth; ++i) opened += "<a k='v'>";
    return opened;
}

// The innermost element down the chain of a children, and how deep it lies.
std::pair<const XmlElement*, std::size_t> Innermost(const XmlElement* element) {
    std::size_t depth = 1;
    while (const XmlElement* child = XmlChild(element, "a")) {
        element = child;
        ++depth;
    }
    return {element, depth};
}

TEST(XmlReader, NestingToTheLimitIsReadWhole) {
    const std::string opened = Opened(kXmlNestingLimit) + "deep";
    std::string input = opened;
    for (std::size_t i = 0; i < kXmlNestingLimit; ++i) input += "</a>";
    Parsed doc(input);
    EXPECT_EQ(doc->error, "");
    auto [element, depth] = Innermost(doc.get());
    EXPECT_EQ(depth, kXmlNestingLimit);
    EXPECT_STREQ(element->text, "deep");
    EXPECT_STREQ(XmlAttribute(element, "k"), "v");

    // Left open at the end of the input: every level is kept, the text after the last
    // "<" is lost.
    Parsed open(opened);
    EXPECT_EQ(open->error, "the input ends inside an element");
    std::tie(element, depth) = Innermost(open.get());
    EXPECT_EQ(depth, kXmlNestingLimit);
    EXPECT_STREQ(element->text, "");
}

TEST(XmlReader, AnElementBeyondTheNestingLimitStopsTheReading) {
    const std::string outer = Opened(kXmlNestingLimit) + "text";
    // Whether the element beyond would be left open, be empty, or the nesting goes on for
    // megabytes: reading stops at its "<", with every level above it and their text kept.
    for (const std::string& beyond : {std::string("<b>x</b>"), std::string("<b/>"), Opened(1000000)}) {
        Parsed doc(outer + beyond + "</a>");
        EXPECT_EQ(doc->error, "elements nested too deeply");
        EXPECT_EQ(doc->errorOffset, outer.size());
        auto [element, depth] = Innermost(doc.get());
        EXPECT_EQ(depth, kXmlNestingLimit);
        EXPECT_STREQ(element->text, "text");
        EXPECT_EQ(XmlChild(element, "b"), nullptr);
    }
}

TEST(XmlReader, AnswerHelperParsesACopy) {
    const std::string answer = "<r><b>x&amp;y</b></r>";
    XmlAnswer parsed(answer);
    ASSERT_NE(parsed.document(), nullptr);
    EXPECT_STREQ(XmlChild(parsed.document(), "b")->text, "x&y");
    // Decoding &amp; rewrites bytes in place, so this would fail if XmlAnswer parsed the caller's
    // string itself.
    EXPECT_EQ(answer, "<r><b>x&amp;y</b></r>");
    XmlAnswer nothing("");
    ASSERT_NE(nothing.document(), nullptr);
    EXPECT_EQ(XmlChild(nothing.document(), "b"), nullptr);
}

TEST(XmlReader, AnswerReadInPlaceGivesTheCopysTreeFromTheAnswersOwnBytes) {
    const std::string answer = "<r><b>x&amp;y</b><c k='1'>plain</c></r>";
    std::vector<char> body(answer.begin(), answer.end());
    body.push_back('\0');  // the zero byte behind the body, as the exchange keeps it
    const XmlAnswer copy(answer);
    const XmlAnswer inPlace = XmlAnswer::InPlace(body.data(), answer.size());
    for (const XmlAnswer* parsed : {&copy, &inPlace}) {
        EXPECT_EQ(parsed->document()->error, "");
        EXPECT_STREQ(XmlChild(parsed->document(), "b")->text, "x&y");
        EXPECT_STREQ(XmlAttribute(XmlChild(parsed->document(), "c"), "k"), "1");
    }
    // No copy: the values lie in the answer's bytes, and its last byte is not cleared.
    const char* plain = XmlChild(inPlace.document(), "c")->text;
    EXPECT_TRUE(plain >= body.data() && plain < body.data() + body.size());
    EXPECT_EQ(body[answer.size() - 1], '>');

    std::vector<char> empty{'\0'};
    EXPECT_EQ(XmlChild(XmlAnswer::InPlace(empty.data(), 0).document(), "b"), nullptr);
}

}  // namespace
