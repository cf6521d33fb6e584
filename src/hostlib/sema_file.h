// The semaphore object of the data-set selection step. The bookkeeping family guards a data
// set that one program works on against changes by another; this program only reads the
// database, so here the object guards nothing and releases nothing: it keeps the key of the
// data set last chosen through the member-selection dialog, for that dialog and for tests.
// The application makes it before the selection and deletes it only when the selection is
// cancelled; otherwise it lives until the process ends.
#pragma once

#include <string>
#include <string_view>

class CSemaFile {
public:
    CSemaFile() = default;

    // Records the data set now in use (its data_id); an empty key clears it.
    void SetDataId(std::string_view data_id) { data_id_ = std::string(data_id); }
    // The data set last recorded; empty when none.
    const std::string& DataId() const { return data_id_; }

private:
    std::string data_id_;
};
