// The schedule line list: an ordered, growable array of one fixed-size record kind, records
// held by value (the framework's growable array as the aggregator and the writer use it).
//
// Errors: a position outside 0 to count - 1 is a programming error; it stops the program
// with a message naming the position and the count, in release builds too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Reports a list position outside the list and ends the process.
[[noreturn]] void ListPositionError(const char* operation, std::ptrdiff_t position,
                                    std::size_t count);

template <typename Record>
class RecordArray {
    static_assert(std::is_trivially_copyable_v<Record>, "records are plain byte images");

public:
    std::size_t GetCount() const { return records_.size(); }
    bool IsEmpty() const { return records_.empty(); }

    // Appends a copy of the record; returns its position.
    std::size_t Add(const Record& record) {
        records_.push_back(record);
        return records_.size() - 1;
    }

    // Inserts before the record at position (position == count appends).
    void InsertAt(std::size_t position, const Record& record) {
        if (position > records_.size()) {
            ListPositionError("InsertAt", static_cast<std::ptrdiff_t>(position), records_.size());
        }
        // Append and rotate into place (vector::insert trips a false g++ 12 overflow warning).
        records_.push_back(record);
        std::rotate(records_.begin() + static_cast<std::ptrdiff_t>(position), records_.end() - 1,
                    records_.end());
    }

    const Record& GetAt(std::size_t position) const {
        Check("GetAt", position);
        return records_[position];
    }

    // Replaces the record at position.
    void SetAt(std::size_t position, const Record& record) {
        Check("SetAt", position);
        records_[position] = record;
    }

    void RemoveAt(std::size_t position) {
        Check("RemoveAt", position);
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position));
    }

    void RemoveAll() {
        records_.clear();
        records_.shrink_to_fit();
    }

    // Makes room for n records without changing the contents.
    void Reserve(std::size_t n) { records_.reserve(n); }

    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

private:
    void Check(const char* operation, std::size_t position) const {
        if (position >= records_.size()) {
            ListPositionError(operation, static_cast<std::ptrdiff_t>(position), records_.size());
        }
    }

    std::vector<Record> records_;
};

}  // namespace platform
