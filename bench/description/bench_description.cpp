// The load step's cost: deciphering and reading the product's description
// document, and the whole editor load step that defines the parameter table.
// Baseline: expat alone over the same text without handlers, in the same
// run; quote the others as ratios to it (medians of the repetitions).
#include <benchmark/benchmark.h>

#include <expat.h>
#include <sstream>
#include <string>

#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"
#include "description/XmlParser.h"
#include "editor/CEditorBasis.h"
#include "plugin/COpcodesBasis.h"
#include "resources/ModuleResources.h"

namespace {

std::string enciphered()
{
    const resources::Resource* r = resources::findResource(2001, "BINARY");
    return std::string(reinterpret_cast<const char*>(resources::loadResource(r)), resources::sizeofResource(r));
}

std::string documentText()
{
    std::istringstream in(enciphered());
    std::ostringstream out;
    CDescriptionCipher(kDescriptionKey).decipher(in, out);
    std::string text = out.str();
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

void BM_ExpatAlone(benchmark::State& state)
{
    const std::string text = "<start>" + documentText() + "</start>";
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
        benchmark::DoNotOptimize(status);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Decipher(benchmark::State& state)
{
    const std::string bytes = enciphered();
    for (auto _ : state) {
        std::istringstream in(bytes);
        std::ostringstream out;
        CDescriptionCipher(kDescriptionKey).decipher(in, out);
        benchmark::DoNotOptimize(out.str().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadDocument(benchmark::State& state)
{
    const std::string text = documentText();
    for (auto _ : state) {
        XmlParser reader;
        std::istringstream in(text);
        reader.parse(in);
        benchmark::DoNotOptimize(reader.getControlCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EditorLoadStep(benchmark::State& state)
{
    const DescriptionLocator locator{2001, 2001, 2001, "ui.bin"};
    for (auto _ : state) {
        COpcodesBasis opcodes(23);
        CEditorBasis editor(nullptr, &opcodes, &locator);
        benchmark::DoNotOptimize(editor.loadDescriptions());
    }
}

} // namespace

BENCHMARK(BM_ExpatAlone)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decipher)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDocument)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorLoadStep)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
