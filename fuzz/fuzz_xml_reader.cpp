// The XML reader over a buffer of exactly the input's size (no terminator behind it), with
// a walk of the whole tree that checks every name, text and attribute and the child and
// sibling links against each other. The same input in a zero-padded work copy, and read in
// place with a zero byte behind it, as the services read answers, must give the same tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/xml_reader.hpp"

namespace {

using namespace vendrel;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Touches every byte of a text so that the sanitizer sees a read past its end.
std::size_t Length(const char* text) {
    Check(text != nullptr);
    return std::strlen(text);
}

// The tree written out in document order, without recursion.
std::string Describe(const XmlDocument* document) {
    std::string out = document->error + '\n';
    std::vector<std::pair<const XmlElement*, std::size_t>> pending{{document, 0}};
    while (!pending.empty()) {
        auto [element, depth] = pending.back();
        pending.pop_back();
        out.append(depth, ' ').append(element->name).append(1, '\0').append(element->text);
        for (const XmlAttributeEntry& attribute : element->attributes)
            out.append(1, '\0').append(attribute.name).append(1, '=').append(attribute.value);
        out += '\n';
        std::vector<const XmlElement*> children;
        for (const XmlElement* child = element->firstChild; child; child = child->nextSibling)
            children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, depth + 1});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> buffer(data, data + size);
    std::size_t openings = 0;
    for (std::uint8_t byte : buffer) openings += byte == '<';

    XmlDocumentPtr document(XmlParse(buffer.data(), buffer.size()));
    Check(document != nullptr);
    if (size) Check(buffer[size - 1] == '\0');

    std::size_t elements = 0;
    std::vector<const XmlElement*> pending{document.get()};
    while (!pending.empty()) {
        const XmlElement* element = pending.back();
        pending.pop_back();
        ++elements;
        Length(element->name);
        Length(element->text);
        for (const XmlAttributeEntry& attribute : element->attributes) {
            Length(attribute.name);
            Length(attribute.value);
            Check(XmlAttribute(element, attribute.name) != nullptr);
        }
        if (element->defaults) {
            for (const XmlAttributeEntry& fallback : *element->defaults) {
                Length(fallback.name);
                Length(fallback.value);
                Check(XmlAttribute(element, fallback.name) != nullptr);
            }
        }
        // Children by name in document order, against XmlChild and the next chains.
        std::map<std::string, std::vector<const XmlElement*>> byName;
        for (const XmlElement* child = element->firstChild; child; child = child->nextSibling) {
            byName[child->name].push_back(child);
            pending.push_back(child);
        }
        for (const auto& [name, children] : byName) {
            Check(XmlChild(element, name.c_str()) == children.front());
            std::vector<const XmlElement*> chain;
            for (const XmlElement* e = children.front(); e; e = e->next) chain.push_back(e);
            Check(chain == children);
        }
    }
    Check(elements <= openings + 1);

    XmlAnswer padded(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(padded.document() != nullptr);
    Check(Describe(padded.document()) == Describe(document.get()));

    // Read in place behind which the zero byte lies, as the exchange keeps an answer: the
    // same tree again.
    std::vector<char> answer(data, data + size);
    answer.push_back('\0');
    const XmlAnswer inPlace = XmlAnswer::InPlace(answer.data(), size);
    Check(Describe(inPlace.document()) == Describe(document.get()));
    Check(answer[size] == '\0');
    return 0;
}
