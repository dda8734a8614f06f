// A small non-validating XML 1.0 reader: one call turns a writable text buffer into a
// tree of elements, the caller walks it by element name, and one call frees it.
//
// The buffer is cut in place: names, texts and attribute values are NUL-terminated
// inside it (text broken up by comments, processing instructions or CDATA sections is
// joined there too), or live in storage the document owns where decoding made a value
// longer than its source or where text had to be joined around child elements. Everything
// stays valid until the document is freed and the buffer released. The byte at position
// length - 1 is overwritten with NUL (a ">" there is still read first).
//
// What is read:
//  - everything before the first "<" is skipped, and the first NUL byte ends the input;
//  - the first element opened is the root, and the document is that element;
//  - an element's `text` is the character data directly inside it, the pieces between
//    its children joined in order, with white space kept as written; CR LF and a lone CR
//    become LF; the predefined entities, entities declared in the internal DTD subset and
//    numeric character references (as UTF-8) are decoded; CDATA sections are taken
//    literally; character data cut off by the end of the input is lost;
//  - attribute values in double or single quotes, decoded the same way, each literal white
//    space character (CR LF counting as one) becoming a space; defaults declared in the
//    internal subset count as attributes of every element they name;
//  - comments, processing instructions, the XML declaration and the DOCTYPE make no
//    elements; the bytes are taken as they are, without checking an encoding; names are
//    compared byte for byte (prefixes included).
//
// Malformed input does not fail the parse: reading stops at the first fault and the
// document keeps every element opened before it, with the text and attributes gathered so
// far; `error` describes the fault. Input without any element gives a document without a
// name or children. Names and attribute counts have no fixed limits, and nothing in reading
// or freeing recurses. Two limits keep what a hostile answer costs near its own size: an
// element inside kXmlNestingLimit open elements is a fault (what reading keeps for each
// open level is many times the three bytes "<a>" take), and the expansion of declared
// entities is capped (kXmlEntityExpansionLimit bytes per document) so that a small answer
// cannot expand into an enormous one; going beyond either is a fault.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel {

inline constexpr std::size_t kXmlEntityExpansionLimit = std::size_t{16} << 20;
// The deepest an element may lie, the root lying at depth one; far beyond any real answer.
inline constexpr std::size_t kXmlNestingLimit = 1000;

struct XmlAttributeEntry {
    const char* name;
    const char* value;
};

struct XmlElement {
    const char* name = "";
    std::vector<XmlAttributeEntry> attributes;  // as written, in document order
    // The attribute defaults the document declares for this element's name, shared by every
    // element of that name (copying them into each element would make a small answer with
    // many declared defaults and many elements cost their product); null when none.
    const std::vector<XmlAttributeEntry>* defaults = nullptr;
    const char* text = "";                      // never null
    XmlElement* firstChild = nullptr;           // first child element, any name
    XmlElement* next = nullptr;         // next element with the same name under the same parent
    XmlElement* nextSibling = nullptr;  // next child of the same parent, any name
};

struct XmlStorage;

// The root element, plus what the document owns.
struct XmlDocument : XmlElement {
    std::string error;            // why reading stopped early; empty when all input was read
    std::size_t errorOffset = 0;  // where it stopped
    // Reading stopped because memory ran out (error says "out of memory"): the document
    // holds only what was read before, and the rest of the input may well hold more.
    bool outOfMemory = false;
    std::unique_ptr<XmlStorage> storage;

    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
};

// Parses `length` bytes of `buffer` in place. Null only when the document itself cannot
// be created.
XmlDocument* XmlParse(char* buffer, std::size_t length);

// The first child of `element` named exactly `name`; null when there is none or
// `element` is null.
const XmlElement* XmlChild(const XmlElement* element, const char* name);

// The value of the attribute `name` of `element`; null when it has none.
const char* XmlAttribute(const XmlElement* element, const char* name);

// Releases the tree and everything the document owns (not the parse buffer). Null is fine.
void XmlFree(XmlDocument* document);

struct XmlFreeDeleter {
    void operator()(XmlDocument* document) const { XmlFree(document); }
};
using XmlDocumentPtr = std::unique_ptr<XmlDocument, XmlFreeDeleter>;

// An answer read whole, or not at all: an answer that cannot be read whole for want of
// memory (no work copy, no document, or a document cut short by outOfMemory) throws
// std::bad_alloc, so that an export's frame gives "out of memory" rather than an answer
// with elements missing.
class XmlAnswer {
public:
    // Reads a zero-filled work copy of the answer (length + 1 bytes, parsed with the
    // answer's length), released with the document; the answer stays as it came.
    explicit XmlAnswer(std::string_view answer);
    // Reads the answer in its own buffer, the way answers are read: `body` holds `size`
    // bytes and a zero byte behind them (as the exchange keeps an answer), and no copy is
    // made. The reading cuts the buffer, so from here on the bytes are the document's, not
    // the answer as it came; it gives the same tree as the work copy.
    static XmlAnswer InPlace(char* body, std::size_t size);

    // Never null.
    const XmlDocument* document() const { return document_.get(); }

private:
    XmlAnswer() = default;
    void Read(char* buffer, std::size_t length);

    std::unique_ptr<char[]> copy_;
    XmlDocumentPtr document_;  // after copy_, so that it goes first
};

}  // namespace vendrel
