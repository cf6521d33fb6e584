/*
 * Shows the data sets in a modal list and returns the index of the row taken, or a cancellation.
 * Run builds the dialog template, creates the dialog with the object's own address as its
 * parameter, and leaves the waiting to RunModal. Proc ties the window to the object and passes
 * later messages to Handle, where OK and a double click both go through Choose. The outcome is
 * written to answer_ before done_ is set. A list row's number is also its index in the request's
 * rows, so sorting the list would need a mapping back.
 */
#include "platform/win32/select_dialog.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/modal_dialog.h"
#include "platform/win32/wide_text.h"

#include <commctrl.h>

namespace platform::win32 {
namespace {

constexpr int kIdList = 100;

// The data-set list: one row per data set, the preset one selected; OK (or Enter, or a
// double click) takes the selected row.
class SelectDialog {
public:
    explicit SelectDialog(const SelectRequest& request) : request_(request) {}

    SelectAnswer Run() {
        TemplateBuilder dialog(kDialogStyle | DS_CENTER, 3, 320, 170, request_.caption, 9,
                               "ＭＳ ゴシック");
        // LVS_SINGLESEL keeps the selection to one row, which Choose relies on, and
        // LVS_SHOWSELALWAYS keeps that row marked while a button has the focus.
        dialog.Item(kStyleTabStop | kStyleBorder | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                    7, 7, 306, 134, kIdList, WC_LISTVIEWA, "");
        dialog.Item(kStyleTabStop | BS_DEFPUSHBUTTON, 190, 149, 60, 14, kIdOk, kClassButton, "OK");
        dialog.Item(kStyleTabStop | BS_PUSHBUTTON, 253, 149, 60, 14, kIdCancel, kClassButton,
                    "キャンセル");
        HWND owner = OwnerWindow(request_.owner);
        HWND window = MakeDialog(dialog, owner, &SelectDialog::Proc, this);
        if (window == nullptr) {
            throw std::runtime_error("the selection dialog could not be made (error " +
                                     std::to_string(::GetLastError()) + ")");
        }
        RunModal(window, owner, done_, [](const MSG&) { return false; });
        return answer_;
    }

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kInitDialog) {
            ::SetWindowLongPtrW(window, DWLP_USER, lparam);
            // The pointer is stored before Init runs, because filling the list sends notifications
            // back through Proc.
            reinterpret_cast<SelectDialog*>(lparam)->Init(window);
            return 0;  // the list has the focus
        }
        // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer yet and are left
        // to the dialog's default handling.
        auto* self = reinterpret_cast<SelectDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
        return self != nullptr ? self->Handle(window, message, wparam, lparam) : kNotHandled;
    }

    void Init(HWND window) {
        HWND list = ::GetDlgItem(window, kIdList);
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                       LVS_EX_FULLROWSELECT);
        std::vector<std::pair<const char*, int>> columns = {
            {"データID", 70}, {"事業所名", 200}, {"会計期間", 170}};
        // The name column gives up the 70 that the extra column takes: 70 + 200 + 170 and 70 + 130
        // + 170 + 70 both make 440.
        if (request_.show_member_code) {
            columns[1].second = 130;
            columns.push_back({"組合員コード", 70});
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A writable copy, since pszText is not const; it has to last only until SendMessageW
            // returns.
            std::wstring title = Wide(columns[i].first);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = columns[i].second;
            column.pszText = title.data();
            ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        for (std::size_t row = 0; row < request_.rows.size(); ++row) {
            const SelectRow& data = request_.rows[row];
            // In the same order as columns. With three columns the loop stops before the member
            // code.
            const std::string* cells[] = {&data.data_id, &data.company_name, &data.period,
                                          &data.member_code};
            // Column 0 must come first, because it inserts the row and the others only set texts
            // on it. Row 2 with three columns takes one insert at item 2, then sets subitems 1 and
            // 2.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::wstring text = Wide(*cells[i]);
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = static_cast<int>(row);
                item.iSubItem = static_cast<int>(i);
                item.pszText = text.data();
                ::SendMessageW(list, i == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                               reinterpret_cast<LPARAM>(&item));
            }
        }
        const int count = static_cast<int>(request_.rows.size());
        // An index outside the list falls back to the first row: with 5 rows, both -1 and 5 give
        // 0. For an empty list the result is 0 too, but the check on count keeps it from being
        // used.
        const int preset = request_.preset >= 0 && request_.preset < count ? request_.preset : 0;
        if (count > 0) {
            LVITEMW state{};
            // The focus moves along with the selection, so that the arrow keys start from the
            // preset row.
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;  // the preset row, else the first
            ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(preset),
                           reinterpret_cast<LPARAM>(&state));
            ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(preset), 0);
        }
        ::SetFocus(list);
    }

    INT_PTR Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_COMMAND && LOWORD(wparam) == kIdOk) {
            Choose(window);
            return kHandled;
        }
        if (message == WM_COMMAND && LOWORD(wparam) == kIdCancel) {
            answer_ = {SelectAnswer::Kind::Cancelled, -1};
            done_ = true;
            return kHandled;
        }
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMHDR*>(lparam);
            // The sender and code are checked before the cast, as other notifications carry other
            // structures. A double click on the empty part of the list reports item -1 and is
            // passed over.
            if (notice->idFrom == kIdList && notice->code == NM_DBLCLK &&
                reinterpret_cast<const NMITEMACTIVATE*>(lparam)->iItem >= 0) {
                Choose(window);
                return kHandled;
            }
        }
        return kNotHandled;
    }

    // Ends with the selected row; with none selected the dialog stays open.
    void Choose(HWND window) {
        // Starting from -1 makes the search include row 0; the result is -1 when no row is
        // selected.
        const LRESULT row = ::SendMessageW(::GetDlgItem(window, kIdList), LVM_GETNEXTITEM,
                                           static_cast<WPARAM>(-1), LVNI_SELECTED);
        if (row < 0 || row >= static_cast<LRESULT>(request_.rows.size())) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
        answer_ = {SelectAnswer::Kind::Chosen, static_cast<int>(row)};
        done_ = true;
    }

    // Held by reference, so the request must outlive the object. RunSelectDialog keeps to this by
    // using a temporary that ends with the call.
    const SelectRequest& request_;
    SelectAnswer answer_;
    bool done_ = false;
};

}  // namespace

SelectAnswer RunSelectDialog(const SelectRequest& request) {
    return SelectDialog(request).Run();
}

}  // namespace platform::win32
