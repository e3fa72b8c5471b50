// A VST 2.4 module loaded from a file: the shared object and its entry point.
#pragma once

#include "vst/aeffect.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace host {

// Every failure to load or create an effect; the message is meant for the user.
class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Owns the dlopen handle. Effects keep a shared pointer to their module so that
// the code they run stays mapped until the last one is closed.
class Module
{
public:
    using EntryPoint = vst::AEffect* (*)(vst::audioMasterCallback);

    // Opens the file and finds "VSTPluginMain", else the older "main". Throws
    // HostError for a missing file, a file that is not a loadable module and a
    // module without either entry point.
    static std::shared_ptr<Module> load(const std::string& path);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& entryName() const { return m_entryName; }
    EntryPoint entry() const { return m_entry; }

private:
    Module(std::string path, void* handle, EntryPoint entryPoint, std::string entryName);

    std::string m_path;
    void* m_handle;
    EntryPoint m_entry;
    std::string m_entryName;
};

} // namespace host
