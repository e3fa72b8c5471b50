/*
 * Turns the measurements of rendered files into a JSON or CSV report, checks them against a
 * loudness target and words the results for the terminal. measureOf takes one render's figures and
 * totalsOf joins several; fileRow and totalsRow turn these into lists of named Fields, which
 * jsonObject and csvRow write in their own ways. writeReport builds the whole text in memory
 * before it replaces the file. The CSV columns are the names in a file's row, so fileRow has to
 * name the same fields for a failed file as for a good one.
 */
#include "tools/velmoran/Report.h"

#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Options.h"

#include <algorithm>
#include <cstdlib>

namespace tool {

namespace {

// Whether text ends in end (lower case), whatever the case of text.
bool endsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char e, char t) { return std::tolower(static_cast<unsigned char>(t)) == e; });
}

std::string signedText(double value)
{
    const std::string text = levelText(value);
    // The sign is judged by the formatted text: 3.5 gets a plus, a text that begins with a minus
    // stays as it is, and so does an infinity or a NaN.
    return std::isfinite(value) && text[0] != '-' ? "+" + text : text;
}

// One row of the report: the fields in order, each a number (NaN: unknown,
// -inf: minus infinity), a text or a flag.
struct Field
{
    // Absent and a Number holding a NaN differ in JSON alone: the first leaves the field out, the
    // second writes null. In CSV both are empty.
    enum class Kind
    {
        Number,
        Text,
        Flag,
        Absent
    } kind;
    const char* name;
    double number = 0;
    std::string text;
    bool flag = false;
};

Field number(const char* name, double v)
{
    return {Field::Kind::Number, name, v, {}, false};
}
Field textField(const char* name, std::string v)
{
    return {Field::Kind::Text, name, 0, std::move(v), false};
}
Field flagField(const char* name, bool v)
{
    return {Field::Kind::Flag, name, 0, {}, v};
}
Field absent(const char* name)
{
    return {Field::Kind::Absent, name, 0, {}, false};
}

void addLoudness(std::vector<Field>& row, const char* side, const Loudness* l)
{
    static const char* const names[2][4] = {
        {"in_integrated_lufs", "in_range_lu", "in_true_peak_dbtp", "in_sample_peak_dbfs"},
        {"out_integrated_lufs", "out_range_lu", "out_true_peak_dbtp", "out_sample_peak_dbfs"}};
    const auto& n = names[side[0] == 'o' ? 1 : 0];
    if (!l) {
        // The names are pushed even without values, so that the row keeps its full set of columns.
        for (const char* name : n)
            row.push_back(absent(name));
        return;
    }
    row.push_back(number(n[0], l->integrated));
    row.push_back(number(n[1], l->range));
    row.push_back(number(n[2], l->truePeak));
    row.push_back(number(n[3], l->samplePeak));
}

std::vector<Field> fileRow(const FileMeasure& f, bool withTarget)
{
    const bool m = f.measured;
    std::vector<Field> row{textField("kind", "file"), textField("input", f.input), textField("output", f.output),
                           flagField("ok", f.ok), f.ok ? absent("error") : textField("error", f.error)};
    row.push_back(m ? number("seconds", f.seconds) : absent("seconds"));
    row.push_back(m ? number("channels", f.channels) : absent("channels"));
    row.push_back(m ? number("sample_rate", f.sampleRate) : absent("sample_rate"));
    addLoudness(row, "in", m ? &f.in : nullptr);
    addLoudness(row, "out", m ? &f.out : nullptr);
    row.push_back(m ? number("gain_change_lu", gainChange(f.in, f.out)) : absent("gain_change_lu"));
    if (withTarget)
        row.push_back(m && f.verdict ? flagField("target_met", f.verdict->met()) : absent("target_met"));
    return row;
}

std::vector<Field> totalsRow(const std::vector<FileMeasure>& files, const ReportTotals& t, bool withTarget)
{
    int failed = 0, missed = 0;
    double seconds = 0;
    Loudness in, out;
    in.range = out.range = NAN;
    for (const FileMeasure& f : files) {
        // A failed file counts as failed only: its length and peaks stay out of the totals, and it
        // is not counted as missed as well.
        if (!f.ok) {
            ++failed;
            continue;
        }
        seconds += f.seconds;
        in.samplePeak = std::max(in.samplePeak, f.in.samplePeak);
        out.samplePeak = std::max(out.samplePeak, f.out.samplePeak);
        if (f.verdict && !f.verdict->met())
            ++missed;
    }
    in.integrated = t.albumIn;
    out.integrated = t.albumOut;
    in.truePeak = t.truePeakIn;
    out.truePeak = t.truePeakOut;
    std::vector<Field> row{
        textField("kind", "album"),
        absent("input"),
        absent("output"),
        flagField("ok", failed == 0),
        failed ? textField("error", std::to_string(failed) + " of " + std::to_string(files.size()) + " files failed")
               : absent("error"),
        number("seconds", seconds),
        absent("channels"),
        absent("sample_rate")};
    addLoudness(row, "in", &in);
    addLoudness(row, "out", &out);
    row.push_back(number("gain_change_lu", gainChange(in, out)));
    // A failed file spoils the target although it is not in missed: with three files, one failed
    // and two on target, target_missed is 0 and target_met is false.
    if (withTarget)
        row.push_back(flagField("target_met", missed == 0 && failed == 0));
    // These counts are in no file's row, so the CSV, whose columns come from fileRow, leaves them
    // out; the JSON has them.
    row.push_back(number("files", static_cast<double>(files.size())));
    row.push_back(number("failed", failed));
    if (withTarget)
        row.push_back(number("target_missed", missed));
    return row;
}

std::string numberText(double v)
{
    char text[40];
    // Whole numbers go without decimals: 48000 stays 48000, while 12.34567 becomes 12.3457.
    // jsonObject and csvRow deal with infinities and NaNs before they call this.
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    // Unsigned, so that bytes of 0x80 and above do not turn negative and pass for control
    // characters; they are copied unchanged, which leaves UTF-8 text intact.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no infinity: minus infinity (silence) is the string "-inf",
// which Python's float() reads, and a value that does not apply (the gain
// change of a silent file, the range of the totals) is null.
std::string jsonObject(const std::vector<Field>& row, const char* indent)
{
    std::string out = "{";
    // Absent fields are skipped, so the position in the row cannot tell whether a comma is due;
    // this flag does.
    bool first = true;
    for (const Field& f : row) {
        if (f.kind == Field::Kind::Absent)
            continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += std::string(indent) + "  " + jsonString(f.name) + ": ";
        switch (f.kind) {
        case Field::Kind::Number:
            out += std::isnan(f.number)   ? std::string("null")
                   : std::isinf(f.number) ? jsonString(levelText(f.number))
                                          : numberText(f.number);
            break;
        case Field::Kind::Text:
            out += jsonString(f.text);
            break;
        case Field::Kind::Flag:
            out += f.flag ? "true" : "false";
            break;
        case Field::Kind::Absent:
            break;
        }
    }
    return out + "\n" + indent + "}";
}

std::string csvField(const std::string& s)
{
    // Quotes are needed only for these characters. Inside them each quote is doubled: a,"b"
    // becomes "a,""b""".
    if (s.find_first_of(",\"\n\r") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// CSV: minus infinity as -inf (which Python's float() and pandas read),
// unknown values and absent ones as empty fields.
std::string csvRow(const std::vector<Field>& row, const std::vector<const char*>& columns)
{
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The comma is written before the lookup, so a field that is missing or absent still takes
        // its place as an empty one.
        if (i)
            out += ',';
        const auto f =
            std::find_if(row.begin(), row.end(), [&](const Field& x) { return std::string(x.name) == columns[i]; });
        if (f == row.end())
            continue;
        switch (f->kind) {
        case Field::Kind::Number:
            out += std::isnan(f->number) ? "" : std::isinf(f->number) ? levelText(f->number) : numberText(f->number);
            break;
        case Field::Kind::Text:
            out += csvField(f->text);
            break;
        case Field::Kind::Flag:
            out += f->flag ? "true" : "false";
            break;
        case Field::Kind::Absent:
            break;
        }
    }
    return out + "\n";
}

// Writes text to a temporary file beside path, renamed onto it when complete.
void replaceFile(const std::string& path, const std::string& text)
{
    PendingOutput pending(path);
    std::FILE* file = std::fopen(pending.path().c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes before the test of written, so that an open file is closed after a short write
    // too. It also flushes, so a full disk may show only here. On either failure the throw skips
    // commit.
    if (!file || std::fclose(file) != 0 || !written)
        throw Failure("cannot write " + path);
    pending.commit();
}

} // namespace

FileMeasure measureOf(const std::string& input, const std::string& output, const AudioFormat& format,
                      const Renderer& renderer, const RenderLoudness& loudness,
                      const std::optional<LoudnessTarget>& target)
{
    FileMeasure m;
    m.input = input;
    m.output = output;
    m.ok = true;
    m.measured = true;
    m.seconds = double(renderer.framesDone()) / format.sampleRate;
    m.channels = format.channels;
    m.sampleRate = format.sampleRate;
    m.in = loudness.inputLoudness();
    m.out = loudness.outputLoudness();
    if (target)
        m.verdict = checkTarget(*target, m.out);
    return m;
}

ReportTotals totalsOf(const std::vector<const RenderLoudness*>& renders)
{
    ReportTotals t;
    // The album loudness is asked of all the renders together and not averaged here from the
    // files' results, while the true peak is simply the highest: -3 and -1 dBTP give -1.
    t.albumIn = RenderLoudness::album(renders, false);
    t.albumOut = RenderLoudness::album(renders, true);
    for (const RenderLoudness* r : renders) {
        t.truePeakIn = std::max(t.truePeakIn, r->inputLoudness().truePeak);
        t.truePeakOut = std::max(t.truePeakOut, r->outputLoudness().truePeak);
    }
    return t;
}

LoudnessTarget parseTarget(const std::string& text)
{
    LoudnessTarget target;
    // Without a colon the first part is the whole text and truePeak keeps its default; -23:-2
    // gives a target of -23 and a ceiling of -2.
    const auto colon = text.find(':');
    auto read = [&](const std::string& part, const char* what) {
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // Plain decimals only: strtod would also skip leading blanks and read hexadecimal.
        const bool plain = part.find_first_not_of("+-.0123456789eE") == std::string::npos;
        // strtod has to use up the whole part: -14e passes the character test but is read only as
        // far as -14, and is refused. A second colon fails the character test, and an empty part,
        // as after the colon in -23:, is refused as well.
        if (part.empty() || !plain || end != part.c_str() + part.size() || !std::isfinite(v) || v < -100 || v > 30)
            throw UsageError("--check-target takes LUFS[:TP] such as -14 or -23:-2, not '" + text + "' (" + what + ")");
        return v;
    };
    target.integrated = read(text.substr(0, colon), "the integrated target");
    if (colon != std::string::npos)
        target.truePeak = read(text.substr(colon + 1), "the true-peak ceiling");
    return target;
}

TargetVerdict checkTarget(const LoudnessTarget& target, const Loudness& output)
{
    TargetVerdict v;
    // The small extra absorbs rounding, so a value exactly at the limit passes. A silent output
    // with an integrated loudness of minus infinity is infinitely far from the target and misses
    // it; a NaN misses too, since its comparisons are false.
    v.integrated = std::fabs(output.integrated - target.integrated) <= LoudnessTarget::kTolerance + 1e-9;
    v.truePeak = output.truePeak <= target.truePeak + 1e-9;
    return v;
}

double gainChange(const Loudness& input, const Loudness& output)
{
    // From -23 to -14 LUFS is +9. Silence on one side would give an infinity and on both a NaN, so
    // the change counts as unknown in either case.
    if (!std::isfinite(input.integrated) || !std::isfinite(output.integrated))
        return NAN;
    return output.integrated - input.integrated;
}

std::string targetText(const LoudnessTarget& target, const TargetVerdict& verdict, const Loudness& out)
{
    std::string text =
        "target " + levelText(target.integrated) + " LUFS, ceiling " + levelText(target.truePeak) + " dBTP: ";
    if (verdict.met())
        return text + "met";
    // Names only the limits that were missed, each with the measured value; the comma appears when
    // both were.
    std::string why;
    if (!verdict.integrated)
        why = "integrated " + levelText(out.integrated) + " LUFS";
    if (!verdict.truePeak)
        why += (why.empty() ? "" : ", ") + std::string("true peak ") + levelText(out.truePeak) + " dBTP";
    return text + "MISSED (" + why + ")";
}

void printLoudness(std::FILE* out, const Loudness& in, const Loudness& o)
{
    std::fprintf(out, "loudness  integrated     range  true peak  sample peak\n");
    std::fprintf(out, "              (LUFS)      (LU)     (dBTP)       (dBFS)\n");
    for (const auto& [name, l] : {std::pair{"input", &in}, std::pair{"output", &o}})
        std::fprintf(out, "%-8s %11s %9s %10s %12s\n", name, levelText(l->integrated, 2).c_str(),
                     levelText(l->range, 2).c_str(), levelText(l->truePeak, 2).c_str(),
                     levelText(l->samplePeak, 2).c_str());
    const double gain = gainChange(in, o);
    std::fprintf(out, "gain change %s\n",
                 std::isnan(gain) ? "unknown (silence, or under 0.4 s)" : (signedText(gain) + " LU").c_str());
}

void checkReportPath(const std::string& path)
{
    if (!endsWith(path, ".json") && !endsWith(path, ".csv"))
        throw UsageError("--report writes FILE.json or FILE.csv, not '" + path + "'");
}

void writeReport(const std::string& path, const std::vector<FileMeasure>& files, const ReportTotals& totals,
                 const std::optional<LoudnessTarget>& target)
{
    // A path that passes ends in .json or .csv, so what is not JSON below is CSV.
    checkReportPath(path);
    const bool withTarget = target.has_value();
    std::string text;
    if (endsWith(path, ".json")) {
        text = "{\n  \"files\": [";
        for (std::size_t i = 0; i < files.size(); ++i)
            text += std::string(i ? ",\n    " : "\n    ") + jsonObject(fileRow(files[i], withTarget), "    ");
        text += files.empty() ? "],\n" : "\n  ],\n";
        text += "  \"totals\": " + jsonObject(totalsRow(files, totals, withTarget), "  ");
        if (target)
            text += ",\n  \"target\": {\"integrated_lufs\": " + numberText(target->integrated) +
                    ", \"tolerance_lu\": " + numberText(LoudnessTarget::kTolerance) +
                    ", \"true_peak_dbtp\": " + numberText(target->truePeak) + "}";
        text += "\n}\n";
    } else {
        std::vector<const char*> columns;
        // A default FileMeasure supplies the header, because fileRow pushes each name whether or
        // not there is a value.
        for (const Field& f : fileRow(FileMeasure{}, withTarget))
            columns.push_back(f.name);
        for (std::size_t i = 0; i < columns.size(); ++i)
            text += std::string(i ? "," : "") + columns[i];
        text += "\n";
        for (const FileMeasure& f : files)
            text += csvRow(fileRow(f, withTarget), columns);
        // The totals are the last row, told apart from the files by album in the kind column.
        text += csvRow(totalsRow(files, totals, withTarget), columns);
    }
    replaceFile(path, text);
}

} // namespace tool
