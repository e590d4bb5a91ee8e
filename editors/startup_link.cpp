// The Startup folder's shortcut to Kivo, read and written through the
// shell's link interface. Nothing else is written: no registry value.
#include "editors/startup_link.h"
#include "settings/names.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

const WCHAR STARTUP_LINK_NAME[] = L"Kivo.lnk";

std::wstring StartupFolder()
{
    WCHAR path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_STARTUP, NULL, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

std::wstring OwnProgram()
{
    WCHAR path[MAX_PATH * 4] = L"";
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH * 4);
    return n && n < MAX_PATH * 4 ? path : std::wstring();
}

std::wstring CurrentFolder()
{
    WCHAR path[MAX_PATH * 4] = L"";
    DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, path);
    return n && n < MAX_PATH * 4 ? path : std::wstring();
}

// A path as the file system matches it: whole, without regard to case, and
// without a trailing backslash (a drive root keeps its own).
static std::wstring PathKey(const std::wstring &path)
{
    WCHAR full[MAX_PATH * 4];
    DWORD n = path.empty() ? 0 : GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, NULL);
    std::wstring key = n && n < MAX_PATH * 4 ? full : path;
    if (key.size() > 3 && key.back() == L'\\')
        key.pop_back();
    return Folded(key);
}

// The shell's link object, with COM started on this thread for as long as it lives.
class ShellLink {
public:
    ShellLink()
    {
        com_ = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link_)))
            link_->QueryInterface(IID_IPersistFile, (void **)&file_);
    }
    ~ShellLink()
    {
        if (file_)
            file_->Release();
        if (link_)
            link_->Release();
        if (SUCCEEDED(com_))
            CoUninitialize();
    }
    IShellLinkW *link() const { return file_ ? link_ : NULL; }
    IPersistFile *file() const { return file_; }

private:
    HRESULT com_;
    IShellLinkW *link_ = NULL;
    IPersistFile *file_ = NULL;
};

// Whether the shortcut at path starts program in in.
static bool StartsProgram(const ShellLink &shell, const std::wstring &path, const std::wstring &programKey,
                          const std::wstring &inKey)
{
    if (!shell.link() || FAILED(shell.file()->Load(path.c_str(), STGM_READ)))
        return false;
    WCHAR target[MAX_PATH * 2] = L"", folder[MAX_PATH * 2] = L"";
    if (FAILED(shell.link()->GetPath(target, MAX_PATH * 2, NULL, 0)) ||
        FAILED(shell.link()->GetWorkingDirectory(folder, MAX_PATH * 2)))
        return false;
    return target[0] && PathKey(target) == programKey && PathKey(folder) == inKey;
}

std::vector<std::wstring> LinksStarting(const std::wstring &folder, const std::wstring &program,
                                        const std::wstring &in)
{
    std::vector<std::wstring> links;
    if (folder.empty())
        return links;
    ShellLink shell;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.lnk").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return links;
    std::wstring programKey = PathKey(program), inKey = PathKey(in);
    do {
        std::wstring path = folder + L"\\" + found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && StartsProgram(shell, path, programKey, inKey))
            links.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return links;
}

// The shortcut's name: Kivo.lnk unless one of that name starts something
// else (another folder's Kivo, or another program); never one that exists.
static std::wstring FreeLinkPath(const ShellLink &shell, const std::wstring &folder, const std::wstring &programKey,
                                 const std::wstring &inKey)
{
    for (int n = 1;; n++) {
        std::wstring name = n == 1 ? std::wstring(STARTUP_LINK_NAME) : L"Kivo (" + std::to_wstring(n) + L").lnk";
        std::wstring path = folder + L"\\" + name;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES || StartsProgram(shell, path, programKey, inKey))
            return path;
    }
}

static DWORD ErrorOf(HRESULT result)
{
    if (HRESULT_FACILITY(result) == FACILITY_WIN32)
        return HRESULT_CODE(result);
    return (DWORD)result;
}

DWORD MakeStartupLink(const std::wstring &folder, const std::wstring &program, const std::wstring &in,
                      std::wstring *made)
{
    if (folder.empty() || program.empty())
        return ERROR_PATH_NOT_FOUND;
    ShellLink reader;
    std::wstring path = FreeLinkPath(reader, folder, PathKey(program), PathKey(in));
    // A fresh link: one that loaded another shortcut would keep its arguments.
    ShellLink shell;
    IShellLinkW *link = shell.link();
    if (!link)
        return ERROR_NOT_SUPPORTED;
    HRESULT result = link->SetPath(program.c_str());
    if (SUCCEEDED(result))
        result = link->SetWorkingDirectory(in.c_str());
    if (SUCCEEDED(result))
        result = link->SetIconLocation(program.c_str(), 0);
    if (SUCCEEDED(result))
        result = shell.file()->Save(path.c_str(), TRUE);
    if (FAILED(result))
        return ErrorOf(result);
    if (made)
        *made = path;
    return 0;
}

DWORD RemoveLinks(const std::vector<std::wstring> &links, std::wstring *failed)
{
    for (const std::wstring &link : links) {
        if (!DeleteFileW(link.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            DWORD error = GetLastError();
            if (failed)
                *failed = link;
            return error;
        }
    }
    return 0;
}
