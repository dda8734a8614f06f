#pragma once
// Every export of vendrel.h in one table, for the harnesses that run all of them (the
// allocation sweep, the bad-input table, the no-handle test, the stress test, the call
// report's secrets, the export-path fuzz target): its family, the result codes its comment
// lists, a call with good arguments against the fake servers that give the success answers
// of support/success_answers.hpp, the shapes of its arguments, and what it gives without a
// transfer handle. A new export is one row here plus its own tests: test_export_table fails
// while the header declares an export without a row, or a row's codes differ from the
// @retval lines of its export's comment.
//
// The table needs nothing but the library's exports, so programs without the fake server
// (the fuzz target) read it too.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vendrel.h"

namespace vendrel::test {

enum class Family { Library, Twitch, Hitbox, UStream, NicoNico, Youtube, Cdn };
const char* FamilyName(Family family);

// ---------------------------------------------------------------- the good call

// A call's result code and outputs as text.
struct Outcome {
    int code = 0;
    std::string outputs;
};

// What a good call gives for an export that answers with a pointer when it gives null.
constexpr int kNullAnswer = ResultOutOfMemory;

// Runs around each export call inside the good calls (not around the work that sets up their
// arguments or reads their outputs; the shapes that free what their export handed out run it
// around the export itself): the allocation sweep counts only the library's own allocations
// this way, the call report test reads the report of the export and not of the free after it.
// Null: nothing.
void SetAroundEachCall(void (*before)(), void (*after)());

// The TCP port the probes of the good calls and of the shapes measure (127.0.0.1).
void SetPingPort(std::uint16_t port);

// ---------------------------------------------------------------- argument shapes

// Where a text argument goes.
enum class Place {
    Url,      // a URL path segment or query value, percent-encoded
    Form,     // a form body value, percent-encoded
    Json,     // a JSON body string, JSON-escaped
    Tags,     // a JSON body string per line (the video tags)
    Gateway,  // a string of the JSON object in the UStream gateway URL's query
    Header,   // a request header value: a line break is refused with -2
    Local,    // compared with an answer, kept, or used for a probe: never seen in a request
};

struct TextParam {
    const char* name;
    Place place;
    std::size_t field = 0;  // > 0: a record field of this size (the value cut to fit)
};

// The arguments of one call of a shape: which pointer is null, the value of each text, the
// capacity given for every caller buffer, and the heap blocks that back the buffers and
// records (each of exactly its size, so that ASan sees any write past it).
class Args {
public:
    Args(std::vector<std::string> texts, int nullAt, unsigned capacity)
        : texts_(std::move(texts)), nullAt_(nullAt), capacity_(capacity) {}

    // Text argument i (also pointer i).
    const char* T(int i) { return nullAt_ == i ? nullptr : texts_[static_cast<std::size_t>(i)].c_str(); }
    // Pointer argument i, or null.
    template <typename P>
    P* Ptr(int i, P* p) { return nullAt_ == i ? nullptr : p; }
    // Text i into a record field, cut to fit.
    void Fill(char* field, std::size_t size, int i) {
        const std::string& v = texts_[static_cast<std::size_t>(i)];
        const std::size_t n = std::min(v.size(), size - 1);
        std::memcpy(field, v.data(), n);
        field[n] = '\0';
    }
    // A caller buffer of exactly the case's capacity (or of this fixed size).
    char* Buffer(int i, std::size_t fixed = 0) {
        const std::size_t size = fixed ? fixed : capacity_;
        blocks_.emplace_back(new char[size ? size : 1], [](void* p) { delete[] static_cast<char*>(p); });
        // A zero capacity gets a block of its own too; nothing may be written to it.
        if (!size) {
            blocks_.back().reset(new char[0], [](void* p) { delete[] static_cast<char*>(p); });
        } else {
            std::memset(blocks_.back().get(), '#', size);
        }
        return Ptr(i, static_cast<char*>(blocks_.back().get()));
    }
    template <typename Size = unsigned>
    Size* SizeOf(int i) { return Ptr(i, New<Size>(static_cast<Size>(capacity_))); }
    template <typename R>
    R* New(R value = R{}) {
        R* r = new R(value);
        blocks_.emplace_back(r, [](void* p) { delete static_cast<R*>(p); });
        return r;
    }
    template <typename R>
    R* Record(int i) { return Ptr(i, New<R>()); }
    unsigned capacity() const { return capacity_; }

    // The client secret of the YouTube client records the shapes pass.
    std::string clientSecret = "google-secret";

    // A further code the case gave (a setter's value used by a later call), with its export.
    void Also(const char* exportName, int code) { also_.push_back({exportName, code}); }
    std::vector<std::pair<const char*, int>> also_;
    int effective = INT_MIN;  // the code that decides what was sent, when not the case's own

private:
    std::vector<std::string> texts_;
    int nullAt_;
    unsigned capacity_;
    std::vector<std::shared_ptr<void>> blocks_;
};

// One way to call an export with arguments the harness chooses.
struct Shape {
    const char* variant;           // "": the export itself; else the setting the case sets first
    std::vector<TextParam> texts;  // pointer texts first (pointer i = text i), then fields
    int pointers;                  // pointer arguments in all
    std::function<int(Args&)> call;
    bool returnsPointer = false;   // the result is a pointer's presence, not a code
    bool hasBuffers = false;       // takes caller buffers with a size
    bool prepares = false;         // makes requests of its own before the export's call
};

// The realistic value of each text of a shape, the ones the success answers fit.
std::vector<std::string> DefaultTexts(const Shape& shape);

// ---------------------------------------------------------------- the rows

// What withoutHandle holds for an export that makes no transfer.
constexpr int kMakesNoTransfer = INT_MIN;

struct ExportRow {
    const char* name;
    Family family;
    std::vector<int> codes;   // the codes its comment lists (its @retval lines)
    bool common;              // its comment also refers to the results every service call may give
    std::vector<Shape> shapes;
    // A call with good arguments against the servers of the success answers; null where the
    // good call of another row covers the export (it names which).
    std::function<Outcome()> good;
    const char* goodCallOf = nullptr;
    int withoutHandle = kMakesNoTransfer;  // its result when no transfer handle can be had
    // The export is declared but its body is not in yet: the harnesses that need its
    // success answers leave it out (and say so) until it is.
    bool pending = false;
    // Its good call runs on the stress test's threads while the settings change.
    bool underStress = false;
    // A good call that speaks to the service as it answers today (ServiceApi=current), where
    // the export asks it otherwise than the original recipe.
    std::function<Outcome()> goodToday = nullptr;
    // The export exists in today's face only: under ServiceApi=original it gives
    // ResultInvalidArgument before any request, so the harnesses that send its shapes speak
    // `current` for it.
    bool currentOnly = false;
};

const std::vector<ExportRow>& ExportTable();

// The row of an export, or null.
const ExportRow* FindExport(std::string_view name);

// Whether the header lists this result for this export (an export it does not know: no). An
// export whose comment points to the common results may also give ResultOutOfMemory and
// ResultInvalidArgument (and, through the stall guard, ResultTransportFailed).
bool IsDocumentedResult(std::string_view exportName, int result);

// The names the header declares as exports (VENDREL_CALL name), in the header's order.
std::vector<std::string> HeaderExports(const std::string& headerText);

// The exports of this header text that have no row.
std::vector<std::string> ExportsWithoutRow(const std::string& headerText);

}  // namespace vendrel::test
