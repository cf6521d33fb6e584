// The document skeleton: declaration, REPORT root, SYSTEM and BASIC blocks and the DATA
// element around the forms; the control record, the support file and the messages.
#include "xmlout/kavhjn_g_xml.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "platform/files.h"
#include "platform/fullwidth.h"
#include "platform/text.h"
#include "xmlout/element_writer.h"
#include "xmlout/resources.h"

namespace {

using hostlib::kCaption;
using hostlib::kMsgNoMemory;
constexpr const char* kKanriReadFailed = "管理ﾌｧｲﾙの読み込みに失敗しました。";
// The declaration names Shift_JIS, so text of the program's own goes through Sjis before it is
// written as element text.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";
constexpr const char* kSupportFile = "SUPPORT.INF";
constexpr const char* kOutputFailed = "出力ﾌｧｲﾙを書き込めませんでした。";
constexpr const char* kTargetIsDatabase = "会計ﾃﾞｰﾀﾍﾞｰｽのﾌｧｲﾙには出力できません。";

constexpr std::size_t kCompanyNameBytes = 32;    // KOMONSAKINAME's limit
constexpr std::size_t kSupportValueBytes = 255;  // longest support-file value kept

// CP932 of a program text; the program's own texts are all representable.
std::string Sjis(std::string_view utf8) {
    // Text that has no CP932 form becomes empty text instead of an error.
    return platform::Utf8ToCp932(utf8).value_or("");
}

// Gives eight digits with zero padding, the form the fiscal period elements take: 2019, 4, 1
// becomes "20190401". The parts are not checked as a calendar date.
std::string Date(std::int16_t year, std::int16_t month, std::int16_t day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

}  // namespace

CKavHjn_G_XML::CKavHjn_G_XML(platform::Hwnd parent) : parent_wnd(parent) {}

CKavHjn_G_XML::~CKavHjn_G_XML() {
    // The output object refers to out_file: it goes first (an unfinished document is
    // discarded with its temporary file).
    xml_edit.reset();
}

std::unique_ptr<CXMLEdit> CKavHjn_G_XML::MakeXmlEdit() {
    // The nothrow form gives null when the object cannot be allocated, which WriteXml turns into
    // the out-of-memory message and a result of 0.
    return std::unique_ptr<CXMLEdit>(new (std::nothrow) CXMLEdit());
}

void CKavHjn_G_XML::ShowMessage(std::string_view text, platform::MbStyle style) const {
    platform::MessageBox(parent_wnd, text, kCaption, style);
}

// Returns 1 only when the whole document was written and Finish succeeded, otherwise 0. The
// control record stays in kanri after a run, so a later call on the same object does not read it
// again; the output object is made anew for each document and released before the return.
int CKavHjn_G_XML::WriteXml(const std::string& out_path, short function_no,
                            schedules::ScheduleLists& lists) {
    if (!kanri) {
        kanri.reset(new (std::nothrow) S_KANRI{});
        if (!kanri) {
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return 0;
        }
        // With no database object the result is kJetNotOpen, so it takes the same path as a failed
        // read.
        const short read = g_jet_access != nullptr ? g_jet_access->ReadKanri(kanri.get())
                                                   : static_cast<short>(kJetNotOpen);
        if (read != kJetOk) {
            // A record that was not filled must not stay behind: the test at the top would take it
            // for a loaded one on the next call.
            kanri.reset();
            ShowMessage(kKanriReadFailed, platform::kMbOkExclamation);
            return 0;
        }
    }
    if (!xml_edit) {
        xml_edit = MakeXmlEdit();
        if (!xml_edit) {
            kanri.reset();
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return 0;
        }
    }

    output_failed_ = false;
    // Replacing the accounting database being read would lose every data set in it: such a
    // target is refused like any target that cannot be written.
    if (g_jet_access != nullptr && platform::SameFile(out_path, g_jet_access->OpenDatabasePath())) {
        xml_edit.reset();
        ReportOutputFailure(out_path, kTargetIsDatabase);
        return 0;
    }
    const int written = WriteDocument(out_path, function_no, lists);
    if (written == 0) {
        xml_edit->Cancel();  // whatever was written is discarded, an old file kept
    }
    // The document replaces the target only here; a commit that fails is a failed run.
    const int finished = xml_edit->Finish();
    // The result is copied out before the reset destroys the object that holds it. It decides only
    // about the message: a document that failed while the file result is good returns 0 without
    // one from here.
    const platform::FileResult file = xml_edit->file_result();
    xml_edit.reset();
    if (!file) {
        ReportOutputFailure(out_path, OutputFileReason(file));
    }
    return written != 0 && finished != 0 ? 1 : 0;
}

void CKavHjn_G_XML::ReportOutputFailure(const std::string& path, const std::string& reason) {
    // The flag tells an output failure from the other ways WriteXml returns 0, such as a control
    // record that could not be read.
    output_failed_ = true;
    ShowMessage(std::string(kOutputFailed) + "\n" + platform::NativeToUtf8(path) + "\n" + reason,
                platform::kMbOkExclamation);
}

int CKavHjn_G_XML::WriteDocument(const std::string& out_path, short function_no,
                                 schedules::ScheduleLists& lists) {
    // Init returns 0 for success, the reverse of the write calls below.
    if (xml_edit->Init(&out_file, out_path.c_str()) != 0) {
        return 0;
    }
    const xmlout::ElementWriter out(*xml_edit, work);
    // The && chain fixes the element order and stops at the first failed write, so nothing later
    // is written and open elements stay unclosed; WriteXml then cancels the document. Each Close
    // has to repeat the name and level of its Open: REPORT at 0, its three blocks at 1, their
    // leaves at 2.
    const bool ok = xml_edit->FileWrite(kDeclaration) != 0 && out.Open("REPORT", 0) &&
                    out.Open("SYSTEM", 1) && WriteSystemBlock(function_no) != 0 &&
                    out.Close("SYSTEM", 1) && out.Open("BASIC", 1) && WriteBasicBlock() != 0 &&
                    out.Close("BASIC", 1) && out.Open("DATA", 1) && WriteData(lists) == 1 &&
                    out.Close("DATA", 1) && out.Close("REPORT", 0);
    return ok ? 1 : 0;
}

int CKavHjn_G_XML::WriteSystemBlock(short function_no) {
    const xmlout::ElementWriter out(*xml_edit, work);
    char function_text[16];
    std::snprintf(function_text, sizeof function_text, "%d", function_no);
    // An empty answer covers a missing support file, a missing marker and an empty value alike;
    // the built-in name, and below it the built-in version, then stands in.
    std::string program_name = GetSupportInfo(0);
    if (program_name.empty()) {
        program_name = Sjis("ヨルミナ１２");
    }
    std::string program_version = GetSupportInfo(1);
    if (program_version.empty()) {
        program_version = "12.00.00";
    }
    const bool ok =
        out.Leaf("GYOUMUPREFIX", xmlout::LoadString(xmlout::kIdsGyoumuPrefix), 2) &&
        out.Leaf("VERSION", xmlout::LoadString(xmlout::kIdsInterfaceVersion), 2) &&
        out.Leaf("FUNCTIONID", function_text, 2) &&
        out.Leaf("CONNECTEDPROGRAMVER", xmlout::LoadString(xmlout::kIdsConnectedVersion), 2) &&
        out.Leaf("PROGRAMNAME", program_name, 2) && out.Leaf("PROGRAMVER", program_version, 2);
    return ok ? 1 : 0;
}

// Needs the control record in kanri, which WriteXml has loaded before any document is started.
int CKavHjn_G_XML::WriteBasicBlock() {
    const xmlout::ElementWriter out(*xml_edit, work);
    // The full-width name is cut to 32 bytes, never inside a double-byte character.
    const std::string full_width = platform::ToFullWidth(platform::FieldText(kanri->company_name));
    // The view points into full_width, which therefore has to be a named variable that outlives
    // the Leaf call. A name of 20 double-byte characters takes 40 bytes and is cut to the first 16
    // characters.
    const std::string_view company = platform::SjisPrefix(full_width, kCompanyNameBytes);
    const bool ok =
        out.Leaf("KOMONSAKINAME", company, 2) &&
        out.Leaf("JIGYOUNENDOFROM",
                 Date(kanri->period_start_year, kanri->period_start_month, kanri->period_start_day),
                 2) &&
        out.Leaf("JIGYOUNENDOTO",
                 Date(kanri->period_end_year, kanri->period_end_month, kanri->period_end_day), 2);
    return ok ? 1 : 0;
}

// Returns the text that follows a marker in the support file: the product name for 0, the product
// version for any other number. The file is read on the first call and the prepared text kept in
// support_text, so even a missing file is looked for only once.
std::string CKavHjn_G_XML::GetSupportInfo(int m) {
    if (!support_text) {
        platform::GlobalBlock block(kSupportTextSize);
        if (!block || block.Lock() == nullptr) {
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return {};  // the next call tries again
        }
        auto* bytes = static_cast<unsigned char*>(block.address());
        // The filler is neither NUL, CR nor Ctrl-Z, so the bytes after the file's text never end a
        // value and match no marker; support_length marks where the real text stops.
        std::memset(bytes, 0xFF, kSupportTextSize);
        support_length = 0;
        if (const auto file = platform::ReadFile(kSupportFile, kSupportTextSize)) {
            // The length is held to the block's size, so the copy cannot run past it.
            support_length = std::min(file->size(), kSupportTextSize);
            std::memcpy(bytes, file->data(), support_length);
        }
        // CR LF pairs and Ctrl-Z end a value.
        for (std::size_t i = 0; i < kSupportTextSize; ++i) {
            // Only the pair ends a value; a lone CR or LF stays part of it. The index test keeps
            // the look-ahead inside the block when CR is its last byte.
            if (bytes[i] == '\r' && i + 1 < kSupportTextSize && bytes[i + 1] == '\n') {
                bytes[i] = '\0';
                bytes[i + 1] = '\0';
                ++i;
            } else if (bytes[i] == 0x1A) {
                bytes[i] = '\0';
            }
        }
        support_text = std::move(block);
    }
    const std::string marker = Sjis(m == 0 ? "[=製品名=]" : "[=製品ﾊﾞｰｼﾞｮﾝ=]");
    const std::string_view text(static_cast<const char*>(support_text.address()), kSupportTextSize);
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t start = at + marker.size();
    // A value ends at the first NUL or, when none follows, at the end of the file's text, since
    // npos is larger than any length. For a file holding "[=製品名=]ABC" and CR LF, the marker takes
    // 10 bytes, start is 10, the NUL is at 13, and the value is the three bytes "ABC".
    const std::size_t end = std::min(text.find('\0', start), support_length);
    // A marker with nothing after it gives empty text; the test also keeps end - start from
    // wrapping around, both being unsigned.
    if (start >= end) {
        return {};
    }
    return std::string(platform::SjisPrefix(text.substr(start, end - start), kSupportValueBytes));
}
