// File and folder utilities of the common library: where the management database and the
// user's folders are, and small path helpers. Paths are native (UTF-8, '/'), in caller
// buffers of `size` bytes including the NUL.
//
// Errors: every operation returns 1 on success and 0 on failure (unknown id or kind, a folder
// that is not there, a path that does not fit the buffer, which is then left unchanged).
#pragma once

class CUtyFile {
public:
    // File 1 is the management (accounting) database; kinds 4 and 8 (the per-user and the
    // per-machine place of the host system) both give the configured database path.
    // size is the Windows buffer's size, in CP932 bytes: the path must fit it as that buffer
    // would hold it; buffer holds platform::NativeBufferSize(size) bytes.
    int GetFilePath(int file_id, char* buffer, int size, int kind) const;

    // Folder 5 is the user's documents folder as the desktop reports it
    // (platform::DocumentsDirectory); ends in a separator. 0 when there is none.
    int GetSpecialFolderPath(int folder_id, char* buffer, int size) const;

    // Folder kind 2 is the library's own data folder: $XDG_DATA_HOME/Vorlane/, by default
    // ~/.local/share/Vorlane/; ends in a separator (it need not exist yet).
    int GetSpFolderPath(int kind, char* buffer, int size) const;

    // Makes the path end in a separator; 1 when it now does, 0 when it cannot (no room).
    int AddBackSlash(char* buffer, int size) const;

    // 1 when the folder exists.
    int CheckFolderExist(const char* folder) const;

    // Creates the folder and its missing parents; 1 when it exists afterwards.
    int CreateFolder(const char* folder, int reserved1, void* reserved2, int reserved3) const;
};
