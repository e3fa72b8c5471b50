// The host callbacks a module makes, one line each, appended to a file and
// flushed per line so that a script reads them while the host runs:
//   begin INDEX
//   automate INDEX VALUE        (VALUE normalized)
//   end INDEX
//   NAME INDEX VALUE OPT        every other call, NAME from the interface
//                               ("idle", "sizeWindow", ...) or "opcode-N"
//
// Threads: write may be called from any thread (modules call back from their
// audio thread too); lines never mix. A module that calls back on its audio
// thread has its lines written there, which the log accepts as the price of
// seeing every call.
#pragma once

#include "host/Effect.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tool {

class CallLog
{
public:
    // Throws Failure when the file does not open for appending.
    explicit CallLog(const std::string& path);
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void write(const host::HostCall& call);

    // The line for one call, without the line end.
    static std::string format(const host::HostCall& call);

private:
    std::mutex m_lock;
    std::FILE* m_file;
};

} // namespace tool
