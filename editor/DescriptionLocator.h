// Where the editor takes its description document from: three "BINARY"
// resource identifiers (first, main, last) and a file name, which the editor
// does not read. The product's locator is {2001, 2001, 2001, "ui.bin"}.
#pragma once

struct DescriptionLocator
{
    int firstId;
    int mainId;
    int lastId;
    const char* fileName;
};
