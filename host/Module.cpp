#include "host/Module.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

#ifdef _WIN32
std::wstring widePath(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string lastErrorText()
{
    return "error " + std::to_string(GetLastError());
}

void* openModule(const std::string& path, std::string& why)
{
    // The module's own folder is searched for what it loads, as hosts do.
    HMODULE handle = LoadLibraryExW(widePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        why = lastErrorText();
        return nullptr;
    }
    // Pinned until the process ends, as on Linux: modules that leave threads
    // or libraries (GDI+) running crash when unloaded under them.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(handle), &pinned);
    return handle;
}

void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeModule(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openModule(const std::string& path, std::string& why)
{
    // A name without a slash would be looked up on the library path instead.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    // Kept mapped until the process ends: modules that leave threads or
    // thread-local destructors behind crash when unloaded under them.
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* text = dlerror();
        why = text ? text : "";
    }
    return handle;
}

void* findSymbol(void* handle, const char* name)
{
    dlerror();
    void* symbol = dlsym(handle, name);
    return dlerror() ? nullptr : symbol;
}

void closeModule(void* handle)
{
    dlclose(handle);
}
#endif

} // namespace

std::shared_ptr<Module> Module::load(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        throw HostError("no such file: " + path);
    if (fs::is_directory(path, ec))
        throw HostError("not a module (a directory): " + path);

    std::string why;
    void* handle = openModule(path, why);
    if (!handle)
        throw HostError("not a loadable module: " + path + (why.empty() ? std::string() : " (" + why + ")"));

    const char* names[] = {"VSTPluginMain", "main"};
    for (const char* name : names) {
        if (void* symbol = findSymbol(handle, name)) {
            auto entry = reinterpret_cast<EntryPoint>(symbol);
            return std::shared_ptr<Module>(new Module(path, handle, entry, name));
        }
    }
    closeModule(handle);
    throw HostError("no VST 2.4 entry point (VSTPluginMain or main) in " + path);
}

Module::Module(std::string path, void* handle, EntryPoint entry, std::string entryName)
    : m_path(std::move(path)), m_handle(handle), m_entry(entry), m_entryName(std::move(entryName))
{
}

Module::~Module()
{
    if (m_handle)
        closeModule(m_handle);
}

} // namespace host
