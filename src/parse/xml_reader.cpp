#include "parse/xml_reader.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace vendrel {

// Everything a document owns besides its root element.
struct XmlStorage {
    // Every element but the root, in blocks that never move.
    std::vector<std::unique_ptr<XmlElement[]>> elementBlocks;
    std::size_t blockSize = 0;     // elements in the last block
    std::size_t elementsUsed = 0;  // of them, taken
    // Values that could not stay in the parse buffer, each NUL-terminated, in blocks.
    std::vector<std::unique_ptr<char[]>> byteBlocks;
    // Points into the current shared block, which need not be the last of byteBlocks: a long value
    // adds a block of its own behind it.
    char* bytesFree = nullptr;
    std::size_t bytesLeft = 0;
    std::map<std::string, std::string, std::less<>> entities;  // declared in the internal subset
    // Declared attribute defaults by element name, and "element\0attribute" of each, so
    // that the first declaration of an attribute is the one that counts.
    std::map<std::string, std::vector<XmlAttributeEntry>, std::less<>> defaults;
    std::unordered_set<std::string> declaredDefaults;
    // Bytes that references to declared entities may still add. Reference counts it down over the
    // whole document, entity declarations included.
    std::size_t expansionLeft = kXmlEntityExpansionLimit;

    // Hands out the next unused element. Its address holds for the document's life, so the tree
    // can link elements by plain pointers. Blocks hold 64, 128, 256 and so on up to 4096 elements,
    // then stay at that size.
    XmlElement* NewElement() {
        if (elementsUsed == blockSize) {
            const std::size_t size = blockSize == 0 ? 64 : blockSize < 4096 ? blockSize * 2 : blockSize;
            std::unique_ptr<XmlElement[]> block(new XmlElement[size]);
            // The counters change after the push has succeeded. If memory runs out here, they
            // still describe the last, full block.
            elementBlocks.push_back(std::move(block));
            blockSize = size;
            elementsUsed = 0;
        }
        return &elementBlocks.back()[elementsUsed++];
    }

    // Room for `size` bytes that lives as long as the document.
    char* Allocate(std::size_t size) {
        constexpr std::size_t kBlock = 16384;
        if (size > kBlock / 4) {
            std::unique_ptr<char[]> block(new char[size]);
            byteBlocks.push_back(std::move(block));
            return byteBlocks.back().get();
        }
        if (size > bytesLeft) {
            std::unique_ptr<char[]> block(new char[kBlock]);
            byteBlocks.push_back(std::move(block));
            bytesFree = byteBlocks.back().get();
            bytesLeft = kBlock;
        }
        char* at = bytesFree;
        bytesFree += size;
        bytesLeft -= size;
        return at;
    }

    const char* Keep(std::string_view value) {
        char* at = Allocate(value.size() + 1);
        if (!value.empty()) std::memcpy(at, value.data(), value.size());
        at[value.size()] = '\0';
        return at;
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete XmlStorage to
// delete it, and the header merely declares that type.
XmlDocument::XmlDocument() : storage(std::make_unique<XmlStorage>()) {}
XmlDocument::~XmlDocument() = default;

namespace {

// Stands for "not found" among offsets. Adding one to it wraps to 0, so loops must test for it
// before they step on.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that end a name in a declaration of the internal subset.
bool EndsDeclarationName(char c) {
    return IsSpace(c) || std::strchr("<>\"'()|[]%;", c) != nullptr;
}

enum class Decoding {
    Text,         // character data: line ends folded, references decoded
    Cdata,        // a CDATA section: line ends folded, nothing else
    Attribute,    // an attribute value: like text, literal white space becomes a space
    EntityValue,  // the value of an entity declaration: like text
};

// What each byte means to the scanning loops, as bit flags.
enum ByteFlag : std::uint8_t {
    kCarriageReturn = 1,  // decoding folds it
    kAmpersand = 2,       // decoding reads a reference
    kLineFeedOrTab = 4,   // an attribute value turns it into a space
    kSpace = 8,           // white space: ends a name
    kSlash = 16,          // ends an element or attribute name
    kGreater = 32,        // ends a name
    kEquals = 64,         // ends an attribute name
};

struct ByteFlags {
    std::uint8_t of[256];
};

// Carriage return, line feed and tab carry two flags each because the decoding loops and the name
// loops share this one table.
constexpr ByteFlags BuildByteFlags() {
    ByteFlags f{};
    f.of[static_cast<unsigned char>('\r')] = kCarriageReturn | kSpace;
    f.of[static_cast<unsigned char>('&')] = kAmpersand;
    f.of[static_cast<unsigned char>('\n')] = kLineFeedOrTab | kSpace;
    f.of[static_cast<unsigned char>('\t')] = kLineFeedOrTab | kSpace;
    f.of[static_cast<unsigned char>(' ')] = kSpace;
    f.of[static_cast<unsigned char>('/')] = kSlash;
    f.of[static_cast<unsigned char>('>')] = kGreater;
    f.of[static_cast<unsigned char>('=')] = kEquals;
    return f;
}

constexpr ByteFlags kByteFlags = BuildByteFlags();

// The cast keeps bytes from 0x80 up, which are negative where char is signed, from indexing before
// the table.
bool HasFlag(char c, std::uint8_t flags) { return (kByteFlags.of[static_cast<unsigned char>(c)] & flags) != 0; }

// The flags NextToDecode stops at. Text and EntityValue share one set, so both keep line feeds and
// tabs that an attribute value turns into spaces.
std::uint8_t DecodingFlags(Decoding mode) {
    std::uint8_t flags = kCarriageReturn;
    if (mode != Decoding::Cdata) flags |= kAmpersand;
    if (mode == Decoding::Attribute) flags |= kLineFeedOrTab;
    return flags;
}

// Whether any byte of the eight in `word` equals `byte` (the high bit of its lane set).
std::uint64_t HasByte(std::uint64_t word, char byte) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    // A lane equal to `byte` becomes zero here. Subtracting one from a zero lane sets its high
    // bit, and `~x` drops lanes whose high bit was set before.
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
    // The borrow from a matching lane can also flag the lane above it if that one holds 1 after
    // the XOR. The result is therefore exact as a yes or no, but does not tell which byte matched.
    return (x - kOnes) & ~x & (kOnes * 0x80);
}

// The first byte of [s, e) that decoding changes, or e.
const char* NextToDecode(const char* s, const char* e, Decoding mode) {
    const std::uint8_t flags = DecodingFlags(mode);
    // Passes over eight bytes at a time while none of them matters. The tests here must cover the
    // same bytes as the flags in kByteFlags, or a byte that needs decoding would be skipped with
    // its word.
    while (e - s >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s, 8);
        std::uint64_t hit = HasByte(word, '\r');
        if (flags & kAmpersand) hit |= HasByte(word, '&');
        if (flags & kLineFeedOrTab) hit |= HasByte(word, '\n') | HasByte(word, '\t');
        // The byte loop below finds the exact place within this word, and also handles a tail of
        // fewer than eight bytes.
        if (hit) break;
        s += 8;
    }
    while (s < e && !HasFlag(*s, flags)) ++s;
    return s;
}

bool NeedsDecoding(const char* s, const char* e, Decoding mode) { return NextToDecode(s, e, mode) != e; }

// Expects a value that IsCharacter accepts. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2
// and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Returns -1 for a byte that is no digit in the chosen base, which ends the digit loop in
// Reference.
int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Zero is refused because a NUL inside a decoded value would cut it short for readers of C
// strings. Surrogates and values past 0x10FFFF have no UTF-8 form.
bool IsCharacter(std::uint32_t c) {
    return c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Returns 0 for other names, so the result doubles as a test. Reference asks here before it looks
// at declared entities, and EntityDeclaration asks so as not to store these names.
char PredefinedEntity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return 0;
}

// The pieces of an element's text that had to be joined around its children, gathered
// until the element closes and then copied out once, at their joined size: a long piece
// stays where it stands (in the buffer or the document's storage, where nothing moves it),
// short ones are copied one after another into `shortPieces`. Kept by nesting depth and
// reused, so that its storage is too.
class JoinedText {
public:
    void Start(std::string_view first) {
        shortPieces_.clear();
        segments_.clear();
        size_ = 0;
        Add(first);
    }
    void Add(std::string_view piece) {
        size_ += piece.size();
        if (piece.size() >= kLongPiece) {
            segments_.push_back({piece.data(), 0, piece.size()});
            return;
        }
        if (segments_.empty() || segments_.back().data) segments_.push_back({nullptr, shortPieces_.size(), 0});
        segments_.back().size += piece.size();
        shortPieces_.append(piece);
    }
    const char* Keep(XmlStorage& store) const {
        char* text = store.Allocate(size_ + 1);
        char* at = text;
        for (const Segment& segment : segments_) {
            const char* from = segment.data ? segment.data : shortPieces_.data() + segment.offset;
            std::memcpy(at, from, segment.size);
            at += segment.size;
        }
        *at = '\0';
        return text;
    }

private:
    static constexpr std::size_t kLongPiece = 256;
    struct Segment {
        const char* data;    // a long piece; null for a run of short ones in shortPieces_
        std::size_t offset;  // where the run starts in shortPieces_
        std::size_t size;
    };
    std::string shortPieces_;
    std::vector<Segment> segments_;
    std::size_t size_ = 0;
};

class Parser {
public:
    Parser(XmlDocument& document, char* buffer, std::size_t end)
        : doc_(document), store_(*document.storage), buf_(buffer), end_(end) {}

    void Run();
    // Gives every element still open the text gathered for it.
    void FinishOpenElements() {
        while (!open_.empty()) CloseElement();
    }

private:
    struct Open {
        Open(XmlElement* e, std::size_t names) : element(e), namesStart(names) {}
        XmlElement* element;
        XmlElement* lastChild = nullptr;
        // The text so far stands in the buffer, textLength bytes long, and no child came
        // after its first piece (lastChild is still childBeforeText): a further piece is
        // moved up behind it, and the text stays in the buffer.
        bool textInBuffer = false;
        std::size_t textLength = 0;
        XmlElement* childBeforeText = nullptr;
        bool joining = false;  // the text is made of pieces joined around children: see joined_
        // The last child of each name is kept in names_ from namesStart on while the
        // element is the innermost open one; past kLinearNames names, in a map of its own.
        std::size_t namesStart;
        std::unique_ptr<std::unordered_map<std::string_view, XmlElement*>> manyNames;
    };
    // The name is a view into the buffer, where name bytes stay unchanged after the NUL has been
    // put behind them.
    struct LastOfName {
        std::string_view name;
        XmlElement* last;
    };
    // Bounds the linear search made for each new child. The 33rd distinct name under one parent
    // moves its names to the map.
    static constexpr std::size_t kLinearNames = 32;

    // Returns false so that a caller can record a fault and give up in one statement. A second
    // call would replace the first message, so a false result from a callee is passed up as it is.
    bool Fail(const char* what, std::size_t at) {
        doc_.error = what;
        doc_.errorOffset = at;
        return false;
    }

    bool StartsWith(std::size_t i, std::string_view literal) const {
        // Testing `i <= end_` first keeps the subtraction from wrapping.
        return i <= end_ && end_ - i >= literal.size() &&
               std::memcmp(buf_ + i, literal.data(), literal.size()) == 0;
    }
    std::size_t Find(std::size_t from, std::string_view literal) const {
        if (from > end_) return kNone;
        const std::size_t at = std::string_view(buf_, end_).find(literal, from);
        return at == std::string_view::npos ? kNone : at;
    }
    // An offset at or past the end gives kNone, so callers may pass `i + 1` from the last byte
    // without a check of their own.
    std::size_t FindByte(std::size_t from, char byte) const {
        if (from >= end_) return kNone;
        const void* at = std::memchr(buf_ + from, byte, end_ - from);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - buf_) : kNone;
    }
    std::size_t SkipSpace(std::size_t i) const {
        while (i < end_ && IsSpace(buf_[i])) ++i;
        return i;
    }
    std::size_t DeclarationNameEnd(std::size_t i) const {
        while (i < end_ && !EndsDeclarationName(buf_[i])) ++i;
        return i;
    }
    // The ">" that ends a declaration, passing over quoted literals.
    std::size_t DeclarationEnd(std::size_t i) const {
        for (; i < end_; ++i) {
            const char c = buf_[i];
            if (c == '>') return i;
            if (c == '"' || c == '\'') {
                // Moves to the closing quote, which the loop step then passes. In `"a>b">` the
                // first ">" is skipped and the second one is returned.
                i = FindByte(i + 1, c);
                if (i == kNone) return kNone;
            }
        }
        return kNone;
    }

    bool Markup();
    bool StartTag(std::size_t i);
    bool Attributes(char delimiter, std::size_t i, bool& empty);
    bool EndTag(std::size_t i);
    bool Doctype(std::size_t i);
    bool EntityDeclaration(std::size_t i, std::size_t& next);
    bool AttributeListDeclaration(std::size_t i, std::size_t& next);

    XmlElement* NewElement(const char* name, std::size_t length);
    XmlElement*& LastOfNameSlot(Open& parent, std::string_view name);
    void OpenElement(XmlElement* element);
    void ApplyDefaults(XmlElement* element);
    void CloseElement();
    bool AddText(std::size_t s, std::size_t e, Decoding mode);
    bool AppendInPlace(Open& top, std::string_view piece, std::size_t end);

    bool Decode(const char* s, const char* e, std::string& out, Decoding mode);
    bool Reference(const char*& p, const char* e, std::string& out);
    bool DecodeValue(std::size_t s, std::size_t e, Decoding mode, std::string_view& value);

    XmlDocument& doc_;
    XmlStorage& store_;
    char* buf_;
    std::size_t end_;
    std::size_t pos_ = 0;  // at the "<" of the markup being read
    bool rootSeen_ = false;
    std::vector<Open> open_;
    std::vector<LastOfName> names_;
    std::vector<JoinedText> joined_;  // by nesting depth
    std::vector<XmlAttributeEntry> attributes_;  // of the start tag being read
    // Holds one decoded value at a time for DecodeValue and keeps its memory for the next.
    std::string scratch_;
};

// Character data outside the root is passed over without a fault. Inside an element, each stretch
// between two pieces of markup goes to AddText, which adds it to the innermost open element.
void Parser::Run() {
    pos_ = FindByte(0, '<');
    while (pos_ != kNone) {
        if (!Markup()) return;
        // Character data runs to the next "<"; what the end of the input cuts off is lost.
        const std::size_t s = pos_;
        const std::size_t e = FindByte(s, '<');
        if (e == kNone) break;
        if (!open_.empty() && e > s && !AddText(s, e, Decoding::Text)) return;
        // AddText may have put a NUL over this "<" to end the text. Markup starts at the byte
        // after it and relies on the offset alone.
        pos_ = e;
    }
    // A fault in the loop has already returned, so these messages cannot replace an earlier one.
    if (!open_.empty()) {
        Fail("the input ends inside an element", end_);
    } else if (!rootSeen_) {
        Fail("no root element", end_);
    }
}

bool Parser::Markup() {
    // With "<" as the last byte, `first` is NUL and StartTag reports an empty name.
    const std::size_t p = pos_ + 1;
    // Start and end tags, by far the most markup, are told by their first byte.
    const char first = p < end_ ? buf_[p] : '\0';
    if (first == '/') return EndTag(p + 1);
    if (first != '!' && first != '?') return StartTag(p);
    if (StartsWith(p, "!--")) {
        const std::size_t close = Find(p + 3, "-->");
        if (close == kNone) return Fail("unclosed comment", pos_);
        // A comment adds nothing to the tree but splits the text around it: "x<!-- c -->y" reaches
        // AddText as "x" and "y" and ends up as "xy".
        pos_ = close + 3;
        return true;
    }
    if (StartsWith(p, "![CDATA[")) {
        if (open_.empty()) return Fail("markup outside the root element", pos_);
        const std::size_t close = Find(p + 8, "]]>");
        if (close == kNone) return Fail("unclosed CDATA section", pos_);
        if (!AddText(p + 8, close, Decoding::Cdata)) return false;
        pos_ = close + 3;
        return true;
    }
    if (StartsWith(p, "!DOCTYPE")) {
        // Elements point into the stored defaults, so declarations have to be over before the
        // first element is made.
        if (rootSeen_) return Fail("DOCTYPE declaration after the root element", pos_);
        return Doctype(p + 8);
    }
    if (first == '!') return Fail("malformed markup", pos_);
    const std::size_t close = Find(p + 1, "?>");
    if (close == kNone) return Fail("unclosed processing instruction", pos_);
    pos_ = close + 2;
    return true;
}

bool Parser::StartTag(std::size_t i) {
    if (rootSeen_ && open_.empty()) return Fail("markup outside the root element", pos_);
    if (open_.size() >= kXmlNestingLimit) return Fail("elements nested too deeply", pos_);
    std::size_t j = i;
    while (j < end_ && !HasFlag(buf_[j], kSpace | kSlash | kGreater)) ++j;
    if (j == i) return Fail("malformed start tag", pos_);
    if (j >= end_) return Fail("missing > after a start tag", pos_);
    const char delimiter = buf_[j];
    buf_[j] = '\0';
    XmlElement* element = NewElement(buf_ + i, j - i);
    bool empty = false;
    attributes_.clear();
    const bool complete = Attributes(delimiter, j + 1, empty);
    if (!attributes_.empty()) element->attributes.assign(attributes_.begin(), attributes_.end());
    ApplyDefaults(element);
    if (!complete) return false;
    if (!empty) OpenElement(element);
    return true;
}

// Reads the attributes after the element name up to and including ">" or "/>" into
// attributes_. `i` is just past the delimiter that ended the name.
bool Parser::Attributes(char delimiter, std::size_t i, bool& empty) {
    // `i` is already past the byte in `c`. The input ends before its first NUL and the cuts made
    // so far lie behind `i`, so a NUL here means that the input has run out.
    for (char c = delimiter;; c = i < end_ ? buf_[i++] : '\0') {
        if (c == '>') {
            pos_ = i;
            return true;
        }
        if (c == '/') {
            if (i >= end_ || buf_[i] != '>') return Fail("missing > after /", pos_);
            pos_ = i + 1;
            empty = true;
            return true;
        }
        if (c == '\0') return Fail("missing > after a start tag", pos_);
        if (IsSpace(c)) continue;

        // An attribute: name, "=", quoted value. `i` is one past its first character.
        const std::size_t nameStart = i - 1;
        std::size_t n = nameStart;
        while (n < end_ && !HasFlag(buf_[n], kSpace | kEquals | kSlash | kGreater)) ++n;
        if (n == nameStart) return Fail("attribute without a name", nameStart);
        if (n >= end_) return Fail("missing > after a start tag", pos_);
        const char nameEnd = buf_[n];
        // May overwrite the "=" itself: in `a="1"` the value is looked for right after the cut,
        // while in `a = "1"` the space is cut and the "=" must still be found.
        buf_[n] = '\0';
        std::size_t k = n + 1;
        if (nameEnd != '=') {
            if (!IsSpace(nameEnd)) return Fail("attribute without a value", nameStart);
            k = SkipSpace(k);
            if (k >= end_ || buf_[k] != '=') return Fail("attribute without a value", nameStart);
            ++k;
        }
        k = SkipSpace(k);
        if (k >= end_ || (buf_[k] != '"' && buf_[k] != '\''))
            return Fail("attribute value without quotes", nameStart);
        const std::size_t close = FindByte(k + 1, buf_[k]);
        if (close == kNone) return Fail("missing closing quote", k);
        std::string_view value;
        // The closing quote at `close` may become the value's NUL. Reading goes on behind it, so
        // the quote is not needed again.
        if (!DecodeValue(k + 1, close, Decoding::Attribute, value)) return false;
        attributes_.push_back({buf_ + nameStart, value.data()});
        i = close + 1;
    }
}

// Finishes the innermost open element if the name matches it. A mismatch ends the parse; the
// ancestors are not searched for a better match.
bool Parser::EndTag(std::size_t i) {
    std::size_t j = i;
    while (j < end_ && !HasFlag(buf_[j], kSpace | kGreater)) ++j;
    const std::string_view name(buf_ + i, j - i);
    const std::size_t k = SkipSpace(j);
    if (k >= end_ || buf_[k] != '>') return Fail("missing > after a closing tag", pos_);
    if (open_.empty()) return Fail("markup outside the root element", pos_);
    if (name != open_.back().element->name)
        return Fail("closing tag does not match the open element", pos_);
    CloseElement();
    pos_ = k + 1;
    return true;
}

// Passes over the external identifier without fetching anything, then reads the internal subset
// one declaration at a time. Entities and attribute defaults are stored; the rest is skipped.
bool Parser::Doctype(std::size_t i) {
    // The root name and the external identifier, up to the internal subset or the end.
    for (;; ++i) {
        if (i >= end_) return Fail("unclosed DOCTYPE declaration", pos_);
        const char c = buf_[i];
        if (c == '>') {
            pos_ = i + 1;
            return true;
        }
        if (c == '[') break;
        if (c == '"' || c == '\'') {
            // A quoted identifier may contain ">" or "[", so the scan jumps to its closing quote.
            i = FindByte(i + 1, c);
            if (i == kNone) return Fail("unclosed DOCTYPE declaration", pos_);
        }
    }
    ++i;
    for (;;) {
        i = SkipSpace(i);
        if (i >= end_) return Fail("unclosed DOCTYPE declaration", pos_);
        if (buf_[i] == ']') {
            i = SkipSpace(i + 1);
            if (i >= end_ || buf_[i] != '>') return Fail("unclosed DOCTYPE declaration", pos_);
            pos_ = i + 1;
            return true;
        }
        if (StartsWith(i, "<!--")) {
            const std::size_t close = Find(i + 4, "-->");
            if (close == kNone) return Fail("unclosed comment", i);
            i = close + 3;
        } else if (StartsWith(i, "<?")) {
            const std::size_t close = Find(i + 2, "?>");
            if (close == kNone) return Fail("unclosed processing instruction", i);
            i = close + 2;
        } else if (StartsWith(i, "<!ENTITY")) {
            // `i` is passed by value and also as the place for the result. It is written on
            // success, just past the declaration's ">".
            if (!EntityDeclaration(i + 8, i)) return false;
        } else if (StartsWith(i, "<!ATTLIST")) {
            if (!AttributeListDeclaration(i + 9, i)) return false;
        } else if (StartsWith(i, "<!")) {
            // Element and notation declarations say nothing a reader needs.
            const std::size_t close = DeclarationEnd(i + 2);
            if (close == kNone) return Fail("unclosed declaration", i);
            i = close + 1;
        } else if (buf_[i] == '%') {
            const std::size_t semicolon = FindByte(i + 1, ';');
            if (semicolon == kNone) return Fail("malformed DOCTYPE declaration", i);
            i = semicolon + 1;
        } else {
            return Fail("malformed DOCTYPE declaration", i);
        }
    }
}

// <!ENTITY name "value">. Parameter entities and external entities are passed over: their
// references stay as written.
bool Parser::EntityDeclaration(std::size_t i, std::size_t& next) {
    // Back to the "<" of the declaration, the offset given for faults that concern it as a whole.
    const std::size_t start = i - 8;
    i = SkipSpace(i);
    bool parameter = false;
    if (i < end_ && buf_[i] == '%') {
        parameter = true;
        i = SkipSpace(i + 1);
    }
    const std::size_t nameEnd = DeclarationNameEnd(i);
    const std::string_view name(buf_ + i, nameEnd - i);
    if (name.empty()) return Fail("malformed entity declaration", start);
    i = SkipSpace(nameEnd);
    if (i < end_ && (buf_[i] == '"' || buf_[i] == '\'')) {
        const std::size_t close = FindByte(i + 1, buf_[i]);
        if (close == kNone) return Fail("unclosed entity declaration", start);
        // The first declaration of a name binds; the predefined ones cannot be changed.
        if (!parameter && !PredefinedEntity(name) && store_.entities.find(name) == store_.entities.end()) {
            std::string value;
            // Nested references are expanded and charged here, and the entity is stored
            // afterwards, so it cannot contain itself. With a as "xy", b declared as "&a;&a;" is
            // stored as "xyxy", which costs 4 bytes now and 4 more at each use of b. A reference
            // to a name declared later stays as written.
            if (!Decode(buf_ + i + 1, buf_ + close, value, Decoding::EntityValue)) return false;
            store_.entities.emplace(std::string(name), std::move(value));
        }
        i = close + 1;
    }
    // Passes over what remains, such as an external identifier, whose quoted text may hold a ">".
    const std::size_t close = DeclarationEnd(i);
    if (close == kNone) return Fail("unclosed entity declaration", start);
    next = close + 1;
    return true;
}

// <!ATTLIST element attribute type default ...>. Only the defaults matter here.
bool Parser::AttributeListDeclaration(std::size_t i, std::size_t& next) {
    const std::size_t start = i - 9;
    i = SkipSpace(i);
    std::size_t nameEnd = DeclarationNameEnd(i);
    const std::string_view elementName(buf_ + i, nameEnd - i);
    if (elementName.empty()) return Fail("malformed attribute list declaration", start);
    i = nameEnd;
    // Moves `at` just past the next ")", or leaves it alone and returns false if there is none.
    auto skipGroup = [this](std::size_t& at) {
        const std::size_t close = FindByte(at, ')');
        if (close == kNone) return false;
        at = close + 1;
        return true;
    };
    for (;;) {
        i = SkipSpace(i);
        if (i >= end_) return Fail("unclosed attribute list declaration", start);
        if (buf_[i] == '>') {
            next = i + 1;
            return true;
        }
        nameEnd = DeclarationNameEnd(i);
        const std::string_view attributeName(buf_ + i, nameEnd - i);
        if (attributeName.empty()) return Fail("malformed attribute list declaration", i);
        i = SkipSpace(nameEnd);
        // The type: a keyword, an enumeration, or NOTATION and an enumeration.
        if (i < end_ && buf_[i] == '(') {
            if (!skipGroup(i)) return Fail("unclosed attribute list declaration", start);
        } else {
            nameEnd = DeclarationNameEnd(i);
            const std::string_view type(buf_ + i, nameEnd - i);
            if (type.empty()) return Fail("malformed attribute list declaration", i);
            i = SkipSpace(nameEnd);
            if (type == "NOTATION") {
                if (i >= end_ || buf_[i] != '(') return Fail("malformed attribute list declaration", i);
                if (!skipGroup(i)) return Fail("unclosed attribute list declaration", start);
            }
        }
        i = SkipSpace(i);
        // The default: #REQUIRED, #IMPLIED, #FIXED "value" or "value".
        if (i < end_ && buf_[i] == '#') {
            nameEnd = DeclarationNameEnd(i + 1);
            const std::string_view keyword(buf_ + i + 1, nameEnd - i - 1);
            i = nameEnd;
            // Neither keyword has a value after it, so the next attribute definition follows at
            // once.
            if (keyword == "REQUIRED" || keyword == "IMPLIED") continue;
            if (keyword != "FIXED") return Fail("malformed attribute list declaration", i);
            i = SkipSpace(i);
        }
        if (i >= end_ || (buf_[i] != '"' && buf_[i] != '\''))
            return Fail("malformed attribute list declaration", i);
        const std::size_t close = FindByte(i + 1, buf_[i]);
        if (close == kNone) return Fail("unclosed attribute list declaration", start);
        // The NUL keeps pairs apart that would otherwise join to the same key, such as "ab" with
        // "c" and "a" with "bc". Names cannot contain one, since the input ends at the first NUL.
        std::string key(elementName);
        key += '\0';
        key += attributeName;
        if (store_.declaredDefaults.insert(std::move(key)).second) {
            std::string value;
            if (!Decode(buf_ + i + 1, buf_ + close, value, Decoding::Attribute)) return false;
            auto entry = store_.defaults.find(elementName);
            if (entry == store_.defaults.end())
                entry = store_.defaults.emplace(std::string(elementName), std::vector<XmlAttributeEntry>()).first;
            // The name is copied because its bytes in the declaration have no NUL behind them, and
            // XmlAttribute compares C strings.
            entry->second.push_back(
                {store_.Keep(std::string(attributeName)), store_.Keep(std::move(value))});
        }
        i = close + 1;
    }
}

// Links a new element behind the last child of the innermost open one. The first call returns the
// document itself, which is the root, so later calls need an open element; StartTag makes sure of
// that.
XmlElement* Parser::NewElement(const char* name, std::size_t length) {
    if (!rootSeen_) {
        rootSeen_ = true;
        doc_.name = name;
        return &doc_;
    }
    Open& parent = open_.back();
    XmlElement* element = store_.NewElement();
    element->name = name;
    if (parent.lastChild) {
        parent.lastChild->nextSibling = element;
    } else {
        parent.element->firstChild = element;
    }
    parent.lastChild = element;
    XmlElement*& last = LastOfNameSlot(parent, std::string_view(name, length));
    // `last` refers to a slot inside names_ or the map. It is used up here, before another name
    // can move the slots.
    if (last) last->next = element;
    last = element;
    return element;
}

// Where the last child of `parent` named `name` is kept; null in it when there is none yet.
XmlElement*& Parser::LastOfNameSlot(Open& parent, std::string_view name) {
    // Relies on `parent` being the innermost open element: its entries then run from namesStart to
    // the end of names_, with none of another element behind them.
    if (parent.manyNames) return (*parent.manyNames)[name];
    for (std::size_t k = parent.namesStart; k < names_.size(); ++k) {
        if (names_[k].name == name) return names_[k].last;
    }
    if (names_.size() - parent.namesStart < kLinearNames) {
        names_.push_back({name, nullptr});
        return names_.back().last;
    }
    parent.manyNames = std::make_unique<std::unordered_map<std::string_view, XmlElement*>>();
    for (std::size_t k = parent.namesStart; k < names_.size(); ++k)
        parent.manyNames->emplace(names_[k].name, names_[k].last);
    // The map has taken over these entries. Dropping them lets the children's own names start at
    // the same place.
    names_.resize(parent.namesStart);
    return (*parent.manyNames)[name];
}

void Parser::OpenElement(XmlElement* element) {
    // The child's names start where the parent's end. With 2 names stored for the parent, the
    // child begins at 2, and closing it cuts names_ back to 2.
    open_.emplace_back(element, names_.size());
    // Gives each depth a string to join text in, at index depth - 1. Strings of closed elements
    // stay for the next one at that depth.
    if (joined_.size() < open_.size()) joined_.emplace_back();
}

void Parser::ApplyDefaults(XmlElement* element) {
    if (store_.defaults.empty()) return;
    const auto declared = store_.defaults.find(std::string_view(element->name));
    // Map nodes do not move, and no defaults are added once the root has been seen, so the pointer
    // holds for the document's life.
    if (declared != store_.defaults.end()) element->defaults = &declared->second;
}

void Parser::CloseElement() {
    Open& top = open_.back();
    if (top.joining) top.element->text = joined_[open_.size() - 1].Keep(store_);
    names_.resize(top.namesStart);
    open_.pop_back();
}

bool Parser::AddText(std::size_t s, std::size_t e, Decoding mode) {
    std::string_view piece;
    if (!DecodeValue(s, e, mode, piece)) return false;
    if (piece.empty()) return true;
    Open& top = open_.back();
    if (!top.joining && top.element->text[0] == '\0') {
        top.element->text = piece.data();
        top.textInBuffer = piece.data() == buf_ + s;
        top.textLength = piece.size();
        top.childBeforeText = top.lastChild;
        return true;
    }
    if (!top.joining && AppendInPlace(top, piece, e)) return true;
    JoinedText& joined = joined_[open_.size() - 1];
    if (!top.joining) {
        joined.Start(std::string_view(top.element->text, top.textLength));
        top.joining = true;
    }
    joined.Add(piece);
    return true;
}

// Joins `piece`, the character data that ends at `end` in the input, to the text where it
// stands, when that is safe: the bytes from the text's end up to `end` have all been read,
// and with no child in between they hold only markup that nothing points into (comments,
// processing instructions, CDATA delimiters) and the piece itself. So text broken up by
// comments or CDATA sections costs no copy. False when the piece must be joined elsewhere.
bool Parser::AppendInPlace(Open& top, std::string_view piece, std::size_t end) {
    if (!top.textInBuffer || top.lastChild != top.childBeforeText) return false;
    const std::size_t at = static_cast<std::size_t>(top.element->text - buf_) + top.textLength;
    if (at + piece.size() > end) return false;  // a piece decoded longer than its source
    std::memmove(buf_ + at, piece.data(), piece.size());
    buf_[at + piece.size()] = '\0';
    top.textLength += piece.size();
    return true;
}

// Decodes [s, e) of the buffer and NUL-terminates the result, in place when it fits and
// in the document's storage otherwise.
bool Parser::DecodeValue(std::size_t s, std::size_t e, Decoding mode, std::string_view& value) {
    // The byte at `e` belongs to the delimiter the caller has already found, a quote, "<" or "]",
    // so it may be overwritten by the NUL.
    char* source = buf_ + s;
    if (!NeedsDecoding(source, buf_ + e, mode)) {
        buf_[e] = '\0';
        value = std::string_view(source, e - s);
        return true;
    }
    scratch_.clear();
    if (!Decode(source, buf_ + e, scratch_, mode)) return false;
    // References mostly shrink, as "&amp;" does from 5 bytes to 1. A declared entity can grow:
    // "&a;" is 3 bytes but may stand for 100, which would run over markup not read yet.
    if (scratch_.size() <= e - s) {
        std::memcpy(source, scratch_.data(), scratch_.size());
        source[scratch_.size()] = '\0';
        value = std::string_view(source, scratch_.size());
    } else {
        const char* kept = store_.Keep(scratch_);
        value = std::string_view(kept, scratch_.size());
    }
    return true;
}

// Appends to `out` and leaves the source alone, so DecodeValue can write the result back over it
// afterwards. Returns false when the entity budget does not suffice.
bool Parser::Decode(const char* s, const char* e, std::string& out, Decoding mode) {
    const bool attribute = mode == Decoding::Attribute;
    for (const char* p = s; p < e;) {
        // The bytes up to the next one decoding changes go in one piece.
        const char* plain = NextToDecode(p, e, mode);
        out.append(p, static_cast<std::size_t>(plain - p));
        p = plain;
        if (p == e) break;
        const char c = *p;
        if (c == '\r') {
            // CR LF gives one character and a lone CR gives one too. In an attribute value, CR LF
            // followed by a tab becomes two spaces.
            out += attribute ? ' ' : '\n';
            ++p;
            if (p < e && *p == '\n') ++p;
        } else if (attribute && (c == '\n' || c == '\t')) {
            out += ' ';
            ++p;
        } else if (c == '&' && mode != Decoding::Cdata) {
            // On failure `p` has not moved, so the offset is that of the "&".
            if (!Reference(p, e, out)) return Fail("entity expansion too large", static_cast<std::size_t>(p - buf_));
        } else {
            out += c;
            ++p;
        }
    }
    return true;
}

// Decodes the reference at `p` (an "&") and moves past it. What is not a reference this
// reader knows stays as written. False only when the expansion budget is used up.
bool Parser::Reference(const char*& p, const char* e, std::string& out) {
    // `p` moves past the reference once it has been decoded. In the other cases control reaches
    // the end, where the "&" alone is copied and the bytes after it are read as ordinary text.
    const char* q = p + 1;
    if (q < e && *q == '#') {
        const char* d = q + 1;
        const bool hex = d < e && *d == 'x';
        if (hex) ++d;
        const char* digits = d;
        std::uint32_t code = 0;
        for (int v; d < e && (v = DigitValue(*d, hex)) >= 0; ++d) {
            // Stops adding digits once the value is out of range, so it cannot wrap: 4294967361
            // would otherwise become 65 and pass for "A". The remaining digits are still passed
            // over, and IsCharacter refuses the value.
            if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        if (d > digits && d < e && *d == ';' && IsCharacter(code)) {
            AppendUtf8(out, code);
            p = d + 1;
            return true;
        }
    } else {
        // Ending at "&" leaves a later reference intact: in "A&B&amp;C" the first "&" stays as
        // written and the second is decoded.
        const char* n = q;
        while (n < e && *n != ';' && *n != '&' && *n != '<' && !IsSpace(*n)) ++n;
        if (n > q && n < e && *n == ';') {
            const std::string_view name(q, static_cast<std::size_t>(n - q));
            if (const char predefined = PredefinedEntity(name)) {
                out += predefined;
                p = n + 1;
                return true;
            }
            const auto declared = store_.entities.find(name);
            if (declared != store_.entities.end()) {
                // A value as large as the remaining budget still fits. The stored text was decoded
                // when it was declared and is appended without another scan, so nothing here
                // recurses.
                if (declared->second.size() > store_.expansionLeft) return false;
                store_.expansionLeft -= declared->second.size();
                out += declared->second;
                p = n + 1;
                return true;
            }
        }
    }
    out += '&';
    ++p;
    return true;
}

}  // namespace

XmlDocument* XmlParse(char* buffer, std::size_t length) {
    XmlDocument* document = nullptr;
    try {
        document = new XmlDocument;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A null buffer counts as empty input and gives a document with the error "no root element".
    if (!buffer) length = 0;
    const void* zero = length ? std::memchr(buffer, '\0', length) : nullptr;
    const std::size_t end =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : length;
    Parser parser(*document, buffer, end);
    try {
        parser.Run();
        // Also runs after a fault, so that the open elements get their joined text. It stays
        // inside the try because storing that text allocates.
        parser.FinishOpenElements();
    } catch (const std::bad_alloc&) {
        // Every text pointer set so far stays valid; joined text not yet kept is dropped.
        document->error = "out of memory";
        document->outOfMemory = true;
    }
    // Has to wait until parsing is over, since the last byte is often the ">" of the root's end
    // tag.
    if (length) buffer[length - 1] = '\0';
    return document;
}

// Walks the children in document order. Further elements of the same name follow through `next`,
// without another search.
const XmlElement* XmlChild(const XmlElement* element, const char* name) {
    if (!element || !name) return nullptr;
    for (const XmlElement* child = element->firstChild; child; child = child->nextSibling) {
        if (std::strcmp(child->name, name) == 0) return child;
    }
    return nullptr;
}

// Attributes written in the tag are searched before the declared defaults, so they win. If a tag
// repeats a name, the first value is returned.
const char* XmlAttribute(const XmlElement* element, const char* name) {
    if (!element || !name) return nullptr;
    for (const XmlAttributeEntry& attribute : element->attributes) {
        if (std::strcmp(attribute.name, name) == 0) return attribute.value;
    }
    if (element->defaults) {
        for (const XmlAttributeEntry& fallback : *element->defaults) {
            if (std::strcmp(fallback.name, name) == 0) return fallback.value;
        }
    }
    return nullptr;
}

// Elements link to each other by plain pointers and are freed block by block with the storage, so
// deep nesting does not deepen the call stack.
void XmlFree(XmlDocument* document) { delete document; }

XmlAnswer::XmlAnswer(std::string_view answer) {
    copy_.reset(new char[answer.size() + 1]());
    if (!answer.empty()) std::memcpy(copy_.get(), answer.data(), answer.size());
    Read(copy_.get(), answer.size());
}

XmlAnswer XmlAnswer::InPlace(char* body, std::size_t size) {
    XmlAnswer answer;
    // Read up to and with the zero byte behind the body: the same bytes as the work copy
    // (reading ends at the first zero byte either way), and the byte the reader overwrites
    // at the end is that zero byte, not the answer's last one.
    answer.Read(body, body ? size + 1 : 0);
    return answer;
}

void XmlAnswer::Read(char* buffer, std::size_t length) {
    document_.reset(XmlParse(buffer, length));
    if (!document_ || document_->outOfMemory) throw std::bad_alloc();
}

}  // namespace vendrel
