#include "parse/json_list.hpp"

#include <cstddef>

namespace vendrel {

std::string_view JsonListItem::Get(std::string_view name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string_view() : std::string_view(found->second);
}

bool JsonListItem::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

void JsonListItem::Set(std::string_view name, std::string_view value) {
    values_.emplace(std::string(name), std::string(value));
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// The nesting of a list answer: the top object, the list's array, one item.
constexpr int kTopDepth = 1;
constexpr int kItemDepth = 3;

// Follows the brackets of the answer between the strings that the walk hands over (the text
// between two strings holds no quote), opening and closing the items of the list.
class ListStructure {
public:
    ListStructure(std::string_view answer, std::vector<JsonListItem>& items) : answer_(answer), items_(items) {}

    // Reads the structure up to (not including) the quote that opens the string at `to`.
    void ScanTo(std::size_t to) {
        for (; scanned_ < to && scanned_ < answer_.size(); ++scanned_) {
            const char c = answer_[scanned_];
            if (c == '{' || c == '[') {
                ++depth_;
                opened_ = true;
                if (c == '{' && depth_ == kItemDepth && inList_) {
                    items_.emplace_back();
                    open_ = true;
                }
            } else if (c == '}' || c == ']') {
                if (c == '}' && depth_ == kItemDepth) open_ = false;
                if (depth_ == kItemDepth - 1) inList_ = false;
                --depth_;
            }
        }
    }
    void SkipTo(std::size_t at) { scanned_ = at; }
    // Whether the top object was opened and closed again.
    bool Closed() const { return opened_ && depth_ == 0; }

    // An array or object opens right after the top-level member `name`.
    void TopMember(std::string_view name, bool isList) {
        if (depth_ == kTopDepth) inList_ = isList && name == listName_;
    }
    void SetListName(std::string_view name) { listName_ = name; }

    JsonListItem* Item() { return depth_ >= kItemDepth && open_ && !items_.empty() ? &items_.back() : nullptr; }
    // An item whose closing brace was never read is not one of the list's.
    void DropUnclosed() {
        if (open_ && !items_.empty()) items_.pop_back();
        open_ = false;
    }

private:
    std::string_view answer_;
    std::vector<JsonListItem>& items_;
    std::string_view listName_;
    std::size_t scanned_ = 0;
    int depth_ = 0;
    bool inList_ = false;
    bool open_ = false;
    bool opened_ = false;
};

}  // namespace

JsonResult JsonListItems(std::string_view answer, std::string_view arrayMember,
                         std::vector<JsonListItem>& items) {
    ListStructure structure(answer, items);
    structure.SetListName(arrayMember);
    std::string name;  // the member whose string value comes next
    bool valueNext = false;
    // The opening quote of a string ends just before its text; its closing quote is at
    // `quote`. The scan of the structure stops at the next quote, which opens the string.
    std::size_t resume = 0;
    const JsonResult walk = JsonWalkStrings(answer, [&](std::string_view text, std::size_t quote) {
        const std::size_t opening = answer.find('"', resume);
        structure.ScanTo(opening == std::string_view::npos ? quote : opening);
        structure.SkipTo(quote + 1);
        resume = quote + 1;
        if (valueNext) {
            valueNext = false;
            if (JsonListItem* item = structure.Item()) item->Set(name, text);
            return;
        }
        std::size_t at = SkipSpace(answer, quote + 1);
        if (at >= answer.size() || answer[at] != ':') return;  // a string in an array
        at = SkipSpace(answer, at + 1);
        if (at >= answer.size()) return;
        const char first = answer[at];
        if (first == '"') {
            name.assign(text);
            valueNext = true;
            return;
        }
        if (first == '{' || first == '[') {
            structure.TopMember(text, first == '[');
            return;
        }
        std::size_t end = at;
        while (end < answer.size() && !IsSpace(answer[end]) && answer[end] != ',' && answer[end] != '}' &&
               answer[end] != ']' && answer[end] != '/') {
            ++end;
        }
        if (JsonListItem* item = structure.Item()) item->Set(text, answer.substr(at, end - at));
    });
    if (walk == JsonResult::Accepted) structure.ScanTo(answer.size());
    structure.DropUnclosed();
    // The tokenizer takes an answer that stops part-way (a page cut off); the list does not.
    if (walk == JsonResult::Accepted && !structure.Closed()) return JsonResult::Rejected;
    return walk;
}

}  // namespace vendrel
