// A host that acts on the editor the first time it hears one callback of
// the module (it closes the editor, or closes and opens it again), and
// counts the edits it hears begin and end meanwhile. Shared by the editor
// tests of both systems.
#pragma once

#include <functional>

#include "host/Effect.h"

namespace hosttest {

struct ClosingHost
{
    // From now on effect's callbacks are watched; act runs inside the
    // first `callback`.
    ClosingHost(host::Effect& watched, vst::VstInt32 callback, std::function<void()> act) : effect(watched)
    {
        effect.observeCalls([this, callback, act = std::move(act)](const host::HostCall& call) {
            begins += call.opcode == vst::audioMasterBeginEdit;
            ends += call.opcode == vst::audioMasterEndEdit;
            if (acted || call.opcode != callback)
                return;
            acted = true;
            act();
        });
    }
    ~ClosingHost() { effect.observeCalls(nullptr); }
    ClosingHost(const ClosingHost&) = delete;
    ClosingHost& operator=(const ClosingHost&) = delete;

    host::Effect& effect;
    bool acted = false;
    int begins = 0;
    int ends = 0;
};

} // namespace hosttest
