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

// Processes the reader's audio up to frames frames, one editor idle per block.
void playInto(host::Effect& effect, AudioReader& reader, int block, std::int64_t frames)
{
    const int channels = reader.format().channels;
    Renderer renderer(effect, channels, block);
    // The editor's idle asks for the meters and the next block publishes them.
    renderer.setMeterReading(false);
    std::vector<float> in(static_cast<std::size_t>(block) * static_cast<std::size_t>(channels));
    std::vector<float> out(in.size());
    std::int64_t done = 0;
    while (done < frames) {
        // The last block is cut to what remains: with a block of 512 and 1300 frames, the reads
        // ask for 512, 512 and 276.
        const int want = static_cast<int>(std::min<std::int64_t>(block, frames - done));
        const int got = reader.read(in.data(), want);
        // An input that runs out before the requested frame ends the loop early; what was played
        // so far stands.
        if (got <= 0)
            break;
        renderer.process(in.data(), out.data(), got);
        effect.idleEditor();
        done += got;
    }
}

} // namespace

// The input is opened first because its sample rate is needed to open the module; without one the
// module runs at 48000 Hz. The editor opens before any audio is played, so the idles between
// blocks reach an open editor.
int runSnapshot(const SnapshotArgs& args)
{
    const ProcessOptions& options = args.options;
    const std::vector<std::string>& files = args.files;
    const std::string& input = args.input;
    const std::optional<double>& at = args.at;
    const std::optional<double>& scale = args.scale;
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
        // Seconds become the nearest frame, capped at the file's length: 1.5 at 44100 Hz gives
        // 66150. With 0 no audio is played; without --at the whole file is.
        const std::int64_t until = at ? std::min<std::int64_t>(all, std::llround(*at * rate)) : all;
        playInto(*effect, *reader, options.block, until);
    }
    // Runs with or without an input; without one, playInto and its idles are skipped.
    effect->idleEditor();
    host::EditorSize size{0, 0};
    const std::vector<std::uint8_t> picture = effect->editorPicture(size);
    effect->closeEditor();
    // Tested after closeEditor, so the editor is closed on the failing path too.
    if (picture.empty())
        throw Failure("the module gives no picture of its editor");
    writeRgbaPng(out, picture, size.width, size.height);
    if (!options.quiet)
        std::printf("wrote %s (%d x %d)\n", out.c_str(), size.width, size.height);
    return 0;
}

} // namespace tool
