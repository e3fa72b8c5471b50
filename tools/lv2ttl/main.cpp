// Writes the Turtle of Velmoran's LV2 bundle (manifest.ttl, velmoran.ttl,
// presets.ttl) into a folder, from the plug-in object itself: the port names,
// ranges, units and defaults from its parameter table, the presets from its
// factory programs. The build runs it, so the bundle cannot drift from the
// module.
//
//   velmoran_lv2ttl OUTDIR [--with-ui]
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "lv2/Lv2Ports.h"
#include "plugin/APVelmoranPlugIn.h"
#include "processing/APVelmoranAlgo.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;
using vst::kParameterTextCapacity;

// A float as a Turtle number that reads back as the same float.
std::string number(float v)
{
    char text[32];
    // Nine significant digits are enough to tell any two floats apart; 0.1f comes out as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    std::string s = text;
    // Turtle would read a bare 5 as an integer, so it becomes 5.0. Text with a point or an
    // exponent stays as it is, and the n in the set keeps "nan" and "inf" from getting a suffix.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

// The symbol is the host's name up to its first character a symbol cannot
// hold: "AGOn/Off" gives AGOn.
std::string symbolOf(const std::string& name)
{
    std::string s;
    for (const char c : name) {
        // A digit counts only after the first character, since a symbol may not begin with one.
        // Port names have to differ before their first refused character, because whatever follows
        // it is lost and symbols must be unique within a plug-in.
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!s.empty() && c >= '0' && c <= '9');
        if (!ok)
            break;
        s += c;
    }
    return s;
}

// An empty result tells controlPorts to write no unit for the label.
std::string unitOf(const std::string& label)
{
    if (label == "dB")
        return "units:db";
    if (label == "ms")
        return "units:ms";
    return "";
}

constexpr char kProjectUri[] = "http://quillmark.example/velmoran";

// Each of the three files is a Turtle document of its own and starts with this block, so a term
// with a new prefix needs its line here first.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                              "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// One plug-in variant. The arrays have room for six channels, but the stereo entry fills two and
// leaves the other pointers null, so loops over them must stop at channels.
struct Layout
{
    const char* uri;
    const char* name;
    int channels;
    const char* groupClass;
    const char* groupLabel;
    const char* designations[6];
    const char* channelNames[6];
};

// The position in the arrays is the channel number handed to audioInputPort and audioOutputPort,
// so designations and names must stay in the module's channel order.
const Layout kLayouts[] = {
    {kStereoUri, "Velmoran", 2, "pg:StereoGroup", "Stereo", {"pg:left", "pg:right"}, {"Left", "Right"}},
    {kSurroundUri,
     "Velmoran 5.1",
     6,
     "pg:FivePointOneGroup",
     "5.1",
     {"pg:left", "pg:right", "pg:center", "pg:lowFrequencyEffects", "pg:rearLeft", "pg:rearRight"},
     {"Left", "Right", "Center", "LFE", "Surround left", "Surround right"}},
};

std::string uri(const std::string& u)
{
    return "<" + u + ">";
}

// Writes the control ports as items of an open list. Items from the table end with a comma,
// because the latency port follows them; that last item has no punctuation, so the caller can go
// on with the audio ports. The defaults come from the current program, which must therefore still
// be the default one.
void controlPorts(std::ostream& o, APVelmoranPlugIn& plugin, int maxLatency)
{
    COpcodesBasis* table = plugin.getOpcodes();
    for (int i = 0; i < kEntryCount; ++i) {
        const ParameterRecord* r = table->getRecord(i);
        char name[kParameterTextCapacity] = {};
        plugin.getParameterName(i, name);
        // Entries from kParameterCount on become output ports, with a default of 0. The table
        // index doubles as the port index, so reordering the table renumbers the ports.
        const bool output = i >= kParameterCount;
        o << "\t\t[\n\t\t\ta lv2:" << (output ? "OutputPort" : "InputPort") << " , lv2:ControlPort ;\n";
        o << "\t\t\tlv2:index " << i << " ;\n";
        o << "\t\t\tlv2:symbol \"" << symbolOf(name) << "\" ;\n";
        o << "\t\t\tlv2:name \"" << name << "\" ;\n";
        // Defaults: the default program, current after creation.
        o << "\t\t\tlv2:default " << number(output ? 0.0f : table->getValue(i)) << " ;\n";
        o << "\t\t\tlv2:minimum " << number(r->min) << " ;\n";
        o << "\t\t\tlv2:maximum " << number(r->max) << " ;\n";
        const bool toggle = isSwitch(i) || i == kLimitActive;
        if (toggle)
            o << "\t\t\tlv2:portProperty lv2:toggled ;\n";
        // The state is a number with three meanings, so each of the values 0, 1 and 2 gets a label
        // a host can show.
        if (i == kGateState)
            o << "\t\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                 "\t\t\tlv2:scalePoint [ rdfs:label \"closed\" ; rdf:value 0.0 ] , [ rdfs:label \"moving\" ; "
                 "rdf:value 1.0 ] , [ rdfs:label \"open\" ; rdf:value 2.0 ] ;\n";
        // The two ratios get their unit by index, before the label is considered. For other
        // entries the label decides, and one unknown to unitOf leaves the line out.
        if (i == kCompRatio || i == kExpRatio)
            o << "\t\t\tunits:unit units:coef ;\n";
        else if (!unitOf(r->label).empty())
            o << "\t\t\tunits:unit " << unitOf(r->label) << " ;\n";
        o << "\t\t] ,\n";
    }
    // Latency has no record in the table, so its port is written by hand, after the entries that
    // do.
    o << "\t\t[\n\t\t\ta lv2:OutputPort , lv2:ControlPort ;\n";
    o << "\t\t\tlv2:index " << kLatencyPort << " ;\n";
    o << "\t\t\tlv2:symbol \"latency\" ;\n\t\t\tlv2:name \"Latency\" ;\n";
    o << "\t\t\tlv2:designation lv2:latency ;\n";
    o << "\t\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n";
    o << "\t\t\tlv2:minimum 0 ;\n\t\t\tlv2:maximum " << maxLatency << " ;\n";
    o << "\t\t\tunits:unit units:frame ;\n\t\t]";
}

void plugins(std::ostream& o, APVelmoranPlugIn& plugin, bool withUi)
{
    o << kPrefixes;
    // The upper end of the latency port's range, taken at the highest sample rate with all three
    // flags set. It does not depend on the channel count, so both layouts share it.
    const int maxLatency = APVelmoranAlgo::stageLatency(CPluginBasis::kMaxSampleRate, true, true, true);
    o << uri(kProjectUri) << "\n\ta doap:Project ;\n\tdoap:name \"Velmoran\" ;\n"
      << "\tdoap:maintainer [ a foaf:Organization ; foaf:name \"Quillmark International\" ] .\n\n";
    for (const Layout& l : kLayouts) {
        const std::string base = l.uri;
        // These two group subjects are what pg:mainInput, pg:mainOutput and the pg:group of each
        // audio port refer to, so the "#in" and "#out" endings must match there.
        for (const char* dir : {"in", "out"}) {
            const bool in = dir[0] == 'i';
            o << uri(base + "#" + dir) << "\n\ta pg:" << (in ? "InputGroup" : "OutputGroup") << " , " << l.groupClass
              << " ;\n\tlv2:symbol \"" << dir << "\" ;\n\trdfs:label \"" << l.groupLabel << (in ? " in" : " out")
              << "\" .\n\n";
        }
        o << uri(base) << "\n\ta lv2:Plugin , lv2:CompressorPlugin ;\n";
        o << "\tdoap:name \"" << l.name << "\" ;\n";
        o << "\tlv2:project " << uri(kProjectUri) << " ;\n";
        o << "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 0 ;\n";
        o << "\trdfs:comment \"Auto gate, compressor, expander, soft clipper and look-ahead limiter, linked over "
          << l.channels << " channels.\" ;\n";
        o << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map ;\n";
        o << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n";
        o << "\tpg:mainInput " << uri(base + "#in") << " ;\n\tpg:mainOutput " << uri(base + "#out") << " ;\n";
        if (withUi)
            o << "\tui:ui " << uri(kUiUri) << " ;\n";
        o << "\tlv2:port\n";
        controlPorts(o, plugin, maxLatency);
        // The first half of the count is inputs, the second outputs. With 6 channels, c = 7 is
        // output channel 1: symbol out_2, designation pg:right. Each item opens with the comma
        // that separates it from the one before, and the full stop after the loop closes the
        // plug-in.
        for (int c = 0; c < 2 * l.channels; ++c) {
            const bool in = c < l.channels;
            const int ch = in ? c : c - l.channels;
            o << " ,\n\t\t[\n\t\t\ta lv2:" << (in ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n";
            o << "\t\t\tlv2:index " << (in ? audioInputPort(ch) : audioOutputPort(l.channels, ch)) << " ;\n";
            o << "\t\t\tlv2:symbol \"" << (in ? "in_" : "out_") << ch + 1 << "\" ;\n";
            o << "\t\t\tlv2:name \"" << l.channelNames[ch] << (in ? " in" : " out") << "\" ;\n";
            o << "\t\t\tpg:group " << uri(base + (in ? "#in" : "#out")) << " ;\n";
            o << "\t\t\tlv2:designation " << l.designations[ch] << " ;\n\t\t]";
        }
        o << " .\n\n";
    }
    // Both layouts name the same UI, so it is described once, outside their loop.
    if (withUi)
        o << uri(kUiUri) << "\n\ta ui:X11UI ;\n\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
          << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , opts:options , urid:map ;\n"
          << "\tlv2:extensionData ui:idleInterface ;\n\topts:supportedOption ui:scaleFactor .\n\n";
}

// Steps the plug-in through its programs and writes the table values that are current after each
// setProgram. The last program stays current, so whatever needs the defaults has to run earlier.
void presets(std::ostream& o, APVelmoranPlugIn& plugin)
{
    o << kPrefixes;
    for (int p = 0; p < APVelmoranPlugIn::kNumPrograms; ++p) {
        plugin.setProgram(p);
        char name[64] = {};
        plugin.getProgramName(name);
        o << uri(kPresetPrefix + std::to_string(p)) << "\n\ta pset:Preset ;\n";
        o << "\tlv2:appliesTo " << uri(kStereoUri) << " , " << uri(kSurroundUri) << " ;\n";
        o << "\trdfs:label \"" << name << "\" ;\n\tlv2:port";
        // Stopping at kParameterCount leaves out the output ports, which a preset cannot set.
        // Ports are found by symbol, so the name must go through symbolOf just as in controlPorts.
        // One preset serves both layouts because their control ports are the same.
        for (int i = 0; i < kParameterCount; ++i) {
            char portName[kParameterTextCapacity] = {};
            plugin.getParameterName(i, portName);
            o << (i ? " ,\n" : "\n") << "\t\t[ lv2:symbol \"" << symbolOf(portName) << "\" ; pset:value "
              << number(plugin.getOpcodes()->getValue(i)) << " ]";
        }
        o << " .\n\n";
    }
}

// Gives a host just enough to find each plug-in, UI and preset, with rdfs:seeAlso naming the file
// that holds the rest. Those file names must match the ones main writes, and the preset URIs the
// ones in presets.
void manifest(std::ostream& o, APVelmoranPlugIn& plugin, bool withUi)
{
    o << kPrefixes;
    for (const Layout& l : kLayouts)
        o << uri(l.uri) << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << kPluginBinary
          << "> ;\n\trdfs:seeAlso <velmoran.ttl> .\n\n";
    if (withUi)
        o << uri(kUiUri) << "\n\ta ui:X11UI ;\n\tui:binary <" << kUiBinary
          << "> ;\n\trdfs:seeAlso <velmoran.ttl> .\n\n";
    for (int p = 0; p < APVelmoranPlugIn::kNumPrograms; ++p) {
        // getProgramName takes no index, so the program has to be made current to read its name.
        plugin.setProgram(p);
        char name[64] = {};
        plugin.getProgramName(name);
        o << uri(kPresetPrefix + std::to_string(p)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri(kStereoUri)
          << " , " << uri(kSurroundUri) << " ;\n\trdfs:label \"" << name << "\" ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }
}

// Written beside the target and renamed when complete.
bool writeFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
        f << text;
        // Flushing before the test brings out errors still waiting in the buffer, and a failed
        // open ends here too. The target keeps its earlier content in that case.
        if (!f.flush())
            return false;
    }
    // The block above has closed the stream by now, so the file is complete under its temporary
    // name before it takes the real one.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmoran_lv2ttl OUTDIR [--with-ui]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool withUi = argc > 2 && std::string(argv[2]) == "--with-ui";
    // The cast is not checked at run time: createEffectInstance must be the factory that makes an
    // APVelmoranPlugIn. The plug-in is created without a host callback.
    std::unique_ptr<APVelmoranPlugIn> plugin(static_cast<APVelmoranPlugIn*>(createEffectInstance(nullptr)));
    if (!plugin || !plugin->getOpcodes()) {
        std::fprintf(stderr, "velmoran_lv2ttl: the plug-in could not be created\n");
        return 1;
    }
    // The descriptions first: they take the defaults of the default program,
    // current from creation; the presets then visit every program.
    std::ostringstream description, programs, list;
    plugins(description, *plugin, withUi);
    presets(programs, *plugin);
    manifest(list, *plugin, withUi);
    // All three texts are finished in memory before the first file is touched. The manifest goes
    // last, so a failure before it leaves the old manifest in place. The folder must already
    // exist.
    if (!writeFile(dir + "/velmoran.ttl", description.str()) || !writeFile(dir + "/presets.ttl", programs.str()) ||
        !writeFile(dir + "/manifest.ttl", list.str())) {
        std::fprintf(stderr, "velmoran_lv2ttl: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
