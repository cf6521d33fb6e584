// Driving windows as a user does, for the tests of the Windows user interface: finding a
// process's windows by class and caption, and posting keys, typed characters and clicks to
// them through the window system, so that they arrive as a user's input does (in the window's
// message queue, through its dialog manager and message filter).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win32/windows_api.h"

namespace win32_driver {

inline constexpr UINT kKeyDown = 0x0100;  // WM_KEYDOWN (the framework layer has the name)
inline constexpr int kIdOk = 1;
// Virtual keys whose names the framework layer has.
inline constexpr WPARAM kVkReturn = 0x0D;
inline constexpr WPARAM kVkEscape = 0x1B;
inline constexpr WPARAM kVkF8 = 0x77;
inline constexpr const char* kMessageCaption = "法人税のヴァルド（減価償却）";
inline constexpr const char* kConditionsCaption = "法人税（減価償却） - 集計条件";

inline std::wstring Wide(std::string_view utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

inline std::string Utf8(std::wstring_view wide) {
    std::string utf8(wide.size() * 4 + 1, '\0');
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n));
    return utf8;
}

// The window's text; asked of the window itself (GetWindowText gives another process's edit
// control as empty).
inline std::string Text(HWND window) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                          5000, &copied);
    return Utf8(text);
}

// A shown (and, unless any_state, enabled) top-level window of the process of the class with
// caption; null when none. Tests of other processes may show windows of the same caption at
// the same time.
inline HWND FindWindowOf(DWORD process, const wchar_t* window_class, const std::wstring& caption,
                         bool any_state = false) {
    for (HWND window = ::FindWindowExW(nullptr, nullptr, window_class, caption.c_str());
         window != nullptr;
         window = ::FindWindowExW(nullptr, window, window_class, caption.c_str())) {
        DWORD owner_process = 0;
        ::GetWindowThreadProcessId(window, &owner_process);
        if (owner_process == process && ::IsWindowVisible(window) &&
            (any_state || ::IsWindowEnabled(window))) {
            return window;
        }
    }
    return nullptr;
}

// The process's dialog (class #32770) with caption, waited for; null after 10 seconds.
inline HWND WaitForDialog(DWORD process, std::string_view caption) {
    const std::wstring wide = Wide(caption);
    for (int i = 0; i < 1000; ++i) {
        if (HWND window = FindWindowOf(process, L"#32770", wide)) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// The edit of the save-file dialog's file name box (its control 1148, a combo box).
inline HWND FileNameEdit(HWND save) {
    struct Search {
        HWND edit = nullptr;
    } search;
    ::EnumChildWindows(
        save,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(child, name, 16);
            if (std::wstring_view(name) == L"Edit" && ::GetDlgCtrlID(child) == 1148) {
                reinterpret_cast<Search*>(data)->edit = child;
                return 0;
            }
            return 1;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.edit;
}

inline void PressKey(HWND target, WPARAM key) {
    ::PostMessageW(target, kKeyDown, key, 1);
    ::PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Replaces the edit's text by typing utf8 into it.
inline void Type(HWND edit, std::string_view utf8) {
    ::PostMessageW(edit, EM_SETSEL, 0, -1);
    for (const wchar_t c : Wide(utf8)) {
        ::PostMessageW(edit, WM_CHAR, c, 1);
    }
}

inline void Click(HWND button) {
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// Waits until the posted input has been handled by the window's thread.
inline void Settle(HWND window) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
}

// What a message box showed.
struct SeenBox {
    std::string caption;
    std::string text;
    HWND owner = nullptr;
    HWND root_owner = nullptr;  // the end of the box's chain of owners
};

// Answers the process's next message box (caption kMessageCaption) with the button id
// (IDOK, IDYES, IDNO) and waits until it has closed; an empty caption when none appeared
// within 10 seconds.
inline SeenBox AnswerMessageBox(DWORD process, int button) {
    SeenBox seen;
    HWND box = WaitForDialog(process, kMessageCaption);
    if (box == nullptr) {
        return seen;
    }
    seen.caption = Text(box);
    seen.owner = ::GetWindow(box, GW_OWNER);
    seen.root_owner = ::GetAncestor(box, GA_ROOTOWNER);
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t name[32] = {};
            ::GetClassNameW(child, name, 32);
            if (std::wstring_view(name) == L"Static" && ::GetWindowTextLengthW(child) > 0) {
                reinterpret_cast<SeenBox*>(data)->text += Text(child);
            }
            return 1;
        },
        reinterpret_cast<LPARAM>(&seen));
    ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    for (int i = 0; i < 1000 && ::IsWindow(box); ++i) {  // gone before the next is looked for
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

// Writes the screen as a 24-bit BMP file.
inline bool SaveScreen(const std::string& path) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD image = row * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image;
    bool written = false;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                  std::fwrite(bits, 1, image, out) == image;
        written = std::fclose(out) == 0 && written;
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return written;
}

}  // namespace win32_driver
