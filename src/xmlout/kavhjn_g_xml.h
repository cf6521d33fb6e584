// The interchange writer of one run: turns the aggregator's schedule line lists into
// one Shift_JIS XML file for the corporate-tax product (declaration, REPORT root, SYSTEM and
// BASIC blocks, DATA with one form per schedule that has content).
//
// The document goes through CXMLEdit into a temporary file beside the target, which replaces
// the target only when the whole document has been written: a failed run leaves no file and
// an old file exactly as it was. The rendering and the escaping are CXMLEdit's
// (docs/xml-format.md).
// Errors: a memory shortage or an unreadable control record shows one message box and gives
// 0; a failing output call gives 0 without a message (the caller reports the stopped run), as
// does a target that is the open accounting database file (it is never replaced).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hostlib/records.h"
#include "hostlib/xml_edit.h"
#include "platform/global_memory.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/window.h"
#include "schedules/schedule_lists.h"

class CKavHjn_G_XML {
public:
    // Size of the support-file text buffer: the bytes of SUPPORT.INF that are read.
    static constexpr std::size_t kSupportTextSize = 30000;

    explicit CKavHjn_G_XML(platform::Hwnd parent);
    virtual ~CKavHjn_G_XML();
    CKavHjn_G_XML(const CKavHjn_G_XML&) = delete;
    CKavHjn_G_XML& operator=(const CKavHjn_G_XML&) = delete;

    // Writes the whole document to out_path. 1 = written and finished; 0 otherwise (the old
    // file at out_path, if any, is then left as it was). A file that cannot be written is
    // reported with a message naming it and the reason (output_failed). The lists are read, not
    // kept; the lump-sum totals' month count is cleared when their cost total is zero or empty
    // (no cost prints no months).
    int WriteXml(const std::string& out_path, short function_no, schedules::ScheduleLists& lists);

    // Whether the last WriteXml failed because the output file could not be written (its
    // message shown): the target refused, or creating, writing or replacing it failed.
    bool output_failed() const { return output_failed_; }

    // The forms of the DATA element in the order of schedules::kSchedules, each only when its
    // lists hold something, stopping at the first that cannot be written: 1 = all written, 0
    // as soon as an output call failed (the elements opened are left open).
    int WriteData(schedules::ScheduleLists& lists);

    // The value of support-file marker m (0 = product name, 1 = product version) as CP932
    // bytes, at most 255 bytes and never ending inside a character; empty when the file or
    // the marker is missing or the value is empty. SUPPORT.INF is read from the current
    // directory on the first call and kept.
    std::string GetSupportInfo(int m);

    // A modal message box owned by the parent window, with the program's caption. text is
    // UTF-8.
    void ShowMessage(std::string_view text, platform::MbStyle style) const;

protected:
    // Makes the output object of one document; null when it cannot be had. A test replaces
    // it with one that fails where it wants.
    virtual std::unique_ptr<CXMLEdit> MakeXmlEdit();

private:
    int WriteDocument(const std::string& out_path, short function_no,
                      schedules::ScheduleLists& lists);
    // Shows that the file at path could not be written, and why; marks the output failed.
    void ReportOutputFailure(const std::string& path, const std::string& reason);
    int WriteSystemBlock(short function_no);
    int WriteBasicBlock();

    std::unique_ptr<CXMLEdit> xml_edit;  // the document's output object, only inside WriteXml
    platform::Hwnd parent_wnd;
    platform::OutputFile out_file;
    std::unique_ptr<S_KANRI> kanri;      // the control record, read once
    platform::GlobalBlock support_text;  // SUPPORT.INF's bytes, locked while held
    std::size_t support_length = 0;      // bytes of the file's data in support_text
    char work[128] = {};                 // the scratch buffer the output calls take
    bool output_failed_ = false;
};
