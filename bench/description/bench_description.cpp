// The load step's cost: deciphering and reading the product's description
// document, and the whole editor load step that defines the parameter table.
// Baseline: expat alone over the same text without handlers, in the same
// run; quote the others as ratios to it (medians of the repetitions).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <expat.h>
#include <new>
#include <sstream>
#include <string>

#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"
#include "description/XmlParser.h"
#include "editor/CEditorBasis.h"
#include "parameters/COpcodesBasis.h"
#include "resources/ModuleResources.h"

// GCC takes the replaced operator delete's free for a mismatch with the
// replaced operator new; both are this file's own.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts the allocations of this binary, so that the reader's allocations
// per document can be reported beside its time.
namespace {
std::atomic<long> allocationCount{0};
} // namespace

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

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
    for ([[maybe_unused]] auto _ : state) {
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
    for ([[maybe_unused]] auto _ : state) {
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
    long allocations = 0;
    int elements = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long before = allocationCount.load(std::memory_order_relaxed);
        XmlParser reader;
        std::istringstream in(text);
        reader.parse(in);
        allocations = allocationCount.load(std::memory_order_relaxed) - before;
        elements = reader.getControlCount() + reader.getParameterCount() + reader.getResourceCount();
        benchmark::DoNotOptimize(reader.getControlCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // operator new calls of one reader and one parse (expat allocates
    // through malloc and is not counted), and the records it built.
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["records"] = elements;
}

void BM_EditorLoadStep(benchmark::State& state)
{
    const DescriptionLocator locator{2001, 2001, 2001, "ui.bin"};
    for ([[maybe_unused]] auto _ : state) {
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

namespace {

void BM_DecipherBuffer(benchmark::State& state)
{
    const std::string bytes = enciphered();
    std::string out(bytes.size(), '\0');
    const CDescriptionCipher cipher(kDescriptionKey);
    for ([[maybe_unused]] auto _ : state) {
        cipher.decipher(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        reinterpret_cast<std::uint8_t*>(out.data()), bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_DecipherBuffer)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
