#pragma once
// A library-wide list of ingest servers as the services' count calls keep it: 32 entries of
// a display name and an RTMP URL, each at most 127 characters, handed out one entry at a
// time by index, both texts or neither. Entries are filled with CopyCut (core/record_fields.hpp),
// which cuts a text to a field's 127 characters.
#include <mutex>
#include <utility>

#include "core/buffer_forms.hpp"
#include "vendrel.h"

namespace vendrel {

struct IngestCache {
    static constexpr unsigned kSlots = 32;

    // Entries at and beyond the count are all zero.
    IngestServerEntry entries[kSlots] = {};
    unsigned count = 0;

    bool Full() const { return count == kSlots; }

    // Lists a completed entry; entries past the 32 slots are not stored.
    void Add(const IngestServerEntry& entry) {
        if (!Full()) entries[count++] = entry;
    }

    // Hosts have always been handed the answer's last server first and its first last, and
    // may rely on that order; the servers between keep theirs.
    void SwapFirstAndLast() {
        if (count >= 2) std::swap(entries[0], entries[count - 1]);
    }

    // Copies entry `index`: both texts when both fit, else each needed size and -6. An index
    // not below the count (any index of an empty list) and a null pointer give -2.
    int Read(unsigned index, char* name, unsigned* nameSize, char* url, unsigned* urlSize) const {
        if (!name || !nameSize || !url || !urlSize || index >= count) {
            return ResultInvalidArgument;
        }
        const IngestServerEntry& entry = entries[index];
        return WriteTwoValues(entry.name, name, nameSize, entry.url, url, urlSize);
    }
};

// The library-wide list of one service, shared by the threads: a count call keeps the list
// in place while its request runs and replaces it in one step once the answer is read (or
// empties it when the refresh fails); an entry call reads it in one step. So a reader sees
// the old list or the new one, whole, never a list half-filled nor one emptied by a refresh
// that then succeeds.
class SharedIngestList {
public:
    // One count call's refresh: Publish puts the new list in place; a refresh that ends
    // without one (a failed request, a null argument) empties the list.
    class Refresh {
    public:
        explicit Refresh(SharedIngestList& shared) : shared_(shared) {}
        ~Refresh() {
            if (!published_) shared_.Replace(IngestCache{});
        }
        Refresh(const Refresh&) = delete;
        Refresh& operator=(const Refresh&) = delete;

        void Publish(const IngestCache& list) {
            shared_.Replace(list);
            published_ = true;
        }

    private:
        SharedIngestList& shared_;
        bool published_ = false;
    };

    // As IngestCache::Read, on the list in place.
    int Read(unsigned index, char* name, unsigned* nameSize, char* url, unsigned* urlSize) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return list_.Read(index, name, nameSize, url, urlSize);
    }

private:
    void Replace(const IngestCache& list) {
        const std::lock_guard<std::mutex> lock(mutex_);
        list_ = list;
    }

    mutable std::mutex mutex_;
    IngestCache list_;
};

}  // namespace vendrel
