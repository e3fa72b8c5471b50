// velmoran snapshot: the editor's picture, headless, after the audio.
#include "tools/velmoran/Commands.h"

#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/PngFile.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tool {

namespace {

const char* kSnapshotHelp = "usage: velmoran snapshot OUT.png [options] [--input FILE [--at SECONDS]]\n"
                            "Opens the module's editor without a window and writes its picture as an 8-bit\n"
                            "RGBA PNG. With --input, the file is processed first, in blocks with an editor\n"
                            "idle after each, as a host's window would see it, up to --at seconds (default:\n"
                            "the whole file), so the meters show what the audio did. Without --input the\n"
                            "editor shows the parameters only. With --scale the editor is asked for that\n"
                            "scale first, as a host asks it on a screen of high density, and the picture\n"
                            "has the scaled size.\n";

// Processes the reader's audio up to frames frames, one editor idle per block.
void playInto(host::Effect& effect, AudioReader& reader, int block, std::int64_t frames)
{
    const int channels = reader.format().channels;
    Renderer renderer(effect, channels, block, false);
    // The editor's idle asks for the meters and the next block publishes them.
    renderer.setMeterReading(false);
    std::vector<float> in(static_cast<std::size_t>(block) * static_cast<std::size_t>(channels));
    std::vector<float> out(in.size());
    std::int64_t done = 0;
    while (done < frames) {
        const int want = static_cast<int>(std::min<std::int64_t>(block, frames - done));
        const int got = reader.read(in.data(), want);
        if (got <= 0)
            break;
        renderer.process(in.data(), out.data(), got);
        effect.idleEditor();
        done += got;
    }
}

} // namespace

int runSnapshot(Arguments& args)
{
    ProcessOptions options;
    std::string input;
    std::optional<double> at, scale;
    std::vector<std::string> files;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::printf("%s%s"
                        "  --input FILE         audio to process before the picture is taken\n"
                        "  --at SECONDS         stop the input there\n"
                        "  --scale S            the editor at 1, 1.5 or 2\n",
                        kSnapshotHelp, ProcessOptions::help());
            return 0;
        }
        if (options.parse(args))
            continue;
        if (args.option("--input"))
            input = args.value();
        else if (args.option("--at"))
            at = parseDouble(args.value(), "--at", 0.0, 1e7);
        else if (args.option("--scale"))
            scale = parseEditorScale(args.value());
        else if (args.peek().rfind("--", 0) == 0)
            unknownOption("snapshot", args.peek());
        else
            files.push_back(args.take());
    }
    if (files.size() != 1)
        throw UsageError("snapshot takes one OUT.png");
    if (at && input.empty())
        throw UsageError("--at needs --input");
    const std::string& out = files[0];

    std::optional<AudioReader> reader;
    float rate = 48000.0f;
    if (!input.empty()) {
        reader.emplace(input);
        rate = static_cast<float>(reader->format().sampleRate);
    }
    auto effect = openEffect(options.module, rate, options.block);
    if (scale && effect->hasEditor())
        applyEditorScale(*effect, *scale);
    if (!effect->editorSize())
        throw Failure("the module has no editor: " + effect->module().path());
    if (reader)
        checkInput(reader->format(), *effect, input);
    configure(*effect, options);
    if (!effect->openEditor(nullptr))
        throw Failure("the module's editor did not open without a window");
    if (reader) {
        const std::int64_t all = reader->format().frames;
        const std::int64_t until = at ? std::min<std::int64_t>(all, std::llround(*at * rate)) : all;
        playInto(*effect, *reader, options.block, until);
    }
    effect->idleEditor();
    host::EditorSize size{0, 0};
    const std::vector<std::uint8_t> picture = effect->editorPicture(size);
    effect->closeEditor();
    if (picture.empty())
        throw Failure("the module gives no picture of its editor");
    writeRgbaPng(out, picture, size.width, size.height);
    if (!options.quiet)
        std::printf("wrote %s (%d x %d)\n", out.c_str(), size.width, size.height);
    return 0;
}

} // namespace tool
