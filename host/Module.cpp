#include "host/Module.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace host {

std::shared_ptr<Module> Module::load(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        throw HostError("no such file: " + path);
    if (fs::is_directory(path, ec))
        throw HostError("not a module (a directory): " + path);

    // A name without a slash would be looked up on the library path instead.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    // Kept mapped until the process ends: modules that leave threads or
    // thread-local destructors behind crash when unloaded under them.
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        throw HostError("not a loadable module: " + path + (why ? std::string(" (") + why + ")" : std::string()));
    }

    const char* names[] = {"VSTPluginMain", "main"};
    for (const char* name : names) {
        dlerror();
        void* symbol = dlsym(handle, name);
        if (symbol && !dlerror()) {
            auto entry = reinterpret_cast<EntryPoint>(symbol);
            return std::shared_ptr<Module>(new Module(path, handle, entry, name));
        }
    }
    dlclose(handle);
    throw HostError("no VST 2.4 entry point (VSTPluginMain or main) in " + path);
}

Module::Module(std::string path, void* handle, EntryPoint entryPoint, std::string entryName)
    : m_path(std::move(path)), m_handle(handle), m_entry(entryPoint), m_entryName(std::move(entryName))
{
}

Module::~Module()
{
    if (m_handle)
        dlclose(m_handle);
}

} // namespace host
