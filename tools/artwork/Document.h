// The description document as the artwork sees it: the controls' places and
// the parameters they show, read with the editor's own reader.
#pragma once

#include <string>
#include <vector>

#include "description/ControlRecord.h"
#include "description/ParameterRecord.h"

namespace artwork {

struct Box
{
    double x = 0, y = 0, w = 0, h = 0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool intersects(const Box& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    bool contains(const Box& o) const { return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom(); }
};

class Document
{
public:
    // Reads the file; false (with a reason in error) when it cannot be read.
    bool load(const std::string& path, std::string& error);

    const std::vector<ControlRecord>& controls() const { return controlRecords; }
    const std::vector<ParameterRecord>& parameters() const { return parameterRecords; }
    // The record of that name, or nullptr.
    const ControlRecord* find(const char* name) const;
    // The parameter a record shows, or nullptr.
    const ParameterRecord* parameterOf(const ControlRecord& record) const;

    static Box boxOf(const ControlRecord& record)
    {
        return {static_cast<double>(record.size[0]), static_cast<double>(record.size[1]),
                static_cast<double>(record.size[2]), static_cast<double>(record.size[3])};
    }

private:
    std::vector<ControlRecord> controlRecords;
    std::vector<ParameterRecord> parameterRecords;
};

} // namespace artwork
