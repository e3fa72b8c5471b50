// What the editor's program chooser reads of its plug-in beyond the host
// interface: the names of every program. Hosts are not given them this way;
// what the plug-in answers hosts stays its own.
#pragma once

#include "vst/aeffect.h"

class CEditorPrograms
{
public:
    // [main thread] The name of program, cut to the host's 24 bytes; "" for
    // a program that does not exist.
    virtual void copyProgramName(char* text, vst::VstInt32 program) = 0;

protected:
    ~CEditorPrograms() = default;
};
